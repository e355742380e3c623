// The harness judged as it judges the programs: each row runs a program at fault in one way
// (misbehave.cpp) and checks each promise of harness.h on that run: one failure, for the right
// reason, in a short message; the status; what a case keeps; a time neither shorter nor much
// longer than the limit; and nothing of the run left behind, no process, descriptor or folder.
// Every case here runs with a TMPDIR that names no folder, which the harness must not need.
#include "harness.h"

#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <asm/ioctls.h>  // TIOCSCTTY, without <sys/ioctl.h>'s ioctl, which this test stands in for
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cstdarg>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

[[maybe_unused]] const int kNoTmpdir = setenv("TMPDIR", "/nonexistent/tmp", 1);

bool refuseTheTerminal = false;  // set in the test process, which the run's processes copy

}  // namespace

#ifdef __linux__
// The ioctl of this test, which the harness calls too: it stands in for the system's, and refuses
// to make a terminal the controlling one of its caller's session while `refuseTheTerminal` is
// set, as a seccomp filter may.
extern "C" int ioctl(int fd, unsigned long request, ...) {
  va_list rest;
  va_start(rest, request);
  void* arg = va_arg(rest, void*);
  va_end(rest);
  if (refuseTheTerminal && request == TIOCSCTTY) {
    errno = EPERM;
    return -1;
  }
  return static_cast<int>(syscall(SYS_ioctl, fd, request, arg));
}
#endif

// AddressSanitizer's runtime, where the build has it.
extern "C" void __asan_init() __attribute__((weak));

namespace {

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

// The files that misbehave's processes lock (MISBEHAVE_HOLD, MISBEHAVE_RELEASE), in a work folder
// of their own: once this process can lock the first whole, no process of a run holds it any
// more, dead or not; the second this process holds until they are asked to be gone.
class Holders {
 public:
  Holders()
      : hold_(Made("hold")),
        release_(Made("release")),
        holdName_("MISBEHAVE_HOLD", hold_),
        releaseName_("MISBEHAVE_RELEASE", release_),
        released_(open(release_.c_str(), O_RDONLY | O_CLOEXEC)) {
    if (released_ < 0 || flock(released_, LOCK_EX) != 0)
      ADD_FAILURE() << "cannot lock " << release_;
  }
  ~Holders() { Release(); }
  // Whether some process holds the first file.
  bool Held() const {
    int fd = open(hold_.c_str(), O_RDONLY | O_CLOEXEC);
    bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) close(fd);
    return held;
  }
  // Whether every process that held the first file has let it go, within a second of the second's
  // release.
  bool AllGone() {
    Release();
    for (auto end = Clock::now() + std::chrono::seconds(1); Held();) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::string Made(const char* name) {
    std::string path = (folder_.path() / name).string();
    std::ofstream{path};
    return path;
  }
  void Release() {
    if (released_ >= 0) close(released_);
    released_ = -1;
  }

  WorkFolder folder_;
  std::string hold_, release_;
  ScopedEnv holdName_, releaseName_;
  int released_;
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

int OpenDescriptors() {
  int n = 0;
  for (int fd = 0; fd < 1024; ++fd) n += fcntl(fd, F_GETFD) != -1;
  return n;
}

// `signal` blocked in this thread for as long as it lives.
class Blocked {
 public:
  explicit Blocked(int signal) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_BLOCK, &one, &was_);
  }
  ~Blocked() { pthread_sigmask(SIG_SETMASK, &was_, nullptr); }

 private:
  sigset_t was_;
};

constexpr std::size_t kMiB = std::size_t{1} << 20;

Result Piped() {
  Call c;
  c.input = "1\n";
  c.files = {{"data.txt", "1\n"}};
  return RunProgram(MISBEHAVE, c);
}

// Input that the program's pipe cannot hold: 8 MiB.
Result PipedALot() {
  Call c;
  c.input.count = 8 << 20;
  c.input.fill = '7';
  return RunProgram(MISBEHAVE, c);
}

Result HeldOpen() {
  Call c;
  c.input = "1\n";
  c.inputHeldOpen = true;
  return RunProgram(MISBEHAVE, c);
}

Result Unwritable() {
  Call c;
  c.files = {{"data.txt", "1\n"}, {"no/such/folder/data.txt", "1\n"}};
  return RunProgram(MISBEHAVE, c);
}

// A TEST_WORK under which no folder can be made.
Result Homeless() {
  ScopedEnv work("TEST_WORK", "/dev/null/work");
  return RunProgram(MISBEHAVE);
}

Result Missing() { return RunProgram(std::string(MISBEHAVE) + ".missing"); }

// SIGPIPE blocked in the test, which the program must not inherit.
Result PipedWithSigpipeBlocked() {
  Blocked sigpipe(SIGPIPE);
  return Piped();
}

// A test process as it may be started, with a descriptor that exec keeps (ctest hands its tests
// one), a signal ignored and another blocked.
Result PipedFromAnUntidyTest() {
  int kept = dup(2);
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGHUP, &ignore, &old);
  Result r;
  {
    Blocked usr1(SIGUSR1);
    r = Piped();
  }
  sigaction(SIGHUP, &old, nullptr);
  close(kept);
  return r;
}

// The test interrupted every 100 us by a handler without SA_RESTART, so that any call of the
// harness's that waits may fail with EINTR.
Result PipedALotUnderATimer() {
  struct sigaction tick {
  }, old{};
  tick.sa_handler = [](int) {};
  sigaction(SIGALRM, &tick, &old);
  itimerval often{{0, 100}, {0, 100}}, off{};
  setitimer(ITIMER_REAL, &often, nullptr);
  Result r = PipedALot();
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
  return r;
}

Result Shown(const Screen& s) { return {s.text, "", s.status}; }

Result OnTerminal() { return Shown(RunOnTerminal(MISBEHAVE, {})); }

// A terminal that cannot be made the controlling one of the program's session.
Result OnARefusedTerminal() {
  refuseTheTerminal = true;
  Result r = OnTerminal();
  refuseTheTerminal = false;
  return r;
}

