// interrupt SECONDS COMMAND...: runs COMMAND in a process group of its own and, after SECONDS,
// sends the group SIGINT, as Ctrl-C at a terminal does; then ends as COMMAND ended, with
// 128 + the signal when a signal ended it. For ./run's table (run_case.cmake). No signal to the
// helper's own group reaches COMMAND's, and so COMMAND's guard (guard.h) starts it, signals its
// group, and kills the group once this helper asks or is gone, however it ended. The helper asks
// once COMMAND has ended, and once nothing reads its standard output any more, which is what the
// test's end looks like from here when the test is killed alone (as ctest's timeout does).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guard.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: interrupt SECONDS COMMAND...\n");
    return 2;
  }
  int control[2], report[2];
  if (pipe(control) != 0 || pipe(report) != 0) return 2;
  for (int fd : {control[0], control[1], report[0], report[1]}) {
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) return 2;
  }
  pid_t guard = fork();
  if (guard < 0) return 2;
  if (guard == 0) {
    Guard(control[0], report[1], argv + 2, [](int started) {
      if (setpgid(0, 0) != 0) Fail(started, "setpgid");
    });
  }
  close(control[0]);
  close(report[1]);
  using Clock = std::chrono::steady_clock;
  auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::atof(argv[1])));
  bool sent = false;
  // Asked for no event, poll tells only a reader that is gone (POLLERR, or POLLHUP elsewhere).
  pollfd fds[] = {{report[0], POLLIN, 0}, {fcntl(1, F_GETFD) == -1 ? -1 : 1, 0, 0}};
  while (!fds[0].revents && !(fds[1].revents & (POLLERR | POLLHUP))) {
    if (!sent && Clock::now() >= at) {
      unsigned char signal = SIGINT;
      if (Retry([&] { return write(control[1], &signal, 1); }) != 1) break;
      sent = true;
    }
    int ready = Retry([&] {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now());
      return poll(fds, 2, sent ? -1 : static_cast<int>(std::max<long long>(left.count(), 0)));
    });
    if (ready < 0) break;
  }
  // The guard kills what is left of COMMAND's group and tells how COMMAND ended, if it has not.
  close(control[1]);
  int status = 2;
  Report told{};
  if (Retry([&] { return read(report[0], &told, sizeof told); }) == sizeof told) {
    told.step[sizeof told.step - 1] = '\0';
    if (*told.step != '\0') {
      std::fprintf(stderr, "interrupt: %s failed: %s\n", told.step, std::strerror(told.value));
    }
    status = *told.step != '\0' ? 127 : told.value;
  }
  Retry([&] { return waitpid(guard, nullptr, 0); });
  return status;
}
