#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "expected.h"
#include "harness.h"

namespace {

// A run that reaches the verdicts: what follows the menu, and the sequence's verdict. The
// keyboard's input stays open after the row's bytes, as a terminal's does, so that the run must
// end without waiting for more, unless it is the end of input that the row is about.
struct Report : Row {
  std::string input;
  std::string dialogue;  // stdout between the menu and the verdicts
  bool even;
  bool inputEnds = false;
};

// What a run that reaches the verdicts writes.
std::string Verdicts(const std::string& dialogue, bool even) {
  return kMenu + dialogue + (even ? kEven : kNoEven);
}

void ExpectReport(const Result& r, const std::string& dialogue, bool even) {
  EXPECT_BYTES(r.out, Verdicts(dialogue, even));
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, 0);
}

class SourceTest : public Table<Report> {};

TEST_P(SourceTest, FillsTheSequence) {
  Call c;
  c.input = GetParam().input;
  c.inputHeldOpen = !GetParam().inputEnds;
  ExpectReport(RunProgram(PROGRAM, c), GetParam().dialogue, GetParam().even);
}

std::string Times(const std::string& s, int n) {
  std::string all;
  for (int i = 0; i < n; ++i) all += s;
  return all;
}

// Elements are never printed, so each row's values are chosen for their parity to tell what the
// row's name says: a value that is read where it should not be, or not read where it should,
// changes the verdict, or makes the run wait for input that never comes.
const Report kKeyboardRows[] = {
    Report{"WholeRun", "b\n2\n3\n4\n", kCount + ElementPrompts(2), true},
    Report{"ValuesOnOneLine", "b\n2\n3 4\n", kCount + ElementPrompts(2), true},
    Report{"CountOnTheMenuLine", "b 1\n4\n", kCount + ElementPrompts(1), true},
    Report{"BlanksBeforeTheChoice", "\n \t\n  b\n1\n7\n", kCount + ElementPrompts(1), false},
    Report{"OnlyTheChoiceLetterIsTaken", "b1\n4\n", kCount + ElementPrompts(1), true},
    Report{"CountZero", "b\n0\n4\n", kCount, false},
    Report{"CountNegative", "b\n-3\n4\n", kCount, false},
    Report{"CountNotANumber", "b\nharom\n", kCount, false},
    Report{"CountMissing", "b\n", kCount, false, true},
    Report{"BadEntryIsZeroAndSoAreTheRest", "b\n3\n5\nabc\n", kCount + ElementPrompts(3), true},
    Report{"DigitsThenLettersFailTheNextRead", "b\n2\n7abc\n9\n", kCount + ElementPrompts(2), true},
    Report{"TooLargeIsTheLimitRepeated", "b\n3\n3\n99999999999\n4\n", kCount + ElementPrompts(3),
           false},
    Report{"TooSmallIsTheLimit", "b\n1\n-99999999999\n", kCount + ElementPrompts(1), true},
    // 2147483647 is in range: the read goes on, and takes the 4.
    Report{"UpperLimitAndAfterZeros", "b\n3\n2147483647 002147483647 4\n",
           kCount + ElementPrompts(3), true},
    // Every digit is taken, the number is held at its limit, and the reads after it fail: a
    // reader that stopped at the limit's digits, or wrapped, would read on (-10 and -1 wrapped).
    Report{"PastUpperLimitRunOn", "b\n3\n21474836470\n", kCount + ElementPrompts(3), false},
    Report{"PastLowerLimitRunOn", "b\n3\n-21474836481\n", kCount + ElementPrompts(3), true},
    Report{"InputEndsBeforeAnElement", "b\n2\n", kCount + ElementPrompts(2), true, true},
    Report{"InputEndsAfterAnElement", "b\n3\n5", kCount + ElementPrompts(3), false, true},
    // A count past a limit is that limit: wrapped at 32 bits, this one would be 1.
    Report{"CountPastTheLowerLimit", "b\n-4294967295\n4\n", kCount, false},
    // Decimal whatever its zeros: 010 read as octal would leave the 2 unread, and 0x3 as hex
    // would read the 4s.
    Report{"CountWithLeadingZeros", "b\n010\n1 1 1 1 1 1 1 1 1 2\n", kCount + ElementPrompts(10),
           true},
    Report{"CountIsDecimalOnly", "b\n0x3\n4 4 4\n", kCount, false},
    // One sign before the digits, on the count and on the values; a second sign, or a blank after
    // the sign, leaves no number: 0, and the reads after it fail.
    Report{"CountWithPlusSign", "b +2 3 5\n", kCount + ElementPrompts(2), false},
    Report{"CountWithTwoSignsIsZero", "b +-2 3 5\n", kCount, false},
    Report{"ValuesWithSigns", "b 3 +3 -5 +7\n", kCount + ElementPrompts(3), false},
    Report{"TwoSignsAreZero", "b 3 3 +-5 7\n", kCount + ElementPrompts(3), true},
    Report{"SignThenBlankIsZero", "b 3 3 - 5 7\n", kCount + ElementPrompts(3), true},
    // Element numbers of one, two and three digits; the last value is the only even one.
    Report{"HundredElements", "b 100\n" + Times("7 ", 99) + "2\n", kCount + ElementPrompts(100),
           true}};