// 1 MiB of lines typed once "?" shows, more than a terminal takes in.
Result TypedALot() {
  std::string lines;
  while (lines.size() < (1 << 20)) lines += "7\n";
  return Shown(RunOnTerminal(MISBEHAVE, {{"?", lines}}));
}

// 1 MiB answered to its prompt, more than a pipe holds.
Result AnsweredALot() {
  return Shown(RunOverPipes(MISBEHAVE, {{"?\n", std::string(1 << 20, '7')}}));
}

Result Answered() { return Shown(RunOverPipes(MISBEHAVE, {{"?\n", "x\n"}})); }

// Two prompts alike, of which the program shows one: the second answer waits for a prompt
// shown after the first answer, which never comes.
Result AnsweredTwice() { return Shown(RunOverPipes(MISBEHAVE, {{"?\n", "x\n"}, {"?\n", "y\n"}})); }

// Three prompts 1.5 s apart, each answered at once: more than 2 s all told.
Result AnsweredSlowly() {
  return Shown(RunOverPipes(MISBEHAVE, {{"?\n", "1\n"}, {"?\n", "2\n"}, {"?\n", "3\n"}}));
}

Result AnsweredSlowlyWithNoLimitSet() {
  ScopedEnv limit("TEST_TIMEOUT", "");
  return AnsweredSlowly();
}

// `run` in a test whose standard input is `fd`, or none where `fd` is -1.
Result WithStdin(int fd, Result (*run)()) {
  int kept = fcntl(0, F_DUPFD_CLOEXEC, 3);  // -1 where the test has none
  if (fd >= 0 ? dup2(fd, 0) != 0 : kept >= 0 && close(0) != 0) {
    ADD_FAILURE() << "cannot set the test's standard input: " << std::strerror(errno);
  }
  Result r = run();
  if (kept >= 0 ? dup2(kept, 0) != 0 : fd >= 0 && close(0) != 0) {
    ADD_FAILURE() << "cannot restore the test's standard input: " << std::strerror(errno);
  }
  if (kept >= 0) close(kept);
  return r;
}

// In a test without fd 0 a dialogue's first pipe takes it, and the program's input is fd 0 all
// the same.
Result EchoedInATestWithoutStdin() {
  return WithStdin(-1, [] { return Shown(RunOverPipes(MISBEHAVE, {{"", "1\n"}})); });
}

// A closed input is none, whatever the test's own is: here a file.
Result ClosedInATestReadingAFile() {
  WorkFolder folder;
  std::string name = (folder.path() / "typed").string();
  std::ofstream(name) << "the test's own\n";
  int file = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) {
    ADD_FAILURE() << "cannot open " << name;
    return {};
  }
  Result r = WithStdin(file, [] {
    Call c;
    c.stdinClosed = true;
    return RunProgram(MISBEHAVE, c);
  });
  close(file);
  return r;
}

// Its arguments and its input, 1 MiB all told, which it writes as it reads: more than a pipe
// holds.
Result EchoedALot() {
  Call c;
  c.args = {"a", "b c"};
  c.input.count = kMiB - 6;
  c.input.fill = '7';
  return RunProgram(MISBEHAVE, c);
}

// A gigabyte of input, for which a run's usual limit would be short on a busy machine.
Result PipedAGigabyte() {
  ScopedEnv limit("TEST_TIMEOUT", "10");
  Call c;
  c.input = Gigabyte("", '7', "");
  return RunProgram(MISBEHAVE, c);
}

Result PipedToAClosedOutput() {
  Call c;
  c.stdoutClosed = true;
  return RunProgram(MISBEHAVE, c);
}

Result PipedTogether() {
  Call c;
  c.stderrToStdout = true;
  return RunProgram(MISBEHAVE, c);
}

// Typed "2" and a line, then the end of input (^D): shown as typed, and again as the program
// writes it.
Result TypedAndEchoed() { return Shown(RunOnTerminal(MISBEHAVE, {{"", "2\n\x04"}})); }

// A dialogue in a folder of the test's own, which holds data.txt.
Result OnTerminalInAFolderWithData() {
  WorkFolder folder;
  std::ofstream((folder.path() / "data.txt").string()) << "1\n";
  int here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (here < 0 || chdir(folder.path().c_str()) != 0) {
    ADD_FAILURE() << "cannot move to " << folder.path() << ": " << std::strerror(errno);
    if (here >= 0) close(here);
    return {};
  }
  Result r = OnTerminal();
  if (fchdir(here) != 0) ADD_FAILURE() << "cannot move back: " << std::strerror(errno);
  close(here);
  return r;
}

// A runner of two words: env, which sets the program's fault.
Result ThroughARunner() {
  ScopedEnv runner("TEST_RUNNER", "env MISBEHAVE=early");
  return Piped();
}

// `run` with TEST_BUILD naming a target's build folder, whose misbehave (misbehave.exe on
// Windows) is a script that writes a line to each stream in text mode, then runs this build's
// as "echo".
Result InATargetsBuild(bool windows, Result (*run)()) {
  WorkFolder target;
  std::filesystem::path program =
      target.path() / std::filesystem::path(MISBEHAVE).lexically_relative(BUILD_ROOT);
  if (windows) program += ".exe";
  std::error_code ec;
  std::filesystem::create_directories(program.parent_path(), ec);
  std::ofstream(program.string()) << "#!/bin/sh\nprintf '?\\r\\n'\nprintf 'e\\r\\n' >&2\n"
                                  << "MISBEHAVE=echo exec '" << MISBEHAVE << "'\n";
  std::filesystem::permissions(program, std::filesystem::perms::owner_all, ec);
  if (ec) ADD_FAILURE() << "cannot make " << program << ": " << ec.message();
  ScopedEnv build("TEST_BUILD", target.path().string());
  ScopedEnv text("TEST_WINDOWS", windows ? "1" : "");
  return run();
}

Result PipedInATargetsBuild() { return InATargetsBuild(false, Piped); }

Result PipedOnWindows() {
  return InATargetsBuild(true, [] { return RunProgram(MISBEHAVE, "1\r\n2\n"); });
}

Result AnsweredOnWindows() {
  return InATargetsBuild(true, [] {
    return Shown(RunOverPipes(MISBEHAVE, {{"?\n", "1\r\n2\n"}}));
  });
}

