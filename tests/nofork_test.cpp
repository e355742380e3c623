// Every fork fails in this test, as it does for a user out of processes: the fork below, linked
// into it, stands in for the system's, and its kill and killpg count what would
// have been signalled instead of signalling. With no child, the harness must fail each run once,
// saying why, give no exit status, and signal nothing: a failed fork's -1 taken for a pid would
// reach every process there is.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/types.h>

#include <cerrno>
#include <string>

#include "harness.h"

namespace {
int signalled = 0;
}

extern "C" {

pid_t fork() {
  errno = EAGAIN;
  return -1;
}

int kill(pid_t, int) {
  ++signalled;
  errno = EPERM;
  return -1;
}

int killpg(pid_t, int) {
  ++signalled;
  errno = EPERM;
  return -1;
}
}

namespace {

struct Start : Row {
  int (*run)();        // the harness's way of running a program, giving the status it tells
  const char* reason;  // in the one failure
};

class NoForkTest : public Table<Start> {};

TEST_P(NoForkTest, FailsTheRunAndSignalsNothing) {
  testing::TestPartResultArray failures;
  int status = 0;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    status = GetParam().run();
  }
  ASSERT_EQ(failures.size(), 1);
  std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_EQ(status, -1);
  EXPECT_EQ(signalled, 0);
}

int Piped() {
  Call c;
  c.input = "1\n";
  c.files = {{"data.txt", "1\n"}};
  return RunProgram(PROGRAM, c).status;
}
int OnTerminal() { return RunOnTerminal(PROGRAM, {{"?", "1\n"}}).status; }
int OverPipes() { return RunOverPipes(PROGRAM, {{"?", "1\n"}}).status; }

const Start kRunsRows[] = {Start{"RunProgram", Piped, "fork failed: "},
                           Start{"RunOnTerminal", OnTerminal, "fork failed: "},
                           Start{"RunOverPipes", OverPipes, "fork failed: "}};

INSTANTIATE_TEST_SUITE_P(Runs, NoForkTest, testing::ValuesIn(kRunsRows), ByName());

}  // namespace
