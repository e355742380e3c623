// The guard of a command's process group, for a helper that starts the command in a group of its
// own, which no signal to the helper's group reaches: the command must not outlive the helper,
// however the helper ends (a SIGKILL, which no handler sees, included).
#pragma once

#include <errno.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <initializer_list>

// Called in the helper's child once it leads its group, as the last step before exec: forks a
// process of the group that kills the whole group once `watch` ends, the read end of a pipe whose
// write end only the helper holds, and so once the helper is gone. While the guard lives, the
// group's number cannot be taken by another group; the helper's own kill of the group, as the
// command's run ends, ends the guard with the rest. The guard lets go of every other descriptor
// it can (Linux's close_range; elsewhere of the child's standard ones and `also`), so that it
// holds no end of the command's pipes. Only calls that a child of a fork may make. False when
// the guard could not be forked.
inline bool GuardGroup(int watch, int also = -1) {
  pid_t guard = fork();
  if (guard != 0) {
    close(watch);
    return guard > 0;
  }
  bool all = false;
#ifdef SYS_close_range
  all = dup2(watch, 0) == 0 && syscall(SYS_close_range, 1u, ~0u, 0u) == 0;
#endif
  if (!all) {
    for (int fd : {0, 1, 2, also}) {
      if (fd >= 0 && fd != watch) close(fd);
    }
  }
  int end = all ? 0 : watch;
  struct sigaction dfl {
  }, ign{};
  dfl.sa_handler = SIG_DFL;
  ign.sa_handler = SIG_IGN;
  sigaction(SIGINT, &dfl, nullptr);
  sigaction(SIGTERM, &dfl, nullptr);
  sigaction(SIGHUP, &ign, nullptr);  // which a terminal's session sends as its leader ends
  char c;
  while (read(end, &c, 1) < 0 && errno == EINTR) {
  }
  kill(0, SIGKILL);
  _exit(0);
}