// Another thread of the test starts a process during the run, as system() does, which holds
// what it inherits until the run has ended, or for 5 s: none of the run's descriptors.
Result PipedBesideAnotherThreadsChild() {
  int gate[2];
  if (pipe(gate) != 0 || fcntl(gate[1], F_SETFD, FD_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe failed: " << std::strerror(errno);
    return {};
  }
  std::string command =
      "MISBEHAVE=linger exec '" + std::string(MISBEHAVE) + "' <&" + std::to_string(gate[0]);
  std::thread other([&command] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int raw = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "system() gave " << raw;
  });
  Result r = Piped();
  close(gate[1]);
  other.join();
  close(gate[0]);
  return r;
}

struct Fault : Row {
  const char* fault;       // misbehave's
  Result (*run)();         // how the harness runs it
  const char* reason;      // in the one failure that the harness reports; "" for none
  int status;              // that the run tells
  double atLeast, atMost;  // the seconds that the run takes, with each run's limit 2 s
  std::size_t kept;        // bytes of its output and error that the run keeps
};

class FaultTest : public Table<Fault> {};

TEST_P(FaultTest, FailsTheRunForItsReasonAndLeavesNothing) {
  const Fault& f = GetParam();
  Holders holders;
  WorkFolder work;
  ScopedEnv limit("TEST_TIMEOUT", "2");
  ScopedEnv fault("MISBEHAVE", f.fault);
  ScopedEnv folders("TEST_WORK", work.path().string());
  int descriptors = OpenDescriptors();
#ifdef __linux__
  // What the run's processes leave when they end comes to this process, for the check below.
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
#endif
  testing::TestPartResultArray failures;
  auto start = Clock::now();
  Result r;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    r = f.run();
  }
  std::chrono::duration<double> took = Clock::now() - start;
  EXPECT_EQ(OpenDescriptors(), descriptors) << "the run left a descriptor open";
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
    if (*f.reason == '\0') ADD_FAILURE() << failures.GetTestPartResult(i).message();
  }
  EXPECT_EQ(r.status, f.status);
  EXPECT_LE(r.out.size(), 1u << 20) << "more than a case keeps";
  EXPECT_LE(r.err.size(), 1u << 20) << "more than a case keeps";
  EXPECT_EQ(r.out.size() + r.err.size(), f.kept) << Excerpt(r.err);
  EXPECT_GE(took.count(), f.atLeast);
  EXPECT_LT(took.count(), f.atMost);
  EXPECT_TRUE(holders.AllGone()) << "a process of the run lives on";
  // The guard and the program are reaped by the run; what else ended is what the guard killed.
  int raw = 0;
  for (pid_t left; (left = waitpid(-1, &raw, WNOHANG)) > 0;) {
    EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == SIGKILL) << "the run left unreaped " << raw;
  }
#ifdef __linux__
  prctl(PR_SET_CHILD_SUBREAPER, 0);
#endif
  EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "the run left its work folder";
  EXPECT_LT(PeakBytes(), 256LL << 20);
}

