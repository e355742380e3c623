#include <gtest/gtest.h>

#include "expected.h"
#include "harness.h"

namespace {

struct Setting : Row {
  Call call;
};

Setting WithArguments() {
  Setting s{"ArgumentsAndInput", {}};
  // A program that answered --help with a usage text, or echoed its input, would differ from
  // kTandem here.
  s.call.args = {"-h", "--help", "5"};
  s.call.input = "1 2 3\nabc\n";
  return s;
}

Setting WithStdinClosed() {
  Setting s{"StdinClosed", {}};
  s.call.stdinClosed = true;
  return s;
}

// As at a terminal: a program that read anything would wait here.
Setting WithInputHeldOpen() {
  Setting s{"InputHeldOpen", {}};
  s.call.inputHeldOpen = true;
  return s;
}

class SettingTest : public Table<Setting> {};

TEST_P(SettingTest, MakesNoDifference) {
  Result r = RunProgram(PROGRAM, GetParam().call);
  EXPECT_BYTES(r.out, kTandem);
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, 0);
}

// The plain row: empty input, no arguments.
const Setting kIgnoredRows[] = {Setting{"Plain", {}}, WithArguments(), WithStdinClosed(),
                                WithInputHeldOpen()};

INSTANTIATE_TEST_SUITE_P(Ignored, SettingTest, testing::ValuesIn(kIgnoredRows), ByName());

TEST(Tandem, VanishedReaderKeepsStatusZero) {
  if (OnWindows()) GTEST_SKIP() << "needs a POSIX target: SIGPIPE is POSIX only";
  Call c;
  c.stdoutClosed = true;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, 0);
}

}  // namespace
