#include <gtest/gtest.h>

#include <string>

#include "harness.h"

namespace {

const std::string kPrompt = "kerem a szamot:";

std::string Prompts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kPrompt;
  return s;
}

struct Dialogue : Row {
  std::string input;
  int prompts;          // how many words were read
  std::string verdict;  // the last line, "" when input ran out first
  int status;
};

class TrialdivTest : public Table<Dialogue> {};

TEST_P(TrialdivTest, PromptsPerWordThenVerdict) {
  const Dialogue& d = GetParam();
  Result r = RunProgram(PROGRAM, d.input);
  EXPECT_BYTES(r.out, Prompts(d.prompts) + d.verdict + "\n");
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, d.status);
}

// Which words are taken as a number and which earn another prompt.
const Dialogue kAcceptanceRows[] = {
    Dialogue{"ZeroAlone", "0\n", 1, "nem prim", 0},
    Dialogue{"ZeroLookalikesRefused", "00\n-0\n+0\n0abc\n0.5\nabc\n-\n+\n7\n", 9, "prim", 0},
    Dialogue{"DigitsThenLetters", "13abc\n", 1, "prim", 0},
    Dialogue{"DecimalFraction", "9.5\n", 1, "nem prim", 0},
    Dialogue{"PlusSign", "+13\n", 1, "prim", 0}, Dialogue{"LeadingZeros", "007\n", 1, "prim", 0},
    Dialogue{"Negative", "-7\n", 1, "nem prim", 0},
    Dialogue{"LongRunOfNinesRefused", std::string(5000, '9') + "\n-3\n", 2, "nem prim", 0},
    Dialogue{"SmallestValue", "-2147483648\n", 1, "nem prim", 0},
    // Past a limit whatever the length, the leading zeros or what follows the digits.
    Dialogue{"PastTheUpperLimitRefused",
             "2147483648\n+2147483648\n21474836470\n2147483647" + std::string(40, '0') +
                 "\n21474836489\n002147483648\n2147483648abc\n2147483650.5\n7\n",
             9, "prim", 0},
    Dialogue{"PastTheLowerLimitRefused",
             "-2147483649\n-21474836480\n-21474836489\n-2147483648" + std::string(40, '0') +
                 "\n-0002147483649\n-2147483649abc\n-21474836480.5\n-214748364844973648\n7\n",
             9, "prim", 0},
    Dialogue{"LowerLimitAfterZeros", "-0002147483648\n", 1, "nem prim", 0},
    Dialogue{"LowerLimitThenLetters", "-2147483648abc\n", 1, "nem prim", 0},
    Dialogue{"LowerLimitThenPoint", "-2147483648.5\n", 1, "nem prim", 0}};

INSTANTIATE_TEST_SUITE_P(Acceptance, TrialdivTest, testing::ValuesIn(kAcceptanceRows), ByName());

// How words and lines turn into prompts.
const Dialogue kReadingRows[] = {
    Dialogue{"WordThenNextLine", "abc\n7\n", 2, "prim", 0},
    Dialogue{"SeveralWordsOnALine", "abc 7 x y\n8\n", 2, "prim", 0},
    Dialogue{"BlanksAndEmptyLinesSkipped", "\n\n   \t\r\n  abc\n\n \v\f 4\n", 2, "nem prim", 0},
    Dialogue{"NoFinalLineFeed", "7", 1, "prim", 0},
    Dialogue{"CarriageReturnEndsTheWord", "0\r\n", 1, "nem prim", 0},
    Dialogue{"EmptyInput", "", 1, "", 1},
    Dialogue{"OnlyBlanks", " \n\t\n", 1, "", 1},
    Dialogue{"RefusedThenEnd", "abc", 2, "", 1},
    Dialogue{"RefusedWordsThenEnd", "abc\n00\n", 3, "", 1},
    Dialogue{"ByteAbove127IsNoBlank",
             "\xa0"
             "5\n",
             2, "", 1}};

INSTANTIATE_TEST_SUITE_P(Reading, TrialdivTest, testing::ValuesIn(kReadingRows), ByName());

struct Verdict : Row {
  int n;
  bool prime;
};

class VerdictTest : public Table<Verdict> {};

TEST_P(VerdictTest, SaysWhetherPrime) {
  Result r = RunProgram(PROGRAM, std::to_string(GetParam().n) + "\n");
  EXPECT_BYTES(r.out, kPrompt + (GetParam().prime ? "prim\n" : "nem prim\n"));
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, 0);
}