const Fault kFaultRows[] = {
    Fault{"Hangs", "hang", Piped, "timed out after 2 s waiting for the program to end, running ",
          137, 2, 4, 0},
    // It cannot: it leads a session of its own.
    Fault{"TriesToLeaveItsGroup", "leave", Piped,
          "timed out after 2 s waiting for the program to end, running ", 137, 2, 3, 0},
    // Each stream keeps 1 MiB, to the byte.
    Fault{"FloodsItsOutput", "flood", Piped,
          "the program wrote more than 1048576 bytes to standard output, more than a case keeps",
          137, 0, 1, kMiB},
    Fault{"FloodsItsErrors", "flood-errors", Piped,
          "the program wrote more than 1048576 bytes to standard error, more than a case keeps",
          137, 0, 1, kMiB},
    Fault{"FloodsTheTerminal", "flood", OnTerminal,
          "the program wrote more than 1048576 bytes to its terminal", 137, 0, 1, kMiB},
    Fault{"WritesWhatACaseKeeps", "bound", Piped, "", 0, 0, 1, 2 * kMiB},
    // The writes after the first 4 KiB go to a full pipe or terminal, which must not block them.
    Fault{"StopsReadingItsAnswer", "sated", AnsweredALot,
          "timed out after 2 s waiting for the program to read \"777", 137, 2, 4, 2},
    Fault{"StopsReadingALotOfInput", "sated", PipedALot,
          "timed out after 2 s waiting for the program to read \"777", 137, 2, 4, 2},
    Fault{"NeverReadsItsTerminal", "numb", TypedALot,
          "timed out after 2 s waiting for the program to read \"7\\n7\\n", 137, 2, 4, 3},
    // What it was waiting for once the program closed its input is the program's end.
    Fault{"ClosesItsInputAndHangs", "deaf", PipedALot,
          "timed out after 2 s waiting for the program to end, running ", 137, 2, 4, 0},
    Fault{"WaitsForTheEndOfInputHeldOpen", "drain", HeldOpen,
          "timed out after 2 s waiting for the program to end, running ", 137, 2, 4, 2},
    Fault{"LeavesAChildHoldingItsOutput", "orphan", Piped,
          "waiting for the end of its output, which a process that it left still holds", 0, 2, 4,
          0},
    Fault{"LeavesAChildHoldingTheTerminal", "orphan", OnTerminal,
          "waiting for the end of its output, which a process that it left still holds", 0, 2, 4,
          0},
    // Neither its group's signals nor its parent's end the guard, which ends the run.
    Fault{"SignalsItsGroupAndItsParent", "signals", Piped,
          "timed out after 2 s waiting for the program to end, running ", 137, 2, 4, 0},
    Fault{"EndsBeforeItsPrompt", "early", Answered,
          "the program ended its output before it showed \"?\\n\", running ", 0, 0, 1, 0},
    // A prompt is looked for in what the program showed after the last answer.
    Fault{"ShowsOnePromptOfTwo", "drain", AnsweredTwice,
          "timed out after 2 s waiting for \"?\\n\" on screen, running ", 137, 2, 4, 2},
    // The limit is the run's, however many answers it gives.
    Fault{"PromptsTooSlowlyForTheLimit", "slow", AnsweredSlowly,
          "timed out after 2 s waiting for \"?\\n\" on screen, running ", 137, 2, 4, 4},
    Fault{"PromptsSlowlyWithNoLimitSet", "slow", AnsweredSlowlyWithNoLimitSet, "", 0, 4.5, 7, 6},
    Fault{"WaitsForTheEndOfATerminalsInput", "drain", OnTerminal,
          "timed out after 2 s waiting for the program to end, running ", 137, 2, 4, 3},
    // A process that another thread of the test starts holds none of the run's descriptors.
    Fault{"HangsBesideAnotherThreadsChild", "hang", PipedBesideAnotherThreadsChild,
          "timed out after 2 s waiting for the program to end, running ", 137, 2, 4, 0},
    // Its errors are its output's, and so is their flood.
    Fault{"FloodsItsErrorsOntoItsOutput", "flood-errors", PipedTogether,
          "the program wrote more than 1048576 bytes to standard output", 137, 0, 1, kMiB},
    Fault{"FloodsItsErrorsInADialogue", "flood-errors", Answered,
          "the program wrote more than 1048576 bytes to standard output", 137, 0, 1, kMiB},
    // The harness's own failures: the step and its errno.
    Fault{"IsMissing", "early", Missing,
          "execvp failed in the program's process: No such file or directory", -1, 0, 1, 0},
#ifdef __linux__
    Fault{"HasATerminalThatCannotBeSetUp", "early", OnARefusedTerminal,
          "ioctl(TIOCSCTTY) failed in the program's process: Operation not permitted", -1, 0, 1, 0},
#endif
    Fault{"HasNoPlaceForItsWorkFolder", "early", Homeless,
          "cannot make a work folder under \"/dev/null/work\": Not a directory", -1, 0, 1, 0},
    Fault{"HasAFileThatCannotBeWritten", "early", Unwritable,
          "cannot write \"no/such/folder/data.txt\" in the run's work folder: No such file or "
          "directory",
          -1, 0, 1, 0},
    // Not at fault, as far as the harness can tell: what it leaves in its group is killed.
    Fault{"LeavesAChildInItsGroup", "detached", Piped, "", 0, 0, 1, 0},
    Fault{"EndsBeforeReadingALot", "early", PipedALot, "", 0, 0, 1, 0},
    Fault{"DiesOfABrokenPipe", "sigpipe", Piped, "", 128 + SIGPIPE, 0, 1, 0},
    Fault{"DiesWritingToAClosedOutput", "drain", PipedToAClosedOutput, "", 128 + SIGPIPE, 0, 1, 0},
    Fault{"DiesOfABrokenPipeThatTheTestBlocks", "sigpipe", PipedWithSigpipeBlocked, "",
          128 + SIGPIPE, 0, 1, 0},
    Fault{"StartsCleanFromAnUntidyTest", "pristine", PipedFromAnUntidyTest, "", 0, 0, 1, 0},
    // Its streams, arguments, folder and terminal are as asked.
    Fault{"EchoesALot", "echo", EchoedALot, "", 0, 0, 1, kMiB},
    Fault{"ReadsItsInputInATestWithoutStdin", "echo", EchoedInATestWithoutStdin, "", 0, 0, 1, 2},
    Fault{"HasNoInputClosedInATestReadingAFile", "echo", ClosedInATestReadingAFile, "", 1, 0, 1, 0},
    Fault{"ReadsAGigabyte", "drain", PipedAGigabyte, "", 0, 0, 8, 2},
    Fault{"ReadsItsWorkFoldersFile", "data", Piped, "", 0, 0, 1, 2},
    Fault{"ReadsTheTestsFolderAtATerminal", "data", OnTerminalInAFolderWithData, "", 0, 0, 1, 3},
    // "2\r\n" as typed, then as written.
    Fault{"EchoesWhatIsTyped", "echo", TypedAndEchoed, "", 0, 0, 1, 6},
    // Another target's program, which is not this build's "hang": "?\r\n" and "e\r\n" before
    // the input, which is "1\r\n2\n" on Windows, whose text mode shows "?\n", "e\n", "1\n2" and
    // "<LF without CR>" (15 bytes).
    Fault{"StartsThroughItsRunner", "hang", ThroughARunner, "", 0, 0, 1, 0},
    Fault{"StartsTheTargetsBuild", "hang", PipedInATargetsBuild, "", 0, 0, 1, 8},
    Fault{"WritesInTextModeOnWindows", "hang", PipedOnWindows, "", 0, 0, 1, 22},
    Fault{"PromptsInTextModeOnWindows", "hang", AnsweredOnWindows, "", 0, 0, 1, 22},
    Fault{"WaitsForItsChildren", "reaper", Piped, "", 0, 0, 1, 0},
    Fault{"WaitsForItsChildrenAtATerminal", "reaper", OnTerminal, "", 0, 0, 1, 0},
    Fault{"ReadsToTheEndOfTheDialogue", "drain", Answered, "", 0, 0, 1, 2},
    Fault{"ReadsALotUnderATimer", "drain", PipedALotUnderATimer, "", 0, 0, 1, 2},
    // Its input is written on, and then ends.
    Fault{"ReadsALotAfterClosingItsOutput", "mute", PipedALot, "", 0, 0, 1, 2},
    Fault{"ReadsItsAnswerAfterClosingItsOutput", "mute", AnsweredALot, "", 0, 0, 1, 2}};

INSTANTIATE_TEST_SUITE_P(Faults, FaultTest, testing::ValuesIn(kFaultRows), ByName());

// A signal to a test process, during a run of misbehave's `fault` or between two runs: the test
// process ends of it at once, reports no failure, and leaves nothing of the program; its work
// folder goes with the next folder made beside it. Neither does a run of another test's process
// beside it remove what is still in use. The test process is a child of this one, with a work
// folder of its own and its output on a pipe, which ends once every process of the test's,
// its runs' guards among them, is gone.
enum class When {
  kDuringARun,
  kToAnotherThread,  // during a run, to a thread of the test's that is not in the run's poll
  kBetweenRuns,
  kDuringAFile  // while the run writes 16 GiB to a file for the program
};

