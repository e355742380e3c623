// Once the harness has reaped a run's program, the system may give its pid to any process that
// starts. Here the waitpid, kill and killpg below, linked into this test, stand in for the
// system's: the moment waitpid reaps a program, its pid names a stranger, a process of this
// test's in a session of its own, and a SIGTERM comes. The harness must end the test for the
// signal and leave the stranger alone: kill records each signal that would reach the stranger,
// instead of sending it, so that one still on its way cannot pass unseen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "harness.h"

namespace {
pid_t stranger = 0;  // set in the test process only
pid_t freed = 0;     // the pid of the program that was reaped
int record = -1;     // where the test process writes a byte for each signal aimed at the stranger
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
  bool aimed = stranger > 0 && (pid == stranger || pid == -stranger ||
                                (freed > 0 && (pid == freed || pid == -freed)));
  if (!aimed) return static_cast<int>(syscall(SYS_kill, pid, signal));
  char byte = static_cast<char>(signal);
  return write(record, &byte, 1) == 1 ? 0 : -1;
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
  int signals[2];
  ASSERT_EQ(pipe(signals), 0);
  pid_t test = fork();
  if (test == 0) {
    close(signals[0]);
    record = signals[1];
    stranger = other;
    RunProgram(PROGRAM);
    _exit(0);  // the signal ends this process first
  }
  ASSERT_GT(test, 0);
  close(signals[1]);
  int raw = 0;
  ASSERT_EQ(waitpid(test, &raw, 0), test);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGTERM) << "status " << raw;
  std::string aimed;
  char buf[64];
  for (ssize_t n; (n = read(signals[0], buf, sizeof buf)) > 0;) aimed.append(buf, n);
  close(signals[0]);
  EXPECT_EQ(aimed.size(), 0u) << "the harness signalled the stranger, first with signal "
                              << (aimed.empty() ? 0 : static_cast<int>(aimed[0]));
  kill(other, SIGKILL);
  waitpid(other, &raw, 0);
}

}  // namespace