INSTANTIATE_TEST_SUITE_P(Keyboard, SourceTest, testing::ValuesIn(kKeyboardRows), ByName());

// How a run of the file source ends: its verdicts, or the name refused.
enum Outcome { kOddOnly, kSomeEven, kNameRefused };

struct FileCase : Row {
  std::string content;  // of data.txt
  Outcome outcome;
  std::string input = "f\ndata.txt\n";
};

class FileTest : public Table<FileCase> {};

TEST_P(FileTest, FillsFromTheFile) {
  Call c;
  c.input = GetParam().input;
  c.files = {{"data.txt", GetParam().content}};
  Result r = RunProgram(PROGRAM, c);
  if (GetParam().outcome != kNameRefused) {
    ExpectReport(r, kFileName, GetParam().outcome == kSomeEven);
    return;
  }
  EXPECT_BYTES(r.out, kMenu + kFileName);
  EXPECT_BYTES(r.err, kBadName);
  EXPECT_EQ(r.status, 3);
  // On one pipe the message shows where it comes: after the prompt.
  c.stderrToStdout = true;
  r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.out, kMenu + kFileName + kBadName);
  EXPECT_EQ(r.status, 3);
}

const FileCase kFormatRows[] = {
    FileCase{"CountedLines", "3\n4\n5\n6\n", kSomeEven},
    FileCase{"LinesPastTheCountUnread", "3\n3\n5\n7\n8\n", kOddOnly},
    FileCase{"ShortFileEndingInLineFeedGivesZeros", "3\n7\n9\n", kSomeEven},
    FileCase{"ShortFileWithoutLineFeedRepeatsLastLine", "3\n7\n9", kOddOnly},
    FileCase{"OnlyCountLineWithLineFeed", "3\n", kSomeEven},
    FileCase{"OnlyCountLineWithoutLineFeed", "3", kOddOnly}, FileCase{"Empty", "", kOddOnly},
    FileCase{"CarriageReturns", "2\r\n3\r\n5\r\n", kOddOnly},
    FileCase{"BlanksAndWordsAroundNumbers", "2\n   7 alma\n \t-9xyz\n", kOddOnly},
    FileCase{"LineStartingWithAWordIsZero", "2\nszo 7\n3\n", kSomeEven},
    FileCase{"BlankLineIsZero", "2\n3\n\n", kSomeEven},
    // A blank line among the values is a value too: skipped, it would leave 3 and 5.
    FileCase{"BlankLineAmongTheValues", "2\n\n3\n5\n", kSomeEven},
    FileCase{"WhiteSpaceLineAmongTheValues", "2\n \t\n3\n5\n", kSomeEven},
    FileCase{"BlankLineAmongCarriageReturns", "2\r\n\r\n3\r\n5\r\n", kSomeEven},
    FileCase{"PlusSign", "1\n+7\n", kOddOnly},
    // A second sign, or a blank after the sign, leaves no number: 0.
    FileCase{"TwoSignsAreZero", "1\n+-7\n", kSomeEven},
    FileCase{"SignThenBlankIsZero", "1\n- 7\n", kSomeEven},
    FileCase{"NegativeValues", "3\n-3\n-4\n-5\n", kSomeEven},
    FileCase{"CountZero", "0\n4\n", kOddOnly}, FileCase{"CountNegative", "-2\n4\n", kOddOnly},
    FileCase{"CountPastTheLowerLimit", "-4294967295\n4\n", kOddOnly},
    FileCase{"CountNotANumber", "ketto\n4\n4\n", kOddOnly},
    FileCase{"CountWithLeadingZeros", "010\n1\n1\n1\n1\n1\n1\n1\n1\n1\n2\n", kSomeEven},
    FileCase{"CountWithPlusSign", "+1\n4\n", kSomeEven},
    FileCase{"CountWithTwoSignsIsZero", "+-1\n4\n", kOddOnly},
    FileCase{"TooLargeIsTheUpperLimit", "1\n4294967296\n", kOddOnly},
    FileCase{"TooSmallIsTheLowerLimit", "1\n-99999999999\n", kSomeEven},
    // The limits reach the report: the upper one odd, the lower one even.
    FileCase{"UpperLimit", "1\n2147483647\n", kOddOnly},
    FileCase{"LowerLimit", "1\n-2147483648\n", kSomeEven}};