struct Interrupt : Row {
  int signal;
  const char* fault;
  When when;
  bool toItsGroup = false;  // to the test's process group, as a terminal sends it
  bool terminal = false;    // the run is at a terminal, not over pipes
};

class InterruptTest : public Table<Interrupt> {};

// A run of misbehave's "early" with its work folder under `work`, as another test's.
void RunBeside(const std::filesystem::path& work) {
  ScopedEnv folders("TEST_WORK", work.string());
  ScopedEnv fault("MISBEHAVE", "early");
  EXPECT_EQ(RunProgram(MISBEHAVE).status, 0);
}

// The wait status of `child`, a child of this process, once it has ended, or once it has been
// killed after 10 s.
int Ended(pid_t child) {
  auto start = Clock::now();
  int raw = 0;
  pid_t ended = 0;
  while ((ended = waitpid(child, &raw, WNOHANG)) == 0 &&
         Clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &raw, 0);
  }
  return raw;
}

int Entries(const std::filesystem::path& folder) {
  auto entries = std::filesystem::directory_iterator(folder);
  return static_cast<int>(std::distance(begin(entries), end(entries)));
}

// What the test process wrote, up to the end of its output; "<still open>" after it where some
// process holds that a second after the last byte.
std::string Said(int from) {
  std::string said;
  char buf[4096];
  pollfd p{from, POLLIN, 0};
  for (;;) {
    if (poll(&p, 1, 1000) != 1) return said + "<still open>";
    ssize_t n = read(from, buf, sizeof buf);
    if (n <= 0) return said;
    said.append(buf, static_cast<std::size_t>(n));
  }
}

TEST_P(InterruptTest, EndsTheTestAndLeavesNothing) {
  const Interrupt& row = GetParam();
  Holders holders;
  WorkFolder work;
  int said[2], go[2];
  ASSERT_EQ(pipe(said), 0);
  ASSERT_EQ(pipe(go), 0);
  pid_t test = fork();
  if (test == 0) {
    if (row.toItsGroup) setpgid(0, 0);
    dup2(said[1], 1);
    dup2(said[1], 2);
    close(said[0]);
    close(said[1]);
    close(go[1]);
    setenv("TEST_WORK", work.path().c_str(), 1);
    setenv("MISBEHAVE", row.fault, 1);
    setenv("TEST_TIMEOUT", "30", 1);
    if (row.when == When::kToAnotherThread) {
      // raise() in a thread signals that thread alone.
      std::thread([&row, &go] {
        char c;
        if (read(go[0], &c, 1) == 1) raise(row.signal);
      }).detach();
    }
    Call c;
    c.files = {{"data.txt", "1\n"}};
    if (row.when == When::kDuringAFile) {
      Bytes sixteen = Gigabyte("", '1', "");
      sixteen.count <<= 4;
      c.files.push_back({"big.txt", sixteen});
    }
    if (row.terminal) {
      RunOnTerminal(MISBEHAVE, {});
    } else {
      RunProgram(MISBEHAVE, c);
    }
    if (row.when == When::kBetweenRuns) {
      kill(getpid(), row.signal);
      RunProgram(MISBEHAVE, c);
    }
    _exit(0);  // the signal ends this process first
  }
  ASSERT_GT(test, 0);
  if (row.toItsGroup) setpgid(test, test);  // here too, so that it is done before the signal
  close(said[1]);
  close(go[0]);
  if (row.when != When::kBetweenRuns) {
    // The run has its work folder, or its program has started at the terminal.
    for (int i = 0; i < 500 && (row.terminal ? !holders.Held() : Entries(work.path()) < 1); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!row.terminal) {
      ASSERT_EQ(Entries(work.path()), 1) << "the run never made its work folder";
      RunBeside(work.path());
      EXPECT_EQ(Entries(work.path()), 1) << "another test's run removed a folder in use";
    }
    if (row.when == When::kToAnotherThread) {
      ASSERT_EQ(write(go[1], "x", 1), 1);
    } else {
      ASSERT_EQ(kill(row.toItsGroup ? -test : test, row.signal), 0);
    }
  }
  auto sent = Clock::now();
  int raw = Ended(test);
  std::chrono::duration<double> took = Clock::now() - sent;
  close(go[1]);
  EXPECT_LT(took.count(), 2.0) << "the test went on after the signal";
  EXPECT_TRUE(WIFSIGNALED(raw) && WTERMSIG(raw) == row.signal) << "status " << raw;
  EXPECT_BYTES(Said(said[0]), "");
  close(said[0]);
  EXPECT_TRUE(holders.AllGone()) << "the program lives on";
  RunBeside(work.path());
  EXPECT_TRUE(std::filesystem::is_empty(work.path())) << "a later run left what the test left";
}

const Interrupt kSignalRows[] = {
    Interrupt{"Sigint", SIGINT, "hang", When::kDuringARun},
    // Ctrl-C at the test's terminal.
    Interrupt{"SigintToTheTestsGroup", SIGINT, "hang", When::kDuringARun, true},
    Interrupt{"Sigterm", SIGTERM, "hang", When::kDuringARun},
    Interrupt{"SigtermToAProgramThatTriesToLeaveItsGroup", SIGTERM, "leave", When::kDuringARun},
    // Its output is still open, held by a process that the kill of the group does not reach.
    Interrupt{"SigtermWhileAnotherSessionHoldsTheOutput", SIGTERM, "escape", When::kDuringARun},
    Interrupt{"SigtermTakenByAnotherThread", SIGTERM, "escape", When::kToAnotherThread},
    Interrupt{"SigtermBetweenRuns", SIGTERM, "early", When::kBetweenRuns},
    Interrupt{"SigtermDuringAFilesWrite", SIGTERM, "early", When::kDuringAFile},
    // What is left in the group, and holds the output, goes with the guard.
    Interrupt{"SigkillWhileAChildHoldsTheOutput", SIGKILL, "orphan", When::kDuringARun},
    Interrupt{"SigkillWhileAChildHoldsTheTerminal", SIGKILL, "orphan", When::kDuringARun, false,
              true},
    Interrupt{"SigkillToAProgramThatTriesToLeaveItsGroup", SIGKILL, "leave", When::kDuringARun},
    Interrupt{"SigkillAfterTheProgramSignalledItsGroup", SIGKILL, "signals", When::kDuringARun},
    // The test's terminal hung up.
    Interrupt{"SighupToTheTestsGroupWhileAChildHoldsTheTerminal", SIGHUP, "orphan",
              When::kDuringARun, true, true},
};

