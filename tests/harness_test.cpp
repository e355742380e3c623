// The harness judged as it judges the programs: each row runs a program at fault in one way
// (misbehave.cpp) and checks that the harness fails the run once, for the right reason, in a
// short message and in time, and leaves nothing of the run behind.
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// An environment variable set for as long as the case runs.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = std::getenv(name);
    if (old) old_ = old;
    had_ = old != nullptr;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string old_;
  bool had_ = false;
};

// A pipe whose write end every process started from here inherits: once this process has let
// go of it, the end of the pipe says that no process of a run holds it any more, dead or not.
class Holders {
 public:
  Holders() {
    if (pipe(ends_) != 0 || fcntl(ends_[0], F_SETFD, FD_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
  }
  ~Holders() {
    for (int fd : ends_) {
      if (fd >= 0) close(fd);
    }
  }
  // Whether every process that held the write end has let it go, within a second.
  bool AllGone() {
    close(ends_[1]);
    ends_[1] = -1;
    pollfd p{ends_[0], POLLIN, 0};
    char c;
    return poll(&p, 1, 1000) == 1 && read(ends_[0], &c, 1) == 0;
  }

 private:
  int ends_[2] = {-1, -1};
};

long long PeakBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
#ifdef __APPLE__
  return usage.ru_maxrss;
#else
  return usage.ru_maxrss * 1024LL;
#endif
}

int Piped() {
  Call c;
  c.input = "1\n";
  return RunProgram(MISBEHAVE, c).status;
}

// Input that the program's pipe cannot hold: 8 MiB.
int PipedALot() {
  Call c;
  c.input.count = 8 << 20;
  c.input.fill = '7';
  return RunProgram(MISBEHAVE, c).status;
}

int OnTerminal() { return RunOnTerminal(MISBEHAVE, {}).status; }

// 1 MiB answered to its prompt, more than a pipe holds.
int AnsweredALot() { return RunOverPipes(MISBEHAVE, {{"?\n", std::string(1 << 20, '7')}}).status; }

struct Fault : Row {
  const char* fault;   // misbehave's
  int (*run)();        // how the harness runs it, giving the exit status it tells
  const char* reason;  // in the one failure that the harness reports; "" for none
  int status;
  double seconds;  // the longest that the run may take, with each run's limit 2 s
};

class FaultTest : public Table<Fault> {};

TEST_P(FaultTest, FailsTheRunForItsReasonAndLeavesNothing) {
  const Fault& f = GetParam();
  ScopedEnv limit("TEST_TIMEOUT", "2");
  ScopedEnv fault("MISBEHAVE", f.fault);
  Holders holders;
  testing::TestPartResultArray failures;
  auto start = Clock::now();
  int status = -1;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    status = f.run();
  }
  std::chrono::duration<double> took = Clock::now() - start;
  if (*f.reason == '\0') {
    EXPECT_EQ(failures.size(), 0);
  } else {
    ASSERT_EQ(failures.size(), 1);
    std::string message = failures.GetTestPartResult(0).message();
    EXPECT_NE(message.find(f.reason), std::string::npos) << message;
    EXPECT_LT(message.size(), 1000u) << Excerpt(message);
  }
  for (int i = 0; i < failures.size(); ++i) {
    EXPECT_TRUE(failures.GetTestPartResult(i).nonfatally_failed());
  }
  EXPECT_EQ(status, f.status);
  EXPECT_LT(took.count(), f.seconds);
  EXPECT_TRUE(holders.AllGone()) << "a process of the run lives on";
  EXPECT_LT(PeakBytes(), 256LL << 20);
}

const Fault kFaultRows[] = {
    Fault{"Hangs", "hang", Piped, "timed out after 2 s waiting for the program to end: ", 137, 4},
    Fault{"FloodsItsOutput", "flood", Piped,
          "the program wrote more than 1048576 bytes to standard output, more than a case keeps",
          137, 1},
    Fault{"FloodsTheTerminal", "flood", OnTerminal,
          "the program wrote more than 1048576 bytes to its output", 137, 1},
    Fault{"NeverReadsItsInput", "deaf", AnsweredALot,
          "timed out after 2 s waiting for the program to read \"777", 137, 4},
    Fault{"NeverReadsALotOfInput", "deaf", PipedALot,
          "timed out after 2 s waiting for the program to end: ", 137, 4},
    Fault{"LeavesAChildHoldingItsOutput", "orphan", Piped,
          "waiting for the end of its output, which a process that it left still holds", 0, 4},
    Fault{"LeavesAChildHoldingTheTerminal", "orphan", OnTerminal,
          "waiting for the end of its output, which a process that it left still holds", 0, 4},
    Fault{"EndsBeforeReadingALot", "early", PipedALot, "", 0, 1}};

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(kFaultRows), ByName());

// SIGINT or SIGTERM to a test process while its program runs: the test process ends of it, and
// neither the program nor its work folder is left. The test process is a child of this one,
// with a temporary folder of its own.
struct Interrupt : Row {
  int signal;
};

class InterruptTest : public Table<Interrupt> {};

TEST_P(InterruptTest, LeavesNothingBehind) {
  std::string made = (std::filesystem::temp_directory_path() / "interrupt.XXXXXX").string();
  ASSERT_NE(mkdtemp(made.data()), nullptr);
  std::filesystem::path folder = made;
  Holders holders;
  pid_t test = fork();
  if (test == 0) {
    setenv("TMPDIR", folder.c_str(), 1);
    setenv("MISBEHAVE", "hang", 1);
    setenv("TEST_TIMEOUT", "30", 1);
    Call c;
    c.files = {{"data.txt", "1\n"}};
    RunProgram(MISBEHAVE, c);
    _exit(0);  // the signal ends this process first
  }
  ASSERT_GT(test, 0);
  // The run has its work folder, and soon its program.
  for (int i = 0; i < 500 && std::filesystem::is_empty(folder); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(std::filesystem::is_empty(folder)) << "the run never made its work folder";
  ASSERT_EQ(kill(test, GetParam().signal), 0);
  int raw = 0;
  ASSERT_EQ(waitpid(test, &raw, 0), test);
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == GetParam().signal) << "status " << raw;
  EXPECT_TRUE(holders.AllGone()) << "the program lives on";
  EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the work folder is left";
  std::filesystem::remove_all(folder);
}

const Interrupt kSignalRows[] = {Interrupt{"Sigint", SIGINT}, Interrupt{"Sigterm", SIGTERM}};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, testing::ValuesIn(kSignalRows), ByName());

TEST(Harness, ShowsWhereLongOutputsDiffer) {
  std::string out(1 << 20, 'a');
  std::string expected = out;
  expected[500000] = 'b';
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    EXPECT_BYTES(out, expected);
  }
  ASSERT_EQ(failures.size(), 1);
  std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find("out differs from expected from byte 500000 on"), std::string::npos)
      << message;
  EXPECT_NE(message.find("aab"), std::string::npos) << message;
  EXPECT_LT(message.size(), 1000u);
}

}  // namespace
