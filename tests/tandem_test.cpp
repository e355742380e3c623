#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "harness.h"

// Osszead lives in the program's own source; take it in whole, its main renamed.
#define main tandem_main
#include "../tandem/main.cpp"
#undef main

namespace {

const char kOutput[] = "0\n1\n4\n9\nHello world!\n";

TEST(Tandem, PrintsProductsAndGreeting) {
  Result r = RunProgram(PROGRAM);
  EXPECT_EQ(r.out, kOutput);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

struct Setting {
  const char* name;
  Call call;
};

Setting WithArguments() {
  Setting s{"ArgumentsAndInput", {}};
  s.call.args = {"-h", "--help", "5"};
  s.call.input = "1 2 3\nabc\n";
  return s;
}

Setting WithStdinClosed() {
  Setting s{"StdinClosed", {}};
  s.call.stdinClosed = true;
  return s;
}

class SettingTest : public testing::TestWithParam<Setting> {};

TEST_P(SettingTest, MakesNoDifference) {
  Result r = RunProgram(PROGRAM, GetParam().call);
  EXPECT_EQ(r.out, kOutput);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(Ignored, SettingTest, testing::Values(WithArguments(), WithStdinClosed()),
                         ByName());

TEST(Tandem, VanishedReaderKeepsStatusZero) {
  if (OnWindows()) GTEST_SKIP() << "SIGPIPE is POSIX only";
  Call c;
  c.stdoutClosed = true;
  Result r = RunProgram(PROGRAM, c);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

using Seq = std::vector<int>;

struct ProductCase {
  const char* name;
  Seq x, y, z;  // z: what the result sequence held before
  Seq expected;
};

class OsszeadTest : public testing::TestWithParam<ProductCase> {};

TEST_P(OsszeadTest, WritesElementwiseProduct) {
  if (!OnThisBuild()) GTEST_SKIP() << "runs in this process, not on the target's build";
  ProductCase c = GetParam();
  const Seq x = c.x, y = c.y;
  Osszead(c.x, c.y, c.z);
  EXPECT_EQ(c.z, c.expected);
  EXPECT_EQ(c.x, x);
  EXPECT_EQ(c.y, y);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OsszeadTest,
    testing::Values(ProductCase{"EmptyXEmptiesZ", {}, {1, 2}, {7, 8, 9}, {}},
                    ProductCase{"LongerZIsCut", {2, 3}, {4, 5}, {7, 8, 9, 10}, {8, 15}},
                    ProductCase{"ShorterZIsOverwritten", {2, 3, 4}, {5, 6, 7}, {-1}, {10, 18, 28}},
                    ProductCase{"RestOfLongerYUnused", {2, 3}, {4, 5, 6, 7}, {}, {8, 15}},
                    ProductCase{"WrapsAround",
                                {65536, 2147483647, INT_MIN, -3},
                                {65536, 2, -1, 5},
                                {},
                                {0, -2, INT_MIN, -15}},
                    ProductCase{
                        "ShortYCountsAsZeroPastItsEnd", {2, 3, 4}, {5}, {9, 9, 9}, {10, 0, 0}}),
    ByName());

// The result sequence given as an input too: which of x and y is also z.
struct Alias {
  const char* name;
  bool xIsZ, yIsZ;
  Seq x, y;
  Seq expected;
};

class AliasTest : public testing::TestWithParam<Alias> {};

TEST_P(AliasTest, ResultMayBeAnInput) {
  if (!OnThisBuild()) GTEST_SKIP() << "runs in this process, not on the target's build";
  Alias c = GetParam();
  Seq other;
  Seq& x = c.x;
  Seq& y = c.yIsZ && c.xIsZ ? c.x : c.y;
  Seq& z = c.xIsZ ? c.x : c.yIsZ ? c.y : other;
  Osszead(x, y, z);
  EXPECT_EQ(z, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Aliases, AliasTest,
    testing::Values(Alias{"XIsZ", true, false, {2, -3, 4}, {5, 6, 7}, {10, -18, 28}},
                    Alias{"YIsZ", false, true, {2, -3, 4}, {5, 6, 7}, {10, -18, 28}},
                    Alias{"AllThreeTheSame", true, true, {3, -4, 65536}, {}, {9, 16, 0}}),
    ByName());

}  // namespace
