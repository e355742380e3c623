#include "trialdiv.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

class TrialdivTest : public Table<Dialogue> {};

TEST_P(TrialdivTest, PromptsPerWordThenVerdict) { ExpectDialogue(PROGRAM, GetParam()); }

// Which words are taken as a number and which earn another prompt.
const Dialogue kAcceptanceRows[] = {
    Dialogue{"ZeroAlone", "0\n", 1, kNemPrim, 0},
    Dialogue{"ZeroLookalikesRefused", "00\n-0\n+0\n0abc\n0.5\nabc\n-\n+\n7\n", 9, kPrim, 0},
    // One sign at most: a reader that took the digits after two would stop at the first word.
    Dialogue{"TwoSignsRefused", "+-7\n-+7\n++7\n--7\n4\n", 5, kNemPrim, 0},
    Dialogue{"DigitsThenLetters", "13abc\n", 1, kPrim, 0},
    Dialogue{"DecimalFraction", "9.5\n", 1, kNemPrim, 0},
    Dialogue{"PlusSign", "+13\n", 1, kPrim, 0}, Dialogue{"LeadingZeros", "007\n", 1, kPrim, 0},
    Dialogue{"Negative", "-7\n", 1, kNemPrim, 0},
    Dialogue{"LongRunOfNinesRefused", std::string(5000, '9') + "\n-3\n", 2, kNemPrim, 0},
    Dialogue{"SmallestValue", "-2147483648\n", 1, kNemPrim, 0},
    // Past a limit whatever the length, the leading zeros or what follows the digits.
    Dialogue{"PastTheUpperLimitRefused",
             "2147483648\n+2147483648\n21474836470\n2147483647" + std::string(40, '0') +
                 "\n21474836489\n002147483648\n2147483648abc\n2147483650.5\n7\n",
             9, kPrim, 0},
    Dialogue{"PastTheLowerLimitRefused",
             "-2147483649\n-21474836480\n-21474836489\n-2147483648" + std::string(40, '0') +
                 "\n-0002147483649\n-2147483649abc\n-21474836480.5\n-214748364844973648\n7\n",
             9, kPrim, 0},
    Dialogue{"LowerLimitAfterZeros", "-0002147483648\n", 1, kNemPrim, 0},
    Dialogue{"LowerLimitThenLetters", "-2147483648abc\n", 1, kNemPrim, 0},
    Dialogue{"LowerLimitThenPoint", "-2147483648.5\n", 1, kNemPrim, 0}};

INSTANTIATE_TEST_SUITE_P(Acceptance, TrialdivTest, testing::ValuesIn(kAcceptanceRows), ByName());

// How words and lines turn into prompts.
const Dialogue kReadingRows[] = {
    Dialogue{"WordThenNextLine", "abc\n7\n", 2, kPrim, 0},
    Dialogue{"SeveralWordsOnALine", "abc 7 x y\n8\n", 2, kPrim, 0},
    Dialogue{"BlanksAndEmptyLinesSkipped", "\n\n   \t\r\n  abc\n\n \v\f 4\n", 2, kNemPrim, 0},
    Dialogue{"NoFinalLineFeed", "7", 1, kPrim, 0},
    Dialogue{"CarriageReturnEndsTheWord", "0\r\n", 1, kNemPrim, 0},
    Dialogue{"EmptyInput", "", 1, "", 1},
    Dialogue{"OnlyBlanks", " \n\t\n", 1, "", 1},
    Dialogue{"RefusedThenEnd", "abc", 2, "", 1},
    Dialogue{"RefusedWordsThenEnd", "abc\n00\n", 3, "", 1}};

INSTANTIATE_TEST_SUITE_P(Reading, TrialdivTest, testing::ValuesIn(kReadingRows), ByName());

// Where a word read skips white space, and where white space ends a word: '~' stands for the byte.
// What the run gives when it is white space, and when it is not, and so is part of the word.
struct Place {
  const char* name;
  std::string input;
  Dialogue skipped;
  Dialogue taken;
};

const Place kPlaces[] = {{"BeforeAWord", "~7\n", {"", "", 1, kPrim, 0}, {"", "", 2, "", 1}},
                         {"AfterAWord", "0~7\n", {"", "", 1, kNemPrim, 0}, {"", "", 2, "", 1}}};

