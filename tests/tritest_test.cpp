#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <utility>
#include <vector>

#include "expected.h"

namespace {

// A run that reaches the verdicts: what follows the menu, and the sequence's verdict.
struct Report : Row {
  std::string input;
  std::string dialogue;  // stdout between the menu and the verdicts
  bool even;
};

void ExpectReport(const Result& r, const std::string& dialogue, bool even) {
  EXPECT_BYTES(r.out, kMenu + dialogue + (even ? kEven : kNoEven));
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, 0);
}

class KeyboardTest : public Table<Report> {};

TEST_P(KeyboardTest, FillsFromTheKeyboard) {
  ExpectReport(RunProgram(PROGRAM, GetParam().input), GetParam().dialogue, GetParam().even);
}

// Elements are never printed, so each case is chosen for its parity to tell.
const Report kKeyboardRows[] = {
    Report{"WholeRun", "b\n2\n3\n4\n", kCount + ElementPrompts(2), true},
    Report{"ValuesOnOneLine", "b\n2\n3 5\n", kCount + ElementPrompts(2), false},
    Report{"CountOnTheMenuLine", "b 1\n4\n", kCount + ElementPrompts(1), true},
    Report{"BlanksBeforeTheChoice", "\n \t\n  b\n1\n7\n", kCount + ElementPrompts(1), false},
    Report{"OnlyTheChoiceLetterIsTaken", "bf\n", kCount, false},
    Report{"CountZero", "b\n0\n4\n", kCount, false},
    Report{"CountNegative", "b\n-3\n4\n", kCount, false},
    Report{"CountNotANumber", "b\nharom\n", kCount, false},
    Report{"CountMissing", "b\n", kCount, false},
    Report{"BadEntryIsZeroAndSoAreTheRest", "b\n3\n5\nabc\n7\n", kCount + ElementPrompts(3), true},
    Report{"DigitsThenLettersFailTheNextRead", "b\n2\n7abc\n9\n", kCount + ElementPrompts(2), true},
    Report{"TooLargeIsTheLimitRepeated", "b\n3\n3\n99999999999\n4\n", kCount + ElementPrompts(3),
           false},
    Report{"TooSmallIsTheLimit", "b\n1\n-99999999999\n", kCount + ElementPrompts(1), true},
    Report{"UpperLimitAndAfterZeros", "b\n2\n2147483647 002147483647\n", kCount + ElementPrompts(2),
           false},
    Report{"PastUpperLimitRunOn", "b\n1\n21474836470\n", kCount + ElementPrompts(1), false},
    Report{"PastLowerLimitRunOn", "b\n1\n-21474836480\n", kCount + ElementPrompts(1), true},
    Report{"InputEndsBeforeAnElement", "b\n2\n", kCount + ElementPrompts(2), true},
    Report{"InputEndsAfterAnElement", "b\n3\n5", kCount + ElementPrompts(3), false}};

INSTANTIATE_TEST_SUITE_P(Keyboard, KeyboardTest, testing::ValuesIn(kKeyboardRows), ByName());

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

// Only the parity of the drawn values shows, and three agreeing lines.
struct Draw : Row {
  std::string input;
  std::vector<std::string> verdicts;  // the reports that may follow, one of them
};

class RandomTest : public Table<Draw> {};

TEST_P(RandomTest, DrawsTheCount) {
  Result r = RunProgram(PROGRAM, GetParam().input);
  std::vector<std::string> reports;
  for (const auto& v : GetParam().verdicts) reports.push_back(kMenu + kCount + v);
  EXPECT_NE(std::find(reports.begin(), reports.end(), r.out), reports.end()) << Excerpt(r.out);
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, 0);
}

const Draw kRandomRows[] = {Draw{"CountZero", "r\n0\n", {kNoEven}},
                            Draw{"CountNotANumber", "r\nsok\n", {kNoEven}},
                            // A thousand draws from 0..99 without an even one does not happen.
                            Draw{"CountOnTheMenuLine", "r 1000\n", {kEven}},
                            Draw{"FiveEitherWay", "r\n5\n", {kEven, kNoEven}}};

INSTANTIATE_TEST_SUITE_P(Random, RandomTest, testing::ValuesIn(kRandomRows), ByName());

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

TEST(Tritest, PromptsAreShownBeforeEachReadOverPipes) {
  Screen p = RunOverPipes(PROGRAM,
                          {{"(f) Fajlbol\n", "b\n"}, {kCount, "1\n"}, {ElementPrompts(1), "3\n"}});
  EXPECT_BYTES(p.text, kMenu + kCount + ElementPrompts(1) + kNoEven);
  EXPECT_EQ(p.status, 0);
}

// A pipe named as the sequence file is read like a file: here the program's own standard input,
// which holds the sequence once the name has been read.
TEST(Tritest, PipeNamedAsTheFileIsRead) {
  if (OnWindows()) GTEST_SKIP() << "/dev/stdin is POSIX only";
  Screen p = RunOverPipes(PROGRAM, {{"(f) Fajlbol\n", "f /dev/stdin\n"}, {kFileName, "2\n3\n4\n"}});
  EXPECT_BYTES(p.text, kMenu + kFileName + kEven);
  EXPECT_EQ(p.status, 0);
}

TEST(Tritest, ErrorFollowsTheFileNamePromptOverPipes) {
  Screen e = RunOverPipes(PROGRAM, {{"(f) Fajlbol\n", "f\n"}, {kFileName, "/nincs/ilyen\n"}});
  EXPECT_BYTES(e.text, kMenu + kFileName + "Hibas fajlnev\n");
  EXPECT_EQ(e.status, 3);
}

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
