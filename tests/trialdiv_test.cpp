#include <gtest/gtest.h>

#include <string>

#include "expected.h"

namespace {

class TrialdivTest : public Table<Dialogue> {};

TEST_P(TrialdivTest, PromptsPerWordThenVerdict) { ExpectDialogue(PROGRAM, GetParam()); }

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

// Runs whose streams or arguments are set otherwise.
struct Setting : Row {
  Call call;
  std::string out;
  int status;
};

Setting ClosedStdin() {
  Setting s{"ClosedStdinEndsTheRun", {}, kPrompt + "\n", 1};
  s.call.stdinClosed = true;
  return s;
}

Setting Arguments() {
  Setting s{"IgnoresArguments", {}, kPrompt + "nem prim\n", 0};
  s.call.args = {"13", "--help"};
  s.call.input = "4\n";
  return s;
}

// stdout's reader is gone before the program starts: its writes meet EPIPE.
Setting VanishedReader() {
  Setting s{"VanishedReaderKeepsStatusZero", {}, "", 0};
  s.call.stdoutClosed = true;
  s.call.input = "7\n";
  return s;
}

class SettingTest : public Table<Setting> {};

TEST_P(SettingTest, RunsAsUsual) {
  if (GetParam().call.stdoutClosed && OnWindows()) GTEST_SKIP() << "SIGPIPE is POSIX only";
  Result r = RunProgram(PROGRAM, GetParam().call);
  EXPECT_BYTES(r.out, GetParam().out);
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, GetParam().status);
}

const Setting kSettingRows[] = {ClosedStdin(), Arguments(), VanishedReader()};

INSTANTIATE_TEST_SUITE_P(Settings, SettingTest, testing::ValuesIn(kSettingRows), ByName());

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
  EXPECT_BYTES(r.out, kPrompt + kShortage);
  EXPECT_EQ(r.status, 4);
}

}  // namespace
