// Runs a program the way a user meets it and hands back every byte it wrote. Whatever keeps a
// run from happening as asked (a system call that fails, a run past its time limit, a prompt
// that never shows) fails the running case with a message that says so.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

// Whether AddressSanitizer is in this build. GCC says so by a macro, clang only through
// __has_feature, which GCC 12 lacks and so must not see in an #if it evaluates.
#if defined(__SANITIZE_ADDRESS__)
#define HARNESS_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HARNESS_ASAN 1
#endif
#endif
#ifdef HARNESS_ASAN
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif

// The same cases run against another target's programs when TEST_BUILD names that target's
// build folder: PROGRAM's folder and name are looked up there, and the program is started
// through TEST_RUNNER when that is set (its words split at blanks: qemu, Wine). TEST_WINDOWS
// says that the programs are .exe files whose text mode writes "\r\n": what they write comes
// back with each "\r\n" turned into "\n" again and a bare "\n", which that text mode never
// writes, shown as "<LF without CR>", so one table of expectations serves every target.
// TEST_BITS=32 says that the target's sizes are 32 bits wide. TEST_EMULATED says that qemu
// runs the target's instructions, some ten times slower. TEST_TIMEOUT gives each run's limit
// in seconds, 60 by default: a slow target's leg needs more.
bool OnWindows();
bool On32Bits();
bool Emulated();

// The programs under test are this suite's own build, so a case may call into their code.
bool OnThisBuild();

// RLIMIT_AS reaches the program only when it runs directly: qemu and Wine need more address
// space for themselves than any limit that the cases set.
bool AddressLimitApplies();

// Every "\n" as "\r\n", the way a text mode or a terminal writes it.
std::string CrLf(const std::string& s);

struct Call {
  std::string input;                                       // bytes on standard input
  std::vector<std::string> args;                           // after argv[0]
  std::vector<std::pair<std::string, std::string>> files;  // name, content in the work folder
  bool stdinClosed = false;                                // fd 0 closed instead of a pipe
  bool stdoutClosed = false;    // stdout is a pipe whose reader is gone before the program starts
  bool stderrToStdout = false;  // both on one pipe, so their order shows
  long long addressLimit = 0;   // RLIMIT_AS in bytes, 0 for none
};

struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, 128 + signal number when killed, -1 when it never ran
};

// Stdin is written while stdout and stderr are drained, so no pipe can fill up and stall.
Result RunProgram(const std::string& exe, const Call& call = {});
Result RunProgram(const std::string& exe, const std::string& input);

// One exchange at a terminal: wait until `expect` is on screen, then type `send`.
struct Step {
  std::string expect;
  std::string send;
};

struct Screen {
  std::string text;  // everything shown, stdout and stderr together
  int status = -1;
};

// Runs under a fresh pseudo-terminal with its default settings (echo, "\n" shown as "\r\n").
Screen RunOnTerminal(const std::string& exe, const std::vector<Step>& steps);

// The same dialogue over pipes, as with a program driving it: nothing arrives unless flushed.
Screen RunOverPipes(const std::string& exe, const std::vector<Step>& steps);

// `before`, then 2^30 times `digit`, then `after`, made in place: the test process holds the
// gigabyte once, and a Call takes it without a copy when moved in.
std::string Gigabyte(const std::string& before, char digit, const std::string& after);

// Names each case of a parameterised test after its `name` field.
struct ByName {
  template <typename Case>
  std::string operator()(const testing::TestParamInfo<Case>& info) const {
    return info.param.name;
  }
};
