// Once the harness has reaped a run's program, the system may give its pid to any process that
// starts. Here the waitpid, kill and killpg below, linked into this test, stand in for the
// system's: the moment waitpid reaps a program, its pid names the group of a stranger, a
// process of this test's in a session of its own, and a SIGTERM comes. The harness must end the
// test for the signal and leave the stranger alone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "harness.h"

namespace {
pid_t stranger = 0;  // set in the test process only
pid_t freed = 0;     // the pid of the program that was reaped
}  // namespace

extern "C" {

pid_t waitpid(pid_t pid, int* status, int options) {
  pid_t reaped = wait4(pid, status, options, nullptr);
  if (reaped > 0 && stranger > 0) {
    freed = reaped;
    syscall(SYS_kill, getpid(), SIGTERM);
  }
  return reaped;
}

// What the handler calls, and so only what a handler may.
int kill(pid_t pid, int signal) {
  if (freed > 0 && (pid == freed || pid == -freed)) pid = pid < 0 ? -stranger : stranger;
  return static_cast<int>(syscall(SYS_kill, pid, signal));
}

int killpg(pid_t group, int signal) { return kill(-group, signal); }
}

namespace {

TEST(Reuse, SignalRightAfterTheReapLeavesTheNewHolderOfThePid) {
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
  EXPECT_EQ(waitpid(other, &raw, WNOHANG), 0) << "the harness killed the stranger";
  kill(other, SIGKILL);
  waitpid(other, &raw, 0);
}

}  // namespace