INSTANTIATE_TEST_SUITE_P(Format, FileTest, testing::ValuesIn(kFormatRows), ByName());

// The name is one word: what follows it is never read (the white-space table has the name ended
// by each byte of white space, and text after it). A name that no file answers ends the run. One
// that is no regular file but reads like one, a character device here, is a sequence file like
// any other: the null device reads as empty.
const FileCase kNameRows[] = {
    FileCase{"TakenFromTheRestOfTheMenuWord", "2\n3\n6\n", kSomeEven, "fdata.txt\n"},
    FileCase{"EndedByTheEndOfInput", "2\n3\n6\n", kSomeEven, "f data.txt"},
    FileCase{"Missing", "1\n4\n", kNameRefused, "f\nnincs.txt\n"},
    FileCase{"InputEndsBeforeTheName", "1\n4\n", kNameRefused, "f\n"},
    FileCase{"Directory", "1\n4\n", kNameRefused, "f .\n"},
    FileCase{"MissingFolder", "1\n4\n", kNameRefused, "f nincs/data.txt\n"},
    // The system would take the name up to its NUL byte, and so open data.txt.
    FileCase{"NulByteInTheName", "1\n4\n", kNameRefused, std::string("f data.txt\0x\n", 13)},
    FileCase{"CharacterDevice", "1\n4\n", kOddOnly, OnWindows() ? "f NUL\n" : "f /dev/null\n"}};

INSTANTIATE_TEST_SUITE_P(Name, FileTest, testing::ValuesIn(kNameRows), ByName());

// A name has no length limit of its own: one of some thousands of bytes, through as many nested
// folders as that takes (no name within a path may pass 255 bytes), opens as any short one.
TEST(Tritest, NameOfThousandsOfBytesThroughNestedFolders) {
  WorkFolder root;
  ASSERT_FALSE(root.path().empty());
  // Named from the run's own work folder, a sibling of this one, so that no blank in the tree's
  // path can end the name early.
  std::filesystem::path made = root.path(), name = std::filesystem::path("..") / made.filename();
  for (char c = 'a'; c < 'a' + 12; ++c) {
    made /= std::string(240, c);
    name /= std::string(240, c);
  }
  std::filesystem::create_directories(made);
  std::ofstream(made / "data.txt") << "2\n3\n6\n";
  name /= "data.txt";
  ASSERT_GT(name.string().size(), 2900u);
  Result r = RunProgram(PROGRAM, "f " + name.generic_string() + "\n");
  ExpectReport(r, kFileName, true);
}

// A well-formed sequence file holding `values`.
std::string SequenceFile(const std::vector<int>& values) {
  std::string s = std::to_string(values.size()) + "\n";
  for (int v : values) s += std::to_string(v) + "\n";
  return s;
}

std::vector<int> Repeat(int value, int times, std::vector<int> tail = {}) {
  std::vector<int> v(times, value);
  v.insert(v.end(), tail.begin(), tail.end());
  return v;
}

// The full output holds every check's own line: any one check that disagrees fails the case.
const FileCase kChecksRows[] = {
    FileCase{"OnlyZero", SequenceFile({0}), kSomeEven},
    FileCase{"OddOnly", SequenceFile({3, 5, 7}), kOddOnly},
    FileCase{"OneEvenLast", SequenceFile({3, 5, 8}), kSomeEven},
    FileCase{"OneEvenFirst", SequenceFile({8, 5, 3}), kSomeEven},
    FileCase{"NegativeOddOnly", SequenceFile({-1, -3, -5}), kOddOnly},
    FileCase{"NegativeEven", SequenceFile({-1, -3, -4, -5}), kSomeEven},
    FileCase{"FortyThrees", SequenceFile(Repeat(3, 40)), kOddOnly},
    FileCase{"FortyThreesAndATwo", SequenceFile(Repeat(3, 39, {2})), kSomeEven},
    FileCase{"LargestOnly", SequenceFile(Repeat(INT_MAX, 7)), kOddOnly},
    FileCase{"LargestThenSmallest", SequenceFile(Repeat(INT_MAX, 7, {INT_MIN})), kSomeEven}};