INSTANTIATE_TEST_SUITE_P(Signals, InterruptTest, testing::ValuesIn(kSignalRows), ByName());

// interrupt.cpp, the helper of ./run's table, runs misbehave's `fault` as its COMMAND: it ends
// as COMMAND ended, and leaves nothing of it behind, however it ends itself.
// What this test does to the helper, which leads a group of its own, after 0.8 s: nothing, a
// SIGKILL to it, a SIGINT to its group (Ctrl-C), or no more reader of its output.
enum class Then { kNothing, kKill, kInterrupt, kLeave };

struct Helped : Row {
  const char* fault;
  const char* seconds;  // before the helper's SIGINT
  Then then;
  int status;              // the helper's, 128 + the signal's number when one ended it
  double atLeast, atMost;  // seconds
  bool missing = false;    // COMMAND names no program
  bool shell = false;      // COMMAND is sh -c, running misbehave in its foreground
};

class InterrupterTest : public Table<Helped> {};

TEST_P(InterrupterTest, EndsAsItsCommandAndLeavesNothing) {
  const Helped& row = GetParam();
  Holders holders;
  ScopedEnv fault("MISBEHAVE", row.fault);
  std::string command = std::string(MISBEHAVE) + (row.missing ? ".missing" : "");
  // A command after it, so that no shell execs misbehave in its place.
  std::string script = "'" + command + "'; exit";
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  auto start = Clock::now();
  pid_t helper = fork();
  if (helper == 0) {
    setpgid(0, 0);
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (row.shell) {
      execl(INTERRUPT, "interrupt", row.seconds, "sh", "-c", script.c_str(),
            static_cast<char*>(nullptr));
    }
    execl(INTERRUPT, "interrupt", row.seconds, command.c_str(), static_cast<char*>(nullptr));
    _exit(126);
  }
  ASSERT_GT(helper, 0);
  setpgid(helper, helper);
  close(out[1]);
  if (row.then != Then::kNothing) {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    if (row.then == Then::kKill) kill(helper, SIGKILL);
    if (row.then == Then::kInterrupt) kill(-helper, SIGINT);
    if (row.then == Then::kLeave) close(out[0]);
  }
  int raw = Ended(helper);
  std::chrono::duration<double> took = Clock::now() - start;
  if (row.then != Then::kLeave) close(out[0]);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), row.status);
  EXPECT_GE(took.count(), row.atLeast);
  EXPECT_LT(took.count(), row.atMost);
  EXPECT_TRUE(holders.AllGone()) << "a process of COMMAND's lives on";
}

const Helped kHelpedRows[] = {
    Helped{"EndsAsItsCommandEnded", "early", "5", Then::kNothing, 0, 0, 1},
    Helped{"InterruptsItsCommand", "hang", "0.3", Then::kNothing, 128 + SIGINT, 0.3, 1.3},
    // A shell waits for its foreground child, which the SIGINT to COMMAND's group reaches too.
    Helped{"InterruptsAShellsForegroundChild", "hang", "0.3", Then::kNothing, 128 + SIGINT, 0.3,
           1.3, false, true},
    Helped{"StartsNoCommandThatIsMissing", "early", "5", Then::kNothing, 127, 0, 1, true},
    // Neither the SIGINT nor the helper's end keep the guard from killing COMMAND.
    Helped{"KilledWhileItsCommandIgnoresTheInterrupt", "unmoved", "0.3", Then::kKill, 128 + SIGKILL,
           0.8, 1.8},
    Helped{"InterruptedWithItsGroup", "unmoved", "5", Then::kInterrupt, 128 + SIGINT, 0.8, 1.8},
    Helped{"LeftWithoutAReaderOfItsOutput", "unmoved", "0.3", Then::kLeave, 128 + SIGKILL, 0.8,
           1.8},
};

INSTANTIATE_TEST_SUITE_P(Interrupter, InterrupterTest, testing::ValuesIn(kHelpedRows), ByName());

// A test process started with SIGCHLD ignored, whose children the system would reap itself.
TEST(Harness, RunsAsUsualWithSigchldIgnored) {
  ScopedEnv fault("MISBEHAVE", "early");
  signal(SIGCHLD, SIG_IGN);
  Result r = RunProgram(MISBEHAVE);
  struct sigaction after {};
  sigaction(SIGCHLD, nullptr, &after);
  signal(SIGCHLD, SIG_DFL);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(after.sa_handler, SIG_IGN) << "the run did not leave SIGCHLD as it was";
}

TEST(Harness, CountsTheProcessorTimeThatARunUsed) {
  ScopedEnv fault("MISBEHAVE", "busy");
  auto before = ChildrenTime();
  EXPECT_EQ(RunProgram(MISBEHAVE).status, 0);
  EXPECT_GE((ChildrenTime() - before).count(), 150000) << "microseconds";
}

// RLIMIT_AS reaches the program as asked, and only then.
TEST(Harness, LimitsTheAddressSpaceAsAsked) {
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  ScopedEnv fault("MISBEHAVE", "greedy");
  Call c;
  EXPECT_EQ(RunProgram(MISBEHAVE, c).status, 0);
  c.addressLimit = 64 << 20;
  EXPECT_EQ(RunProgram(MISBEHAVE, c).status, 3);
}

// What a work folder's sweep leaves beside it, and what it removes: the harness's own folders
// that no process holds, and nothing else.
enum class Kind { kFolder, kHeldFolder, kFile, kLink };

struct Beside : Row {
  const char* entry;
  Kind kind;
  bool stays;
};

class SweepTest : public Table<Beside> {};

