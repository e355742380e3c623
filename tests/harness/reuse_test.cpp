// Once a process has been reaped, the system may give its pid to any process that starts. Here
// the waitpid, waitid, kill and killpg below, linked into this test, stand in for the system's:
// the moment either wait reaps a process, whether the test process reaps the guard or the guard
// the program, its pid names a stranger, a process of this test's in a session of its own, and a
// SIGTERM comes. The harness must end the test for the signal and leave the stranger alone: kill
// records each signal that would reach the stranger, from any process of the run, instead of
// sending it, so that one still on its way cannot pass unseen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>

#include "harness.h"

namespace {
pid_t stranger = 0;  // set in the test process, and so in its guards
pid_t freed = 0;     // the pid of the last process that this process reaped
// The first signal aimed at the stranger, or 0, shared with every process forked from this one.
std::atomic<int>* const aimed = static_cast<std::atomic<int>*>(mmap(
    nullptr, sizeof(std::atomic<int>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));

// Hands `reaped`, the pid of a process just reaped, to the stranger.
void Freed(pid_t reaped) {
  if (reaped > 0 && stranger > 0) {
    freed = reaped;
    syscall(SYS_kill, getpid(), SIGTERM);
  }
}
}  // namespace

extern "C" {

pid_t waitpid(pid_t pid, int* status, int options) {
  pid_t reaped = wait4(pid, status, options, nullptr);
  Freed(reaped);
  return reaped;
}

// WNOWAIT leaves the process unreaped.
int waitid(idtype_t type, id_t id, siginfo_t* info, int options) {
  info->si_pid = 0;
  int result = static_cast<int>(syscall(SYS_waitid, type, id, info, options, nullptr));
  if (result == 0 && !(options & WNOWAIT)) Freed(info->si_pid);
  return result;
}

int kill(pid_t pid, int signal) {
  bool atTheStranger = stranger > 0 && (pid == stranger || pid == -stranger ||
                                        (freed > 0 && (pid == freed || pid == -freed)));
  if (!atTheStranger) return static_cast<int>(syscall(SYS_kill, pid, signal));
  int none = 0;
  aimed->compare_exchange_strong(none, signal);
  return 0;
}

int killpg(pid_t group, int signal) { return kill(-group, signal); }
}

namespace {

TEST(Reuse, SignalRightAfterTheReapLeavesTheNewHolderOfThePid) {
  static_assert(std::atomic<int>::is_always_lock_free, "shared between processes");
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t other = fork();
  if (other == 0) {
    setsid();
    close(ready[0]);
    if (write(ready[1], "s", 1) != 1) _exit(1);
    for (;;) pause();
  }
  ASSERT_GT(other, 0);
  close(ready[1]);
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1) << "the stranger did not start its session";
  close(ready[0]);
  pid_t test = fork();
  if (test == 0) {
    stranger = other;
    RunProgram(PROGRAM);
    _exit(0);  // the signal ends this process first
  }
  ASSERT_GT(test, 0);
  int raw = 0;
  ASSERT_EQ(waitpid(test, &raw, 0), test);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << "status " << raw;
  EXPECT_EQ(aimed->load(), 0) << "the harness signalled the stranger";
  kill(other, SIGKILL);
  waitpid(other, &raw, 0);
}

}  // namespace