INSTANTIATE_TEST_SUITE_P(Checks, FileTest, testing::ValuesIn(kChecksRows), ByName());

}  // namespace

namespace {

struct Ending : Row {
  std::string input;
  std::string out;
  std::string err;
  int status;
  std::string file = "";  // data.txt
};

class EndingTest : public Table<Ending> {};

TEST_P(EndingTest, EndsAsItShould) {
  Call c;
  c.input = GetParam().input;
  c.files = {{"data.txt", GetParam().file}};
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.out, GetParam().out);
  EXPECT_BYTES(r.err, GetParam().err);
  EXPECT_EQ(r.status, GetParam().status);
}

const Ending kMenuRows[] = {
    Ending{"UpperCaseB", "B", kMenu, "", 1}, Ending{"UpperCaseF", "F\ndata.txt\n", kMenu, "", 1},
    Ending{"UpperCaseR", "R 5\n", kMenu, "", 1}, Ending{"OtherLetter", "x\n", kMenu, "", 1},
    Ending{"Digit", "1\n", kMenu, "", 1}, Ending{"ByteAbove127", "\xE1\n", kMenu, "", 1},
    // b, r and f with the high bit set: the whole byte chooses.
    Ending{"HighBitB", "\xE2 1\n4\n", kMenu, "", 1}, Ending{"HighBitR", "\xF2 5\n", kMenu, "", 1},
    Ending{"HighBitF", "\xE6 data.txt\n", kMenu, "", 1}, Ending{"EmptyInput", "", kMenu, "", 1},
    Ending{"OnlyBlanks", "  \n\n\t \n", kMenu, "", 1}};

INSTANTIATE_TEST_SUITE_P(Menu, EndingTest, testing::ValuesIn(kMenuRows), ByName());

// How a run ends.
struct Ends {
  std::string out;
  std::string err;
  int status;
};

Ends Reported(const std::string& dialogue, bool even) { return {Verdicts(dialogue, even), "", 0}; }

// Where a read skips white space: '~' stands for the byte, in the input or in data.txt. How the run
// ends when the byte is white space, and when it is not, and so is what the read meets first.
struct Place {
  const char* name;
  std::string input;
  std::string file;
  Ends skipped;
  Ends taken;
};

const Ends kNoChoice{kMenu, "", 1};
const Ends kNoFile{kMenu + kFileName, kBadName, 3};

const Place kPlaces[] = {
    {"BeforeTheLetter", "~b 1 3\n", "", Reported(kCount + ElementPrompts(1), false), kNoChoice},
    {"BeforeTheCount", "b~2 3 5\n", "", Reported(kCount + ElementPrompts(2), false),
     Reported(kCount, false)},
    {"BeforeEachValue", "b 2~3~5\n", "", Reported(kCount + ElementPrompts(2), false),
     Reported(kCount + ElementPrompts(2), true)},
    {"BeforeTheRandomCount", "r~1000\n", "", Reported(kCount, true), Reported(kCount, false)},
    {"BeforeTheName", "f~data.txt\n", "1\n4\n", Reported(kFileName, true), kNoFile},
    {"AfterTheName", "fdata.txt~nincs.txt\n", "1\n4\n", Reported(kFileName, true), kNoFile},
    {"BeforeTheCountLine", "f data.txt\n", "~1\n4\n", Reported(kFileName, true),
     Reported(kFileName, false)},
    {"BeforeEachValueLine", "f data.txt\n", "2\n~3\n~5\n", Reported(kFileName, false),
     Reported(kFileName, true)}};

