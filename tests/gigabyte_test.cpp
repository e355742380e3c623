// The rows that feed a program a gigabyte: a 32-bit libstdc++ string holds at most 2^30 - 1
// bytes, and a word read or getline stops there. A word or a file line that goes on is a
// shortage, not a shorter one with another after it: "7" would be taken, the even 4 left unread.
// They are a program of their own, which ctest gives a longer limit whatever its rows are named,
// and of which it runs no two at once.
#include <gtest/gtest.h>

#include "expected.h"
#include "harness.h"

namespace {

struct Flood : Row {
  const char* program;
  Call call;
  std::string out;  // standard output and error together
};

Flood Word() {
  Flood f{"WordPastWhatAStringHolds", TRIALDIV, {}, kPrompt + kShortage};
  f.call.input = Gigabyte("", '1', "7\n4\n");
  return f;
}

Flood Line() {
  Flood f{"LinePastWhatAStringHolds", TRITEST, {}, kMenu + kFileName + kShortage};
  f.call.input = "f data.txt\n";
  f.call.files.emplace_back("data.txt", Gigabyte("2\n", '1', "4\n4\n"));
  return f;
}

class GigabyteTest : public Table<Flood> {};

TEST_P(GigabyteTest, IsAShortage) {
  if (!On32Bits()) GTEST_SKIP() << "needs a 32-bit target: a 64-bit string holds any word or line";
  if (Emulated()) {
    GTEST_SKIP() << "needs a native target: a gigabyte of input takes qemu many minutes";
  }
  Call c = GetParam().call;
  c.stderrToStdout = true;
  Result r = RunProgram(GetParam().program, c);
  EXPECT_BYTES(r.out, GetParam().out);
  EXPECT_EQ(r.status, 4);
}

const Flood kGigabyteRows[] = {Word(), Line()};

INSTANTIATE_TEST_SUITE_P(Gigabyte, GigabyteTest, testing::ValuesIn(kGigabyteRows), ByName());

}  // namespace
