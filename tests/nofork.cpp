// Preloaded into the suite: every fork fails, as it does for a user out of processes. With no
// child to signal, the harness must signal nothing: a kill or killpg is told on standard error
// instead of sent (a failed fork's -1 taken for a pid would reach every process there is).
#include <sys/types.h>

#include <cerrno>
#include <cstdio>

struct termios;
struct winsize;

extern "C" {

pid_t fork() {
  errno = EAGAIN;
  return -1;
}

pid_t forkpty(int*, char*, const termios*, const winsize*) {
  errno = EAGAIN;
  return -1;
}

int kill(pid_t pid, int) {
  std::fprintf(stderr, "nofork: signalled pid %d\n", static_cast<int>(pid));
  errno = EPERM;
  return -1;
}

int killpg(pid_t group, int) {
  std::fprintf(stderr, "nofork: signalled pid %d's group\n", static_cast<int>(group));
  errno = EPERM;
  return -1;
}
}