std::vector<Dialogue> WhiteSpaceRows() {
  std::vector<Dialogue> rows;
  for (const Place& p : kPlaces) {
    for (const SpaceByte& b : kSpaceBytes) {
      Dialogue d = b.white ? p.skipped : p.taken;
      d.name = Named(std::string(p.name) + "_" + b.name);
      d.input = Put(p.input, b.byte);
      rows.push_back(d);
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(WhiteSpace, TrialdivTest, testing::ValuesIn(WhiteSpaceRows()), ByName());

const Dialogue kNumbersRows[] = {Dialogue{"MinusSeven", "-7\n", 1, kNemPrim, 0},
                                 Dialogue{"MinusTwo", "-2\n", 1, kNemPrim, 0},
                                 Dialogue{"Zero", "0\n", 1, kNemPrim, 0},
                                 Dialogue{"One", "1\n", 1, kNemPrim, 0},
                                 Dialogue{"Two", "2\n", 1, kPrim, 0},
                                 Dialogue{"Three", "3\n", 1, kPrim, 0},
                                 Dialogue{"Four", "4\n", 1, kNemPrim, 0},
                                 Dialogue{"Five", "5\n", 1, kPrim, 0},
                                 Dialogue{"Nine", "9\n", 1, kNemPrim, 0},
                                 Dialogue{"SquareOfAPrime", "25\n", 1, kNemPrim, 0},
                                 Dialogue{"NinetySeven", "97\n", 1, kPrim, 0},
                                 Dialogue{"Prime7919", "7919\n", 1, kPrim, 0},
                                 Dialogue{"FermatPrime", "65537\n", 1, kPrim, 0},
                                 Dialogue{"Composite999999999", "999999999\n", 1, kNemPrim, 0}};

INSTANTIATE_TEST_SUITE_P(Numbers, TrialdivTest, testing::ValuesIn(kNumbersRows), ByName());

// The test stops at the first divisor, so a composite number, however large, costs at most 46335
// divisions (46337 squared), where going on to half of it would cost a billion, over a second.
// Each run may use ten times the CPU time of a run that makes one division, and 0.1 s more.
class AtOnceTest : public Table<Dialogue> {};

TEST_P(AtOnceTest, AnswersAtOnce) {
  // CPU time: a busy machine makes a run wait longer, not work longer.
  auto start = ChildrenTime();
  ExpectDialogue(PROGRAM, Dialogue{"OneDivision", "4\n", 1, kNemPrim, 0});
  auto one = ChildrenTime() - start;
  ExpectDialogue(PROGRAM, GetParam());
  EXPECT_LE((ChildrenTime() - start - one).count(),
            (10 * one + std::chrono::milliseconds(100)).count())
      << "microseconds of CPU time";
}

const Dialogue kCompositesRows[] = {
    Dialogue{"LargestEven", "2147483646\n", 1, kNemPrim, 0},
    Dialogue{"LargestOddComposite", "2147483645\n", 1, kNemPrim, 0},
    Dialogue{"SquareOfTheLargestPrimeBelowTheRoot", "2147117569\n", 1, kNemPrim, 0}};

INSTANTIATE_TEST_SUITE_P(NearTheTop, AtOnceTest, testing::ValuesIn(kCompositesRows), ByName());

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
  Setting s{"IgnoresArguments", {}, kPrompt + kNemPrim + "\n", 0};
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
  if (GetParam().call.stdoutClosed && OnWindows()) {
    GTEST_SKIP() << "needs a POSIX target: SIGPIPE is POSIX only";
  }
  Result r = RunProgram(PROGRAM, GetParam().call);
  EXPECT_BYTES(r.out, GetParam().out);
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, GetParam().status);
}

const Setting kSettingRows[] = {ClosedStdin(), Arguments(), VanishedReader()};

INSTANTIATE_TEST_SUITE_P(Settings, SettingTest, testing::ValuesIn(kSettingRows), ByName());

// The dialogue at a terminal, which shows what is typed, and over pipes, as with a program
// driving it: each prompt must show before the program waits for its word.
struct Connection : Row {
  bool terminal;
};

class ConnectionTest : public Table<Connection> {};

TEST_P(ConnectionTest, PromptIsShownBeforeEachRead) {
  if (GetParam().terminal && OnWindows()) {
    GTEST_SKIP() << "needs a POSIX target: a pseudo-terminal is POSIX only";
  }
  const std::vector<Step> steps = {{kPrompt, "abc\n"}, {kPrompt, "13\n"}};
  std::string shown;
  for (const Step& s : steps) shown += s.expect + (GetParam().terminal ? s.send : "");
  shown += kPrim + "\n";
  Screen t = GetParam().terminal ? RunOnTerminal(PROGRAM, steps) : RunOverPipes(PROGRAM, steps);
  EXPECT_BYTES(t.text, GetParam().terminal ? CrLf(shown) : shown);
  EXPECT_EQ(t.status, 0);
}

const Connection kConnectionsRows[] = {Connection{"AtATerminal", true},
                                       Connection{"OverPipes", false}};

INSTANTIATE_TEST_SUITE_P(Connections, ConnectionTest, testing::ValuesIn(kConnectionsRows),
                         ByName());

TEST(Trialdiv, WordTooLongForMemory) {
  if (!AddressLimitApplies()) {
    GTEST_SKIP()
        << "needs a target without a runner: qemu and Wine need more address space than the limit";
  }
  if (kAddressSanitizer) {
    GTEST_SKIP()
        << "needs a build without AddressSanitizer: it needs more address space than the limit";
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
