// Runs a program the way a user meets it and hands back every byte that it wrote. The design:
// - A run's program is started by its guard (guard.h), the test process's child and the program's
//   parent, which ignores every signal that it can. The program leads a session of its own, and so
//   a process group that it cannot leave, which the guard kills with the program as the run ends,
//   or once the test process is gone, however it ended; then it reaps the program, and the test
//   reaps the guard. Nothing else is ever signalled; only a process that leaves the group outlives
//   the run.
// - The program gets standard input, output and error and no other descriptor, every signal at
//   its default and none blocked, and the test's environment. The test's own signals stay as they
//   are but SIGPIPE, which it ignores: a signal that ends the test ends the run with it.
// - One loop per run polls the program's streams, its input and its guard, until the program and
//   its output have ended, a fault, or the run's limit, TEST_TIMEOUT seconds (which ctest sets for
//   each case; 60 unless set). A call that a signal interrupts is retried, in one place.
// - Whatever keeps a run from happening as asked fails the case once, in a short message that
//   names what the run waited for, or the harness's own step that failed and its errno.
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
// runs the target's instructions, some ten times slower.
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

// A run of a program over pipes, in a work folder of its own that holds `files`. Its input is
// written while its output is read, so that no pipe can fill up and stall, and it ends once
// written, also when the program has closed its output first, unless `inputHeldOpen`.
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

// What a run keeps of each stream is up to 1 MiB, to the byte: a byte more fails the run at once.
struct Result {
  std::string out;
  std::string err;
  int status = -1;  // exit status, 128 + signal number when killed, -1 when it never ran
};

Result RunProgram(const std::string& exe, const Call& call = {});
Result RunProgram(const std::string& exe, const std::string& input);

// The processor time that the test's ended children have used, runs included: what a run costs,
// which a busy machine stretches far less than its wall time.
std::chrono::microseconds ChildrenTime();

// A folder of the case's own under TEST_WORK (the build tree's tests/work unless set), made with
// the folders above it and removed with all it holds as it goes; where it cannot be made, the
// case fails in one line that says so, and path() is empty. Each run's work folder is one. It is
// locked (flock) for as long as it is in use, by the test process alone, which no process that
// it starts inherits; the next folder made beside it removes each folder of the harness's there
// whose lock no process holds, left by a test that is gone.
class WorkFolder {
 public:
  WorkFolder();
  ~WorkFolder();
  WorkFolder(const WorkFolder&) = delete;
  WorkFolder& operator=(const WorkFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  int lock_ = -1;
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

// A dialogue in the test's own folder, under a fresh pseudo-terminal with its default settings
// (echo, "\n" shown as "\r\n"), whose input never ends.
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
