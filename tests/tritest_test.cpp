#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "expected.h"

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

void ExpectReport(const Result& r, const std::string& dialogue, bool even) {
  EXPECT_BYTES(r.out, kMenu + dialogue + (even ? kEven : kNoEven));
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
    Report{"InputEndsAfterAnElement", "b\n3\n5", kCount + ElementPrompts(3), false, true}};

INSTANTIATE_TEST_SUITE_P(Keyboard, SourceTest, testing::ValuesIn(kKeyboardRows), ByName());

struct FileCase : Row {
  std::string content;  // of data.txt
  bool even;
};

class FileTest : public Table<FileCase> {};

TEST_P(FileTest, FillsFromTheFile) {
  Call c;
  c.input = "f\ndata.txt\n";
  c.files = {{"data.txt", GetParam().content}};
  ExpectReport(RunProgram(PROGRAM, c), kFileName, GetParam().even);
}

const FileCase kFormatRows[] = {
    FileCase{"CountedLines", "3\n4\n5\n6\n", true},
    FileCase{"LinesPastTheCountUnread", "3\n3\n5\n7\n8\n", false},
    FileCase{"ShortFileEndingInLineFeedGivesZeros", "3\n7\n9\n", true},
    FileCase{"ShortFileWithoutLineFeedRepeatsLastLine", "3\n7\n9", false},
    FileCase{"OnlyCountLineWithLineFeed", "3\n", true},
    FileCase{"OnlyCountLineWithoutLineFeed", "3", false}, FileCase{"Empty", "", false},
    FileCase{"CarriageReturns", "2\r\n3\r\n5\r\n", false},
    FileCase{"BlanksAndWordsAroundNumbers", "2\n   7 alma\n \t-9xyz\n", false},
    FileCase{"LineStartingWithAWordIsZero", "2\nszo 7\n3\n", true},
    FileCase{"BlankLineIsZero", "2\n3\n\n", true}, FileCase{"PlusSign", "1\n+7\n", false},
    FileCase{"NegativeValues", "3\n-3\n-4\n-5\n", true}, FileCase{"CountZero", "0\n4\n", false},
    FileCase{"CountNegative", "-2\n4\n", false},
    FileCase{"CountNotANumber", "ketto\n4\n4\n", false},
    FileCase{"TooLargeIsTheUpperLimit", "1\n4294967296\n", false},
    FileCase{"TooSmallIsTheLowerLimit", "1\n-99999999999\n", true},
    // The limits reach the report: the upper one odd, the lower one even.
    FileCase{"UpperLimit", "1\n2147483647\n", false},
    FileCase{"LowerLimit", "1\n-2147483648\n", true}};

INSTANTIATE_TEST_SUITE_P(Format, FileTest, testing::ValuesIn(kFormatRows), ByName());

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
    FileCase{"OnlyZero", SequenceFile({0}), true},
    FileCase{"OddOnly", SequenceFile({3, 5, 7}), false},
    FileCase{"OneEvenLast", SequenceFile({3, 5, 8}), true},
    FileCase{"OneEvenFirst", SequenceFile({8, 5, 3}), true},
    FileCase{"NegativeOddOnly", SequenceFile({-1, -3, -5}), false},
    FileCase{"NegativeEven", SequenceFile({-1, -3, -4, -5}), true},
    FileCase{"FortyThrees", SequenceFile(Repeat(3, 40)), false},
    FileCase{"FortyThreesAndATwo", SequenceFile(Repeat(3, 39, {2})), true},
    FileCase{"LargestOnly", SequenceFile(Repeat(INT_MAX, 7)), false},
    FileCase{"LargestThenSmallest", SequenceFile(Repeat(INT_MAX, 7, {INT_MIN})), true}};

INSTANTIATE_TEST_SUITE_P(Checks, FileTest, testing::ValuesIn(kChecksRows), ByName());

}  // namespace

namespace {

struct Ending : Row {
  std::string input;
  std::string out;
  std::string err;
  int status;
};

class EndingTest : public Table<Ending> {};

TEST_P(EndingTest, EndsAsItShould) {
  Result r = RunProgram(PROGRAM, GetParam().input);
  EXPECT_BYTES(r.out, GetParam().out);
  EXPECT_BYTES(r.err, GetParam().err);
  EXPECT_EQ(r.status, GetParam().status);
}

const Ending kMenuRows[] = {Ending{"UpperCaseB", "B", kMenu, "", 1},
                            Ending{"UpperCaseF", "F\ndata.txt\n", kMenu, "", 1},
                            Ending{"UpperCaseR", "R 5\n", kMenu, "", 1},
                            Ending{"OtherLetter", "x\n", kMenu, "", 1},
                            Ending{"Digit", "1\n", kMenu, "", 1},
                            Ending{"ByteAbove127", "\xE1\n", kMenu, "", 1},
                            Ending{"EmptyInput", "", kMenu, "", 1},
                            Ending{"OnlyBlanks", "  \n\n\t \n", kMenu, "", 1}};

INSTANTIATE_TEST_SUITE_P(Menu, EndingTest, testing::ValuesIn(kMenuRows), ByName());

// A name that no file answers ends the run. One that is no regular file but reads like one, a
// character device here, is a sequence file like any other: the null device reads as empty.
const Ending kFileNameRows[] = {
    Ending{"Missing", "f\nnincs.txt\n", kMenu + kFileName, "Hibas fajlnev\n", 3},
    Ending{"InputEndsBeforeTheName", "f\n", kMenu + kFileName, "Hibas fajlnev\n", 3},
    Ending{"Directory", "f .\n", kMenu + kFileName, "Hibas fajlnev\n", 3},
    Ending{"MissingFolder", "f nincs/data.txt\n", kMenu + kFileName, "Hibas fajlnev\n", 3},
    Ending{"CharacterDevice", OnWindows() ? "f NUL\n" : "f /dev/null\n",
           kMenu + kFileName + kNoEven, "", 0}};

INSTANTIATE_TEST_SUITE_P(FileName, EndingTest, testing::ValuesIn(kFileNameRows), ByName());

TEST(Tritest, NameTakenFromTheRestOfTheMenuWord) {
  Call c;
  c.input = "fdata.txt\n";
  c.files = {{"data.txt", "2\n3\n6\n"}};
  ExpectReport(RunProgram(PROGRAM, c), kFileName, true);
}

TEST(Tritest, ErrorComesAfterThePrompt) {
  Call c;
  c.input = "f nincs.txt\n";
  c.stderrToStdout = true;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.out, kMenu + kFileName + "Hibas fajlnev\n");
  EXPECT_EQ(r.status, 3);
}

