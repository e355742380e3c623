// The programs' own functions, called in this process: tritest's conversion of a sequence
// file's line and its random source, and tandem's element-wise product. They run on this build
// only.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "../tritest/sajatfvk.h"
#include "expected.h"
#include "harness.h"

// Osszead lives in the program's own source; take it in whole, its main renamed.
#define main tandem_main
#include "../tandem/main.cpp"
#undef main

namespace {

// The number at a file line's start, as the file source converts it, exactly.
struct Line : Row {
  std::string line;
  int value;
};

class LineTest : public Table<Line> {};

TEST_P(LineTest, Converts) { EXPECT_EQ(Atalakit(GetParam().line), GetParam().value); }

// Beyond 32 bits a line is held at the limit on its sign's side, whatever the length, the
// leading zeros or what follows the digits.
const Line kConversionRows[] = {
    Line{"Plain", "7", 7},
    Line{"BlanksThenWords", "   7 alma", 7},
    Line{"TabThenMinusThenLetters", " \t-9xyz", -9},
    Line{"PlusSign", "+7", 7},
    Line{"CarriageReturn", "3\r", 3},
    Line{"Empty", "", 0},
    Line{"Word", "szo 7", 0},
    Line{"SignAlone", "-", 0},
    Line{"SignThenBlank", "- 5", 0},
    Line{"BelowTheUpperLimit", "2147483646", 2147483646},
    Line{"UpperLimit", "2147483647", INT_MAX},
    Line{"UpperLimitAfterZeros", "002147483647", INT_MAX},
    Line{"UpperLimitThenLetters", "2147483647abc", INT_MAX},
    Line{"JustPastTheUpperLimit", "2147483648", INT_MAX},
    Line{"PlusJustPastTheUpperLimit", "+2147483648", INT_MAX},
    Line{"PastTheUpperLimitRunOn", "21474836470", INT_MAX},
    Line{"PastTheUpperLimitLong", "2147483647" + std::string(40, '0'), INT_MAX},
    Line{"PastTheUpperLimitAfterZeros", "002147483648", INT_MAX},
    Line{"PastTheUpperLimitThenPoint", "2147483650.5", INT_MAX},
    Line{"AboveTheLowerLimit", "-2147483647", -2147483647},
    Line{"LowerLimit", "-2147483648", INT_MIN},
    Line{"LowerLimitAfterZeros", "-0002147483648", INT_MIN},
    Line{"LowerLimitThenLetters", "-2147483648abc", INT_MIN},
    Line{"JustPastTheLowerLimit", "-2147483649", INT_MIN},
    Line{"PastTheLowerLimitRunOn", "-21474836480", INT_MIN},
    Line{"PastTheLowerLimitLong", "-2147483648" + std::string(40, '0'), INT_MIN},
    Line{"PastTheLowerLimitThenPoint", "-21474836481.5", INT_MIN}};

INSTANTIATE_TEST_SUITE_P(Conversion, LineTest, testing::ValuesIn(kConversionRows), ByName());

// A keyboard whose answer, `text`, comes only once the clock has passed into a new second, at
// `answered`: a seed taken before the read would show as another second's.
class SlowKeyboard : public std::streambuf {
 public:
  explicit SlowKeyboard(std::string text) : text_(std::move(text)) {}
  std::time_t answered = 0;

