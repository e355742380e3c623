// interrupt SECONDS COMMAND...: runs COMMAND in a process group of its own and, after SECONDS,
// sends the group SIGINT, as Ctrl-C at a terminal does; then ends as COMMAND ended, with
// 128 + the signal when a signal ended it. For ./run's table (run_case.cmake). No signal to the
// test's own group reaches COMMAND's, and so COMMAND must not outlive the test: the group's guard
// (guard.h) kills it once this helper is gone, however it ended, and this helper kills it once
// nothing reads the helper's standard output any more, which is what the test's end looks like
// from here when the test is killed alone (as ctest's timeout does).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "guard.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: interrupt SECONDS COMMAND...\n");
    return 2;
  }
  int watch[2];
  if (pipe(watch) != 0 || fcntl(watch[0], F_SETFD, FD_CLOEXEC) != 0 ||
      fcntl(watch[1], F_SETFD, FD_CLOEXEC) != 0) {
    return 2;
  }
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    setpgid(0, 0);
    close(watch[1]);
    signal(SIGINT, SIG_DFL);
    if (GuardGroup(watch[0])) execvp(argv[2], argv + 2);
    _exit(127);
  }
  close(watch[0]);
  setpgid(child, child);  // so that the group exists before the signal, however they are scheduled
  using Clock = std::chrono::steady_clock;
  auto at = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                               std::chrono::duration<double>(std::atof(argv[1])));
  bool sent = false;
  // Asked for no event, poll tells only a reader that is gone (POLLERR, or POLLHUP elsewhere).
  pollfd out{fcntl(1, F_GETFD) == -1 ? -1 : 1, 0, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(at - Clock::now()).count();
    int wait = sent ? 100 : static_cast<int>(left > 0 ? left : 0);
    if (poll(&out, 1, wait) > 0 && (out.revents & (POLLERR | POLLHUP))) {
      kill(-child, SIGKILL);  // the child is not reaped yet: its group is still its own
      out.fd = -1;
      sent = true;
    }
    if (!sent && Clock::now() >= at) {
      kill(-child, SIGINT);
      sent = true;
    }
    int raw = 0;
    pid_t ended = waitpid(child, &raw, WNOHANG);
    if (ended == child) return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    if (ended < 0 && errno != EINTR) return 2;
  }
}
