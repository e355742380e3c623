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

TEST(Tandem, IgnoresArgumentsAndStdin) {
  Call withArgs;
  withArgs.args = {"-h", "--help", "5"};
  withArgs.input = "1 2 3\nabc\n";
  Call closed;
  closed.stdinClosed = true;
  for (const Call& c : {withArgs, closed}) {
    Result r = RunProgram(PROGRAM, c);
    EXPECT_EQ(r.out, kOutput);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
  }
}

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

TEST(Osszead, ResultMayBeAnInput) {
  if (!OnThisBuild()) GTEST_SKIP() << "runs in this process, not on the target's build";
  Seq x{2, -3, 4}, y{5, 6, 7};
  Osszead(x, y, x);
  EXPECT_EQ(x, (Seq{10, -18, 28}));

  Seq a{2, -3, 4}, b{5, 6, 7};
  Osszead(a, b, b);
  EXPECT_EQ(b, (Seq{10, -18, 28}));

  Seq s{3, -4, 65536};
  Osszead(s, s, s);
  EXPECT_EQ(s, (Seq{9, 16, 0}));
}

}  // namespace