 protected:
  int_type underflow() override {
    if (answered != 0) return traits_type::eof();
    for (std::time_t start = std::time(nullptr); (answered = std::time(nullptr)) == start;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setg(text_.data(), text_.data(), text_.data() + text_.size());
    return traits_type::to_int_type(text_[0]);
  }

 private:
  std::string text_;
};

// The random source seeds the generator with the time of its count's read, in whole seconds,
// and appends exactly the count of draws, each reduced modulo 100, after what the sequence held.
TEST(VelGeneral, AppendsTheCountOfDrawsSeededAfterTheRead) {
  SlowKeyboard keyboard("7\n");
  std::ostringstream screen;
  std::streambuf* in = std::cin.rdbuf(&keyboard);
  std::streambuf* out = std::cout.rdbuf(screen.rdbuf());
  std::vector<int> t{-1};
  VelGeneral(t);
  std::time_t after = std::time(nullptr);
  std::cin.rdbuf(in);
  std::cout.rdbuf(out);
  EXPECT_EQ(screen.str(), kCount);
  std::vector<int> drawn;
  for (std::time_t seed = keyboard.answered; seed <= after && drawn != t; ++seed) {
    std::srand(static_cast<unsigned>(seed));
    drawn = {-1};
    for (int i = 0; i < 7; ++i) drawn.push_back(std::rand() % 100);
  }
  EXPECT_EQ(t, drawn);
}

using Seq = std::vector<int>;

struct ProductCase : Row {
  Seq x, y, z;  // z: what the result sequence held before
  Seq expected;
};

class OsszeadTest : public Table<ProductCase> {};

TEST_P(OsszeadTest, WritesElementwiseProduct) {
  ProductCase c = GetParam();
  const Seq x = c.x, y = c.y;
  Osszead(c.x, c.y, c.z);
  EXPECT_EQ(c.z, c.expected);
  EXPECT_EQ(c.x, x);
  EXPECT_EQ(c.y, y);
}

const ProductCase kCasesRows[] = {
    ProductCase{"EmptyXEmptiesZ", {}, {1, 2}, {7, 8, 9}, {}},
    ProductCase{"LongerZIsCut", {2, 3}, {4, 5}, {7, 8, 9, 10}, {8, 15}},
    ProductCase{"ShorterZIsOverwritten", {2, 3, 4}, {5, 6, 7}, {-1}, {10, 18, 28}},
    ProductCase{"RestOfLongerYUnused", {2, 3}, {4, 5, 6, 7}, {}, {8, 15}},
    ProductCase{"WrapsAround",
                {65536, 2147483647, INT_MIN, -3},
                {65536, 2, -1, 5},
                {},
                {0, -2, INT_MIN, -15}}};

INSTANTIATE_TEST_SUITE_P(Cases, OsszeadTest, testing::ValuesIn(kCasesRows), ByName());

// A y shorter than x is outside Osszead's contract, which leaves the result to the implementer
// but forbids reading past y's end. y's own storage still holds values there, from before it was
// cut; none of them may reach z.
TEST(Osszead, ReadsNothingPastAShortY) {
  const int stale = 1000003;
  Seq x{2, 3, 4}, y{5, stale, stale}, z;
  y.resize(1);
  Osszead(x, y, z);
  for (std::size_t i = 1; i < z.size() && i < x.size(); ++i) EXPECT_NE(z[i], x[i] * stale);
  EXPECT_EQ(y, Seq{5});
}

// The result sequence given as an input too: which of x and y is also z.
struct Alias : Row {
  bool xIsZ, yIsZ;
  Seq x, y;
  Seq expected;
};

class AliasTest : public Table<Alias> {};

TEST_P(AliasTest, ResultMayBeAnInput) {
  Alias c = GetParam();
  Seq other;
  Seq& x = c.x;
  Seq& y = c.yIsZ && c.xIsZ ? c.x : c.y;
  Seq& z = c.xIsZ ? c.x : c.yIsZ ? c.y : other;
  Osszead(x, y, z);
  EXPECT_EQ(z, c.expected);
}

const Alias kAliasesRows[] = {Alias{"XIsZ", true, false, {2, -3, 4}, {5, 6, 7}, {10, -18, 28}},
                              Alias{"YIsZ", false, true, {2, -3, 4}, {5, 6, 7}, {10, -18, 28}},
                              Alias{"AllThreeTheSame", true, true, {3, -4, 65536}, {}, {9, 16, 0}}};

INSTANTIATE_TEST_SUITE_P(Aliases, AliasTest, testing::ValuesIn(kAliasesRows), ByName());

}  // namespace
