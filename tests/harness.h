// Runs a program the way a user meets it and hands back every byte it wrote. What it promises:
// - Whatever keeps a run from happening as asked (a system call that fails, in the test or in the
//   child before the program starts, a terminal that cannot be set up among them; a run past its
//   time limit; a prompt that never shows; more output than a case keeps) fails the running case
//   once, with a short message that says so, and never blames the program for the harness's own
//   failure. An interrupt of the test fails nothing.
// - A case keeps up to 1 MiB of each stream, to the byte: a byte more fails the run at once.
// - Each run gets its limit (TEST_TIMEOUT), no less and not much more.
// - The program starts with SIGPIPE and SIGCHLD at their defaults, in a process group of its
//   own, which is killed as each run ends, whatever the end, and so is the program itself should
//   it have left the group: nothing that the program started lives on, but a process that left
//   the group. Nothing else is ever signalled.
// - The program's input ends once its bytes are written, also when it has closed its output
//   first, and so before the program is reaped, unless a Call holds it open; in a dialogue over
//   pipes, once its last step is sent. While the program can read on, the run writes on, up to
//   its limit.
// - SIGINT and SIGTERM to the test process, whichever thread takes them, end the run within a
//   second, and then the test.
// - Nothing of a run outlives the test process, however that ends: a process of the run's group
//   kills the group once the test process is gone (a SIGKILL from ctest's timeout included),
//   and on Linux the program dies with it, in its group or not. Only another process that left
//   the group escapes.
// - No descriptor and no work folder is left once a run is over. Folders are made under
//   TEST_WORK, the build tree's tests/work unless set, and nowhere else (TMPDIR may name no
//   folder at all): each beside its lock, FOLDER.lock, which the test process holds while the
//   folder is in use. The next folder made there removes what a test that is gone left, however
//   it ended, and never what a live one uses.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <ostream>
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
// in seconds (ctest sets it for each case, from the case's own limit; 60 without it).
bool OnWindows();
bool On32Bits();
bool Emulated();

// RLIMIT_AS reaches the program only when it runs directly: qemu and Wine need more address
// space for themselves than any limit that the cases set.
bool AddressLimitApplies();

// Every "\n" as "\r\n", the way a text mode or a terminal writes it.
std::string CrLf(const std::string& s);

// `s` quoted as C++ would write it, its middle left out when it is long.
std::string Excerpt(const std::string& s);

// EXPECT_EQ for a program's bytes, for EXPECT_BYTES: where they differ, the failure shows the
// first byte that differs and a short excerpt of each side around it, however long they are.
testing::AssertionResult SameBytes(const char* actualExpression, const char* expectedExpression,
                                   const std::string& actual, const std::string& expected);
#define EXPECT_BYTES(actual, expected) EXPECT_PRED_FORMAT2(SameBytes, actual, expected)

// Bytes for standard input or a file: `before`, then `count` times `fill`, then `after`. They
// are made as they are written, so a gigabyte of them never sits in the test process.
struct Bytes {
  Bytes(std::string text = "") : before(std::move(text)) {}
  Bytes(const char* text) : before(text) {}
  std::size_t size() const { return before.size() + count + after.size(); }
  // Copies up to `n` of the bytes from offset `at` on into `to`, and says how many.
  std::size_t Copy(std::size_t at, char* to, std::size_t n) const;

  std::string before;
  std::size_t count = 0;
  char fill = 0;
  std::string after;
};

// `before`, then 2^30 times `digit`, then `after`.
Bytes Gigabyte(const std::string& before, char digit, const std::string& after);

struct Call {
  Bytes input;                                       // on standard input
  std::vector<std::string> args;                     // after argv[0]
  std::vector<std::pair<std::string, Bytes>> files;  // name, content in the work folder
  bool stdinClosed = false;                          // fd 0 closed instead of a pipe
  bool inputHeldOpen = false;   // the input's pipe stays open after `input`, as a terminal's does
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

// The processor time that the test's ended children have used, runs included: what a run costs,
// which a busy machine stretches far less than its wall time.
std::chrono::microseconds ChildrenTime();

// A folder of the case's own under TEST_WORK, made with the folders above it and removed with
// all it holds as it goes; where it cannot be made, the case fails in one line that says so, and
// path() is empty. Each run's work folder is one.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::string lock_;
  int lockFd_ = -1;
};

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

// The same dialogue over pipes, as with a program driving it: nothing arrives unless flushed,
// and once the last step is sent, the program's input ends.
Screen RunOverPipes(const std::string& exe, const std::vector<Step>& steps);

// A row of a table of cases. Its name names the case (letters, digits and underscores only),
// and the file and line where the row stands are taken where it is written: which is why a
// table's rows stand in a named array outside INSTANTIATE_TEST_SUITE_P, inside which the
// compiler gives every row the macro's line.
struct Row {
  Row(const char* name, const char* file = __builtin_FILE(), int line = __builtin_LINE())
      : name(name), sourceFile(file), sourceLine(line) {}
  const char* name;
  const char* sourceFile;
  int sourceLine;
};

// A failing case prints its row as the row's name.
std::ostream& operator<<(std::ostream& os, const Row& row);

// The cases of a table of rows of type R, each named after its row. Every failure in a case,
// the harness's own included, points at the row's line.
template <typename R>
class Table : public testing::TestWithParam<R> {
 private:
  testing::ScopedTrace where_{this->GetParam().sourceFile, this->GetParam().sourceLine,
                              this->GetParam().name};
};

struct ByName {
  template <typename R>
  std::string operator()(const testing::TestParamInfo<R>& info) const {
    return info.param.name;
  }
};