TEST_P(SweepTest, RemovesOnlyTheHarnesssFoldersThatNoProcessHolds) {
  const Beside& b = GetParam();
  WorkFolder work, elsewhere;
  std::filesystem::path path = work.path() / b.entry, target = elsewhere.path() / "target";
  int held = -1;
  if (b.kind == Kind::kFile) {
    std::ofstream(path) << "notes\n";
  } else if (b.kind == Kind::kLink) {
    std::filesystem::create_directories(target / "inside");
    std::filesystem::create_directory_symlink(target, path);
  } else {
    std::filesystem::create_directories(path / "inside");
  }
  if (b.kind == Kind::kHeldFolder) {
    held = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
  }
  {
    ScopedEnv folders("TEST_WORK", work.path().string());
    WorkFolder next;
    EXPECT_FALSE(next.path().empty());
  }
  EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path)), b.stays);
  if (b.kind == Kind::kLink) {
    EXPECT_TRUE(std::filesystem::exists(target / "inside")) << "the sweep went through the link";
  }
  if (held >= 0) close(held);
}

const Beside kBesideRows[] = {
    Beside{"LeftOver", "harness.left", Kind::kFolder, false},
    Beside{"InUse", "harness.used", Kind::kHeldFolder, true},
    Beside{"NotTheHarnesss", "notes", Kind::kFolder, true},
    Beside{"FileNamedAsTheHarnesss", "harness.notes", Kind::kFile, true},
    Beside{"LinkNamedAsTheHarnesss", "harness.link", Kind::kLink, true},
};

INSTANTIATE_TEST_SUITE_P(Sweeps, SweepTest, testing::ValuesIn(kBesideRows), ByName());

// The descriptors that exec keeps.
std::vector<int> KeptByExec() {
  std::vector<int> kept;
  for (int fd = 0; fd < 1024; ++fd) {
    int flags = fcntl(fd, F_GETFD);
    if (flags != -1 && !(flags & FD_CLOEXEC)) kept.push_back(fd);
  }
  return kept;
}

TEST(Harness, KnowsWhetherAddressSanitizerIsIn) {
  EXPECT_EQ(kAddressSanitizer, __asan_init != nullptr);
}

TEST(Harness, MakesItsFoldersInTheBuildTreeUnlessTold) {
  ScopedEnv folders("TEST_WORK", "");
  WorkFolder work;
  EXPECT_EQ(work.path().parent_path(), std::filesystem::path(WORK_FOLDER));
}

// No process that the test starts itself holds a work folder's lock, which would keep the folder
// from the sweep once the test is gone.
TEST(Harness, LocksItsFolderForTheTestAlone) {
  std::vector<int> before = KeptByExec();
  WorkFolder work;
  EXPECT_EQ(KeptByExec(), before);
}

TEST(Harness, MakesItsFolderWhereNoFolderIsYet) {
  WorkFolder work;
  ScopedEnv folders("TEST_WORK", (work.path() / "a" / "b" / "c").string());
  ScopedEnv fault("MISBEHAVE", "early");
  EXPECT_EQ(RunProgram(MISBEHAVE).status, 0);
}

// Processes that each make folders beside each other's, one after another, for a few seconds:
// each folder stays there, and locked, for as long as it is in use, whatever the sweeps of the
// others do meanwhile.
TEST(Harness, KeepsEachFolderAmongManyProcesses) {
  WorkFolder work;
  std::vector<pid_t> makers;
  for (int i = 0; i < 8; ++i) {
    pid_t maker = fork();
    if (maker == 0) {
      setenv("TEST_WORK", work.path().c_str(), 1);
      bool kept = true;
      for (auto end = Clock::now() + std::chrono::seconds(3); kept && Clock::now() < end;) {
        WorkFolder folder;
        int fd = open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        kept = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) close(fd);
        std::error_code ec;
        kept = kept && std::filesystem::is_directory(folder.path(), ec);
      }
      _exit(kept && !testing::Test::HasFailure() ? 0 : 1);
    }
    ASSERT_GT(maker, 0);
    makers.push_back(maker);
  }
  for (pid_t maker : makers) {
    int raw = 0;
    ASSERT_EQ(waitpid(maker, &raw, 0), maker);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << "a folder was lost while in use";
  }
}

// EXPECT_BYTES passes exactly when both hold the same bytes, whatever the lengths.
struct Comparison : Row {
  std::string actual, expected;
  bool same;
};

class SameBytesTest : public Table<Comparison> {};

TEST_P(SameBytesTest, PassesOnlyTheSameBytes) {
  const Comparison& c = GetParam();
  EXPECT_EQ(static_cast<bool>(SameBytes("actual", "expected", c.actual, c.expected)), c.same);
}

const Comparison kComparisonRows[] = {
    Comparison{"Same", "prim\n", "prim\n", true},
    Comparison{"BothEmpty", "", "", true},
    Comparison{"Longer", "prim\nprim\n", "prim\n", false},
    Comparison{"Shorter", "pri", "prim\n", false},
    Comparison{"Empty", "", "prim\n", false},
    Comparison{"EmptyExpected", "prim\n", "", false},
    Comparison{"OneByteDiffers", "prin\n", "prim\n", false},
    Comparison{"NulInside", std::string("pr\0m\n", 5), "prim\n", false},
    Comparison{"MoreAfterANul", std::string("prim\n\0junk", 10), "prim\n", false},
    Comparison{"LessAfterANul", "prim\n", std::string("prim\n\0junk", 10), false}};

INSTANTIATE_TEST_SUITE_P(Comparisons, SameBytesTest, testing::ValuesIn(kComparisonRows), ByName());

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

// Excerpt quotes as C++ writes a string, and leaves the middle of a long one out.
struct Quoted : Row {
  std::string text, excerpt;
};

class ExcerptTest : public Table<Quoted> {};

TEST_P(ExcerptTest, QuotesAtMostBothEnds) {
  EXPECT_EQ(Excerpt(GetParam().text), GetParam().excerpt);
}

const std::string k60(60, 'a');