// Only the parity of the drawn values shows, and three agreeing lines: a thousand draws from
// 0..99 without an even one does not happen. functions_test pins the values themselves.
const Report kRandomRows[] = {Report{"CountZero", "r\n0\n", kCount, false},
                              Report{"CountNotANumber", "r\nsok\n", kCount, false},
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
class VanishedReaderTest : public Table<Ending> {};

TEST_P(VanishedReaderTest, ChangesNoStatus) {
  if (OnWindows()) GTEST_SKIP() << "SIGPIPE is POSIX only";
  Call c;
  c.stdoutClosed = true;
  c.input = GetParam().input;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.err, GetParam().err);
  EXPECT_EQ(r.status, GetParam().status);
}

const Ending kRunsRows[] = {Ending{"Report", "b\n1\n4\n", "", "", 0},
                            Ending{"MissingFile", "f nincs.txt\n", "", "Hibas fajlnev\n", 3}};

INSTANTIATE_TEST_SUITE_P(Runs, VanishedReaderTest, testing::ValuesIn(kRunsRows), ByName());

TEST(Tritest, PromptsAreShownBeforeEachReadAtATerminal) {
  if (OnWindows()) GTEST_SKIP() << "a pseudo-terminal is POSIX only";
  Screen t = RunOnTerminal(PROGRAM, {{CrLf("(f) Fajlbol\n"), "b\n"},
                                     {CrLf(kCount), "2\n"},
                                     {CrLf(ElementPrompts(1)), "3\n"},
                                     {CrLf("kerem a(z) 2. elemet\n"), "4\n"}});
  std::string screen = kMenu + "b\n" + kCount + "2\n" + ElementPrompts(1) + "3\n" +
                       "kerem a(z) 2. elemet\n4\n" + kEven;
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
  if (GetParam().posixOnly && OnWindows()) GTEST_SKIP() << "/dev/stdin is POSIX only";
  Screen p = RunOverPipes(PROGRAM, GetParam().steps);
  EXPECT_BYTES(p.text, GetParam().text);
  EXPECT_EQ(p.status, GetParam().status);
}

const std::string kChoices = "(f) Fajlbol\n";

const Exchange kPipesRows[] = {
    Exchange{"Keyboard",
             {{kChoices, "b\n"}, {kCount, "1\n"}, {ElementPrompts(1), "3\n"}},
             kMenu + kCount + ElementPrompts(1) + kNoEven,
             0},
    Exchange{"Random", {{kChoices, "r\n"}, {kCount, "1000\n"}}, kMenu + kCount + kEven, 0},
    Exchange{"FileThatIsMissing",
             {{kChoices, "f\n"}, {kFileName, "/nincs/ilyen\n"}},
             kMenu + kFileName + "Hibas fajlnev\n",
             3},
    // A pipe named as the sequence file is read like a file: here the program's own standard
    // input, which holds the sequence once the name has been read.
    Exchange{"PipeNamedAsTheFile",
             {{kChoices, "f /dev/stdin\n"}, {kFileName, "2\n3\n4\n"}},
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
  if (!AddressLimitApplies()) GTEST_SKIP() << "the runner needs more address space than the limit";
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  ExpectShortage(GetParam(), 64 << 20);
}

// 536870911 is the most that a 32-bit sequence holds, so there it is memory that runs out.
const Shortage kSourcesRows[] = {
    Shortage{"Keyboard", "b\n2000000000\n", "", kCount},
    Shortage{"KeyboardMostA32BitSequenceHolds", "b\n536870911\n", "", kCount},
    Shortage{"Random", "r\n2000000000\n", "", kCount},
    Shortage{"File", "f data.txt\n", "2000000000\n1\n", kFileName},
    Shortage{"FileMostA32BitSequenceHolds", "f data.txt\n", "536870911\n1\n", kFileName}};

INSTANTIATE_TEST_SUITE_P(Sources, AddressLimitTest, testing::ValuesIn(kSourcesRows), ByName());

class SequenceSizeTest : public Table<Shortage> {};

// On a 32-bit target a sequence holds at most 2^29 - 1 elements: a larger count is a shortage
// whatever memory there is, from every source, up to the largest count there is.
TEST_P(SequenceSizeTest, CountPastWhatASequenceHolds) {
  if (!On32Bits()) GTEST_SKIP() << "a 64-bit sequence holds every count";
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