const Verdict kNumbersRows[] = {Verdict{"MinusSeven", -7, false},
                                Verdict{"MinusTwo", -2, false},
                                Verdict{"Zero", 0, false},
                                Verdict{"One", 1, false},
                                Verdict{"Two", 2, true},
                                Verdict{"Three", 3, true},
                                Verdict{"Four", 4, false},
                                Verdict{"Five", 5, true},
                                Verdict{"Nine", 9, false},
                                Verdict{"SquareOfAPrime", 25, false},
                                Verdict{"NinetySeven", 97, true},
                                Verdict{"Prime7919", 7919, true},
                                Verdict{"FermatPrime", 65537, true},
                                Verdict{"Composite999999999", 999999999, false},
                                Verdict{"LargestEven", 2147483646, false}};

INSTANTIATE_TEST_SUITE_P(Numbers, VerdictTest, testing::ValuesIn(kNumbersRows), ByName());

// The rows that take a large prime, whose test costs up to 1073741822 divisions (2147483647, the
// heaviest case on every target): ctest gives them a longer limit by this table's name.
const Dialogue kLargePrimeDialogues[] = {
    Dialogue{"OutOfRangeRefused",
             "4294967297\n4294967299\n-99999999999\n2147483648\n-2147483649\n"
             "2147483647\n",
             6, "prim", 0},
    Dialogue{"UpperLimitAfterZeros", "0002147483647\n", 1, "prim", 0},
    Dialogue{"UpperLimitThenLetters", "2147483647abc\n", 1, "prim", 0},
    Dialogue{"UpperLimitThenPoint", "+2147483647.5\n", 1, "prim", 0}};

INSTANTIATE_TEST_SUITE_P(LargePrime, TrialdivTest, testing::ValuesIn(kLargePrimeDialogues),
                         ByName());

const Verdict kLargePrimeVerdicts[] = {Verdict{"Prime1000000007", 1000000007, true},
                                       Verdict{"LargestValue", 2147483647, true}};

INSTANTIATE_TEST_SUITE_P(LargePrime, VerdictTest, testing::ValuesIn(kLargePrimeVerdicts), ByName());

TEST(Trialdiv, ClosedStdinEndsTheRun) {
  Call c;
  c.stdinClosed = true;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.out, kPrompt + "\n");
  EXPECT_EQ(r.status, 1);
}

TEST(Trialdiv, IgnoresArguments) {
  Call c;
  c.args = {"13", "--help"};
  c.input = "4\n";
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.out, kPrompt + "nem prim\n");
  EXPECT_EQ(r.status, 0);
}

TEST(Trialdiv, PromptIsShownBeforeEachReadAtATerminal) {
  if (OnWindows()) GTEST_SKIP() << "a pseudo-terminal is POSIX only";
  Screen t = RunOnTerminal(PROGRAM, {{kPrompt, "abc\n"}, {kPrompt, "13\n"}});
  EXPECT_BYTES(t.text, CrLf(kPrompt + "abc\n" + kPrompt + "13\nprim\n"));
  EXPECT_EQ(t.status, 0);
}

TEST(Trialdiv, PromptIsShownBeforeEachReadOverPipes) {
  Screen p = RunOverPipes(PROGRAM, {{kPrompt, "abc\n"}, {kPrompt, "13\n"}});
  EXPECT_BYTES(p.text, Prompts(2) + "prim\n");
  EXPECT_EQ(p.status, 0);
}

TEST(Trialdiv, WordTooLongForMemory) {
  if (!AddressLimitApplies()) GTEST_SKIP() << "the runner needs more address space than the limit";
  if (kAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
  }
  Call c;
  c.input = std::string(64 << 20, '1');
  c.addressLimit = 32 << 20;
  c.stderrToStdout = true;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.out, kPrompt + "Nincs eleg memoria\n");
  EXPECT_EQ(r.status, 4);
}

// A 32-bit libstdc++ string holds at most 2^30 - 1 bytes, and a word read stops there. A word
// that goes on is a shortage, not a word with another one after it ("7" would be taken). ctest
// gives the Gigabyte cases a longer limit, and runs no two at once.
TEST(Gigabyte, WordPastWhatAStringHolds) {
  if (!On32Bits()) GTEST_SKIP() << "a 64-bit string holds any word that memory does";
  if (Emulated()) GTEST_SKIP() << "a gigabyte of input takes qemu many minutes";
  Call c;
  c.input = Gigabyte("", '1', "7\n4\n");
  c.stderrToStdout = true;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.out, kPrompt + "Nincs eleg memoria\n");
  EXPECT_EQ(r.status, 4);
}

}  // namespace