const Quoted kQuotedRows[] = {
    Quoted{"Short", "prim\n", "\"prim\\n\""},
    Quoted{"Empty", "", "\"\""},
    Quoted{"NulInside", std::string("pr\0m", 4), "\"pr\\0m\""},
    Quoted{"AsLongAsShownWhole", k60 + k60, "\"" + k60 + k60 + "\""},
    Quoted{"Longer", k60 + "b" + k60, "\"" + k60 + "\"...\"" + k60 + "\" (121 bytes)"},
    Quoted{"Megabyte", std::string(1 << 20, 'a'),
           "\"" + k60 + "\"...\"" + k60 + "\" (1048576 bytes)"},
};

INSTANTIATE_TEST_SUITE_P(Excerpts, ExcerptTest, testing::ValuesIn(kQuotedRows), ByName());

// CrLf turns every "\n" into "\r\n", one after a "\r" included.
struct Lines : Row {
  std::string text, crlf;
};

class CrLfTest : public Table<Lines> {};

TEST_P(CrLfTest, EndsEachLineInCrLf) { EXPECT_BYTES(CrLf(GetParam().text), GetParam().crlf); }

const Lines kLinesRows[] = {
    Lines{"Lines", "a\nb\n\n", "a\r\nb\r\n\r\n"},
    Lines{"NoLine", "ab", "ab"},
    Lines{"AfterACr", "a\r\n", "a\r\r\n"},
};

INSTANTIATE_TEST_SUITE_P(CrLfs, CrLfTest, testing::ValuesIn(kLinesRows), ByName());

// Bytes hold `before`, `count` times `fill` and `after`, and Copy hands out any stretch of them.
struct Stretch : Row {
  Bytes bytes;
  std::size_t at, n;
  std::string copied;
};

class BytesTest : public Table<Stretch> {};

TEST_P(BytesTest, CopiesTheStretchAsked) {
  const Stretch& s = GetParam();
  EXPECT_EQ(s.bytes.size(), s.bytes.before.size() + s.bytes.count + s.bytes.after.size());
  std::string to(s.n, '-');
  to.resize(s.bytes.Copy(s.at, to.data(), s.n));
  EXPECT_BYTES(to, s.copied);
}

Bytes Filled(const char* before, std::size_t count, const char* after) {
  Bytes b(before);
  b.count = count;
  b.fill = 'x';
  b.after = after;
  return b;
}

const std::size_t kGiB = std::size_t{1} << 30;

const Stretch kStretchRows[] = {
    Stretch{"Whole", Filled("ab", 2, "cd"), 0, 10, "abxxcd"},
    Stretch{"AcrossTheFill", Filled("ab", 2, "cd"), 1, 4, "bxxc"},
    Stretch{"InTheFill", Filled("ab", 3, "cd"), 3, 1, "x"},
    Stretch{"FromTheFillOn", Filled("ab", 2, "cd"), 3, 10, "xcd"},
    Stretch{"NoFill", Filled("ab", 0, "cd"), 1, 2, "bc"},
    Stretch{"TextAlone", "abc", 1, 5, "bc"},
    Stretch{"AtTheEnd", Filled("ab", 2, "cd"), 6, 4, ""},
    Stretch{"NoneAsked", Filled("ab", 2, "cd"), 1, 0, ""},
    Stretch{"GigabytesStart", Gigabyte("<", '7', ">"), 0, 3, "<77"},
    Stretch{"GigabytesEnd", Gigabyte("<", '7', ">"), kGiB - 1, 4, "77>"},
};

INSTANTIATE_TEST_SUITE_P(Stretches, BytesTest, testing::ValuesIn(kStretchRows), ByName());

// What the variables that name a target say, read afresh at each call.
struct Variable : Row {
  const char* variable;
  const char* value;
  bool (*says)();
  bool so;
};

class VariableTest : public Table<Variable> {};

TEST_P(VariableTest, SaysWhatItsVariableSays) {
  ScopedEnv set(GetParam().variable, GetParam().value);
  EXPECT_EQ(GetParam().says(), GetParam().so);
}

const Variable kVariableRows[] = {
    Variable{"OnWindows", "TEST_WINDOWS", "1", OnWindows, true},
    Variable{"NotOnWindows", "TEST_WINDOWS", "", OnWindows, false},
    Variable{"On32Bits", "TEST_BITS", "32", On32Bits, true},
    Variable{"On64Bits", "TEST_BITS", "64", On32Bits, false},
    Variable{"Emulated", "TEST_EMULATED", "1", Emulated, true},
    Variable{"NotEmulated", "TEST_EMULATED", "", Emulated, false},
    // RLIMIT_AS would be the runner's too.
    Variable{"ThroughARunner", "TEST_RUNNER", "qemu-arm", AddressLimitApplies, false},
    Variable{"Directly", "TEST_RUNNER", "", AddressLimitApplies, true},
};

INSTANTIATE_TEST_SUITE_P(Variables, VariableTest, testing::ValuesIn(kVariableRows), ByName());

// A row's case is named after the row and prints as its name, and each failure in it, the
// harness's own included, points at the row's line.
struct Traced : Row {
  int line;
};

class RowTest : public Table<Traced> {};

TEST_P(RowTest, NamesItsCaseAndPointsAtItsLine) {
  const Traced& row = GetParam();
  EXPECT_EQ(std::string(testing::UnitTest::GetInstance()->current_test_info()->name()),
            std::string("NamesItsCaseAndPointsAtItsLine/") + row.name);
  EXPECT_EQ(testing::PrintToString(row), row.name);
  testing::TestPartResultArray failures;
  {
    testing::ScopedFakeTestPartResultReporter catcher(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    Missing();
  }
  ASSERT_EQ(failures.size(), 1);
  std::string message = failures.GetTestPartResult(0).message();
  std::string where = std::string(__FILE__) + ":" + std::to_string(row.line) + ": " + row.name;
  EXPECT_NE(message.find(where), std::string::npos) << message;
}

const Traced kTracedRows[] = {
    Traced{"First", __LINE__},
    Traced{"Second", __LINE__},
};

INSTANTIATE_TEST_SUITE_P(Rows, RowTest, testing::ValuesIn(kTracedRows), ByName());

}  // namespace
