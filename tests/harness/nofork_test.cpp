// Forks fail in this test, as they do for a user out of processes: the fork below, linked into
// it, stands in for the system's, and fails in the processes that `failing` names, the test
// process or the run's guard, its child. Its kill and killpg count what would have been
// signalled, in any of those processes, instead of signalling. With no program, the harness
// must fail each run once, naming the fork that failed, give no exit status, and signal
// nothing: a failed fork's -1 taken for a pid would reach every process there is.
#include <dlfcn.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "harness.h"

namespace {
int generation = 0;  // of this process: 0 for the test process, 1 for its children
int failing = 0;     // the generation whose forks fail
// Shared with every process forked from this one.
int* const signalled = static_cast<int*>(
    mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
}  // namespace

extern "C" {

pid_t fork() {
  if (generation == failing) {
    errno = EAGAIN;
    return -1;
  }
  static auto systems = reinterpret_cast<pid_t (*)()>(dlsym(RTLD_NEXT, "fork"));
  pid_t pid = systems();
  if (pid == 0) ++generation;
  return pid;
}

int kill(pid_t, int) {
  ++*signalled;
  errno = EPERM;
  return -1;
}

int killpg(pid_t, int) {
  ++*signalled;
  errno = EPERM;
  return -1;
}
}

namespace {

struct Start : Row {
  int (*run)();        // the harness's way of running a program, giving the status it tells
  int failing;         // the generation whose forks fail
  const char* reason;  // in the one failure
};

class NoForkTest : public Table<Start> {};

TEST_P(NoForkTest, FailsTheRunAndSignalsNothing) {
  failing = GetParam().failing;
  testing::TestPartResultArray failures;
  int status = 0;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    status = GetParam().run();
  }
  failing = 0;
  ASSERT_EQ(failures.size(), 1);
  std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find(GetParam().reason), std::string::npos) << message;
  EXPECT_EQ(status, -1);
  EXPECT_EQ(*signalled, 0);
}

int Piped() {
  Call c;
  c.input = "1\n";
  c.files = {{"data.txt", "1\n"}};
  return RunProgram(PROGRAM, c).status;
}
int OnTerminal() { return RunOnTerminal(PROGRAM, {{"?", "1\n"}}).status; }
int OverPipes() { return RunOverPipes(PROGRAM, {{"?", "1\n"}}).status; }

const char kInTheTest[] = "fork failed: Resource temporarily unavailable";
const char kInTheGuard[] = "fork failed in the guard: Resource temporarily unavailable";

const Start kRunsRows[] = {Start{"RunProgram", Piped, 0, kInTheTest},
                           Start{"RunOnTerminal", OnTerminal, 0, kInTheTest},
                           Start{"RunOverPipes", OverPipes, 0, kInTheTest},
                           Start{"RunProgramWhoseGuardCannotFork", Piped, 1, kInTheGuard},
                           Start{"RunOnTerminalWhoseGuardCannotFork", OnTerminal, 1, kInTheGuard},
                           Start{"RunOverPipesWhoseGuardCannotFork", OverPipes, 1, kInTheGuard}};

INSTANTIATE_TEST_SUITE_P(Runs, NoForkTest, testing::ValuesIn(kRunsRows), ByName());

}  // namespace
