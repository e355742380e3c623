#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "harness.h"

namespace {

const std::string kMenu =
    "V\xE1lassz :\n"
    "(b) billenytuzet\n"
    "(r) random generalt\n"
    "(f) Fajlbol\n";
const std::string kCount = "Hany elem lesz?\n";
const std::string kFileName = "kerem a fajl nevet\n";
const std::string kEven =
    "volt paros f1() szerint\n"
    "volt paros f2() szerint\n"
    "volt paros f3() szerint\n";
const std::string kNoEven =
    "nem volt paros f1() szerint\n"
    "nem volt paros f2() szerint\n"
    "nem volt paros f3() szerint\n";

std::string ElementPrompts(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "kerem a(z) " + std::to_string(i) + ". elemet\n";
  return s;
}

Result Answer(const std::string& input) {
  Call c;
  c.input = input;
  return RunProgram(PROGRAM, c);
}

// A run that reaches the verdicts: what follows the menu, and the sequence's verdict.
struct Report {
  const char* name;
  std::string input;
  std::string dialogue;  // stdout between the menu and the verdicts
  bool even;
};

void ExpectReport(const Result& r, const Report& c) {
  EXPECT_EQ(r.out, kMenu + c.dialogue + (c.even ? kEven : kNoEven));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

auto ByName = [](const auto& info) { return std::string(info.param.name); };

class KeyboardTest : public testing::TestWithParam<Report> {};

TEST_P(KeyboardTest, FillsFromTheKeyboard) { ExpectReport(Answer(GetParam().input), GetParam()); }

// Elements are never printed, so each case is chosen for its parity to tell.
INSTANTIATE_TEST_SUITE_P(
    Keyboard, KeyboardTest,
    testing::Values(
        Report{"WholeRun", "b\n2\n3\n4\n", kCount + ElementPrompts(2), true},
        Report{"ValuesOnOneLine", "b\n2\n3 5\n", kCount + ElementPrompts(2), false},
        Report{"CountOnTheMenuLine", "b 1\n4\n", kCount + ElementPrompts(1), true},
        Report{"BlanksBeforeTheChoice", "\n \t\n  b\n1\n7\n", kCount + ElementPrompts(1), false},
        Report{"CountZero", "b\n0\n4\n", kCount, false},
        Report{"CountNegative", "b\n-3\n4\n", kCount, false},
        Report{"CountNotANumber", "b\nharom\n", kCount, false},
        Report{"CountMissing", "b\n", kCount, false},
        Report{"BadEntryIsZeroAndSoAreTheRest", "b\n3\n5\nabc\n7\n", kCount + ElementPrompts(3),
               true},
        Report{"DigitsThenLettersFailTheNextRead", "b\n2\n7abc\n9\n", kCount + ElementPrompts(2),
               true},
        Report{"TooLargeIsTheLimitRepeated", "b\n3\n3\n99999999999\n4\n",
               kCount + ElementPrompts(3), false},
        Report{"TooSmallIsTheLimit", "b\n1\n-99999999999\n", kCount + ElementPrompts(1), true},
        Report{"InputEndsBeforeAnElement", "b\n2\n", kCount + ElementPrompts(2), true},
        Report{"InputEndsAfterAnElement", "b\n3\n5", kCount + ElementPrompts(3), false}),
    ByName);

struct FileCase {
  const char* name;
  std::string content;  // of data.txt
  bool even;
};

class FileTest : public testing::TestWithParam<FileCase> {};

TEST_P(FileTest, FillsFromTheFile) {
  Call c;
  c.input = "f\ndata.txt\n";
  c.files = {{"data.txt", GetParam().content}};
  ExpectReport(RunProgram(PROGRAM, c), Report{"", "", kFileName, GetParam().even});
}

INSTANTIATE_TEST_SUITE_P(
    Format, FileTest,
    testing::Values(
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
        FileCase{"TooSmallIsTheLowerLimit", "1\n-99999999999\n", true}),
    ByName);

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
INSTANTIATE_TEST_SUITE_P(
    Checks, FileTest,
    testing::Values(FileCase{"OnlyZero", SequenceFile({0}), true},
                    FileCase{"OddOnly", SequenceFile({3, 5, 7}), false},
                    FileCase{"OneEvenLast", SequenceFile({3, 5, 8}), true},
                    FileCase{"OneEvenFirst", SequenceFile({8, 5, 3}), true},
                    FileCase{"NegativeOddOnly", SequenceFile({-1, -3, -5}), false},
                    FileCase{"NegativeEven", SequenceFile({-1, -3, -4, -5}), true},
                    FileCase{"FortyThrees", SequenceFile(Repeat(3, 40)), false},
                    FileCase{"FortyThreesAndATwo", SequenceFile(Repeat(3, 39, {2})), true},
                    FileCase{"LargestOnly", SequenceFile(Repeat(INT_MAX, 7)), false},
                    FileCase{"LargestThenSmallest", SequenceFile(Repeat(INT_MAX, 7, {INT_MIN})),
                             true}),
    ByName);

}  // namespace