std::vector<Ending> WhiteSpaceRows() {
  std::vector<Ending> rows;
  for (const Place& p : kPlaces) {
    for (const SpaceByte& b : kSpaceBytes) {
      // A line feed in a file ends its line: the blank lines of the file's rows are its rows.
      if (b.byte == '\n' && p.file.find('~') != std::string::npos) continue;
      const Ends& o = b.white ? p.skipped : p.taken;
      rows.push_back(Ending{Named(std::string(p.name) + "_" + b.name), Put(p.input, b.byte), o.out,
                            o.err, o.status, Put(p.file, b.byte)});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(WhiteSpace, EndingTest, testing::ValuesIn(WhiteSpaceRows()), ByName());

// Only the parity of the drawn values shows, and three agreeing lines: a thousand draws from
// 0..99 without an even one does not happen. functions_test pins the values themselves. A count
// past a limit is that limit: wrapped at 32 bits, -4294966296 would draw 1000 values.
const Report kRandomRows[] = {Report{"CountZero", "r\n0\n", kCount, false},
                              Report{"CountNegative", "r\n-1000\n", kCount, false},
                              Report{"CountPastTheLowerLimit", "r\n-4294966296\n", kCount, false},
                              Report{"CountNotANumber", "r\nsok\n", kCount, false},
                              Report{"CountWithPlusSign", "r +1000\n", kCount, true},
                              Report{"CountWithTwoSignsIsZero", "r +-1000\n", kCount, false},
                              Report{"CountOnTheMenuLine", "r 1000\n", kCount, true},
                              Report{"CountOnItsOwnLine", "r\n1000\n", kCount, true}};

INSTANTIATE_TEST_SUITE_P(Random, SourceTest, testing::ValuesIn(kRandomRows), ByName());

TEST(Tritest, IgnoresArguments) {
  Call c;
  c.args = {"f", "--help"};
  c.input = "b\n1\n4\n";
  ExpectReport(RunProgram(PROGRAM, c), kCount + ElementPrompts(1), true);
}

// stdout's reader is gone before the program starts: its first write meets EPIPE.
struct Vanished : Row {
  std::string input;
  std::string err;
  int status;
};

class VanishedReaderTest : public Table<Vanished> {};

TEST_P(VanishedReaderTest, ChangesNoStatus) {
  if (OnWindows()) GTEST_SKIP() << "needs a POSIX target: SIGPIPE is POSIX only";
  Call c;
  c.stdoutClosed = true;
  c.input = GetParam().input;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.err, GetParam().err);
  EXPECT_EQ(r.status, GetParam().status);
}

const Vanished kRunsRows[] = {Vanished{"Report", "b\n1\n4\n", "", 0},
                              Vanished{"MissingFile", "f nincs.txt\n", kBadName, 3}};

INSTANTIATE_TEST_SUITE_P(Runs, VanishedReaderTest, testing::ValuesIn(kRunsRows), ByName());

TEST(Tritest, PromptsAreShownBeforeEachReadAtATerminal) {
  if (OnWindows()) GTEST_SKIP() << "needs a POSIX target: a pseudo-terminal is POSIX only";
  Screen t = RunOnTerminal(PROGRAM, {{CrLf(kLastChoice), "b\n"},
                                     {CrLf(kCount), "2\n"},
                                     {CrLf(ElementPrompts(1)), "3\n"},
                                     {CrLf(ElementPrompt(2)), "4\n"}});
  std::string screen =
      kMenu + "b\n" + kCount + "2\n" + ElementPrompts(1) + "3\n" + ElementPrompt(2) + "4\n" + kEven;
  EXPECT_BYTES(t.text, CrLf(screen));
  EXPECT_EQ(t.status, 0);
}

// The dialogue over pipes, as with a program driving it: each prompt must show, flushed,
// before the program waits for its answer.
struct Exchange : Row {
  std::vector<Step> steps;
  std::string text;  // stdout and stderr together
  int status;
  bool posixOnly = false;
};

class PipesTest : public Table<Exchange> {};

TEST_P(PipesTest, PromptsAreShownBeforeEachRead) {
  if (GetParam().posixOnly && OnWindows()) {
    GTEST_SKIP() << "needs a POSIX target: /dev/stdin is POSIX only";
  }
  Screen p = RunOverPipes(PROGRAM, GetParam().steps);
  EXPECT_BYTES(p.text, GetParam().text);
  EXPECT_EQ(p.status, GetParam().status);
}

const Exchange kPipesRows[] = {
    Exchange{"Keyboard",
             {{kLastChoice, "b\n"}, {kCount, "1\n"}, {ElementPrompts(1), "3\n"}},
             kMenu + kCount + ElementPrompts(1) + kNoEven,
             0},
    Exchange{"Random", {{kLastChoice, "r\n"}, {kCount, "1000\n"}}, kMenu + kCount + kEven, 0},
    Exchange{"FileThatIsMissing",
             {{kLastChoice, "f\n"}, {kFileName, "/nincs/ilyen\n"}},
             kMenu + kFileName + kBadName,
             3},
    // A pipe named as the sequence file is read like a file: here the program's own standard
    // input, which holds the sequence once the name has been read.
    Exchange{"PipeNamedAsTheFile",
             {{kLastChoice, "f /dev/stdin\n"}, {kFileName, "2\n3\n4\n"}},
             kMenu + kFileName + kEven,
             0,
             true}};

INSTANTIATE_TEST_SUITE_P(Dialogues, PipesTest, testing::ValuesIn(kPipesRows), ByName());

// A count that can't be had ends the run with the memory message, after the count's prompt and
// before any element's: every source makes room for its whole count first.
struct Shortage : Row {
  std::string input;
  std::string file;  // data.txt
  std::string prompt;
};

void ExpectShortage(Call call, const std::string& prompt) {
  call.stderrToStdout = true;
  Result r = RunProgram(PROGRAM, call);
  EXPECT_BYTES(r.out, kMenu + prompt + kShortage);
  EXPECT_EQ(r.status, 4);
}

void ExpectShortage(const Shortage& c, long long addressLimit) {
  Call call;
  call.input = c.input;
  call.files = {{"data.txt", c.file}};
  call.addressLimit = addressLimit;
  ExpectShortage(call, c.prompt);
}

class AddressLimitTest : public Table<Shortage> {};

TEST_P(AddressLimitTest, CountTooLargeForMemory) {
  if (!AddressLimitApplies()) {
    GTEST_SKIP()
        << "needs a target without a runner: qemu and Wine need more address space than the limit";
  }
  if (kAddressSanitizer) {
    GTEST_SKIP()
        << "needs a build without AddressSanitizer: it needs more address space than the limit";
  }
  ExpectShortage(GetParam(), 64 << 20);
}

// 536870911 is the most that a 32-bit sequence holds, so there it is memory that runs out.
const Shortage kSourcesRows[] = {
    Shortage{"Keyboard", "b\n2000000000\n", "", kCount},
    Shortage{"KeyboardMostA32BitSequenceHolds", "b\n536870911\n", "", kCount},
    // Past the range a count is its limit; wrapped at 32 bits, these would be 1 and 1000.
    Shortage{"KeyboardPastTheRange", "b 4294967297\n", "", kCount},
    Shortage{"Random", "r\n2000000000\n", "", kCount},
    Shortage{"RandomPastTheRange", "r 4294968296\n", "", kCount},
    Shortage{"File", "f data.txt\n", "2000000000\n1\n", kFileName},
    Shortage{"FileMostA32BitSequenceHolds", "f data.txt\n", "536870911\n1\n", kFileName},
    Shortage{"FilePastTheRange", "f data.txt\n", "4294967297\n4\n", kFileName}};

INSTANTIATE_TEST_SUITE_P(Sources, AddressLimitTest, testing::ValuesIn(kSourcesRows), ByName());

class SequenceSizeTest : public Table<Shortage> {};

// On a 32-bit target a sequence holds at most 2^29 - 1 elements: a larger count is a shortage
// whatever memory there is, from every source, up to the largest count there is.
TEST_P(SequenceSizeTest, CountPastWhatASequenceHolds) {
  if (!On32Bits()) GTEST_SKIP() << "needs a 32-bit target: a 64-bit sequence holds every count";
  ExpectShortage(GetParam(), 0);
}

const Shortage kOn32BitsRows[] = {
    Shortage{"KeyboardJustPast", "b\n536870912\n", "", kCount},
    Shortage{"Keyboard", "b\n600000000\n", "", kCount},
    Shortage{"KeyboardLargest", "b\n2147483647\n", "", kCount},
    Shortage{"KeyboardPastTheRange", "b 99999999999\n", "", kCount},
    Shortage{"RandomJustPast", "r\n536870912\n", "", kCount},
    Shortage{"RandomLargest", "r\n2147483647\n", "", kCount},
    Shortage{"FileJustPast", "f data.txt\n", "536870912\n1\n", kFileName},
    Shortage{"FileLargest", "f data.txt\n", "2147483647\n", kFileName},
    Shortage{"FilePastTheRange", "f data.txt\n", "99999999999\n", kFileName}};

INSTANTIATE_TEST_SUITE_P(On32Bits, SequenceSizeTest, testing::ValuesIn(kOn32BitsRows), ByName());

}  // namespace
