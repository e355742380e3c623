// trialdiv's rows that take a large prime, whose test costs up to 1073741822 divisions
// (2147483647, the heaviest case on every target). They are a program of their own, which ctest
// gives a longer limit whatever its rows are named.
#include <gtest/gtest.h>

#include "trialdiv.h"

namespace {

class LargePrimeTest : public Table<Dialogue> {};

TEST_P(LargePrimeTest, PromptsPerWordThenVerdict) { ExpectDialogue(PROGRAM, GetParam()); }

const Dialogue kLargePrimeRows[] = {
    Dialogue{"Prime1000000007", "1000000007\n", 1, kPrim, 0},
    Dialogue{"LargestValue", "2147483647\n", 1, kPrim, 0},
    Dialogue{"OutOfRangeRefused",
             "4294967297\n4294967299\n-99999999999\n2147483648\n-2147483649\n"
             "2147483647\n",
             6, kPrim, 0},
    Dialogue{"UpperLimitAfterZeros", "0002147483647\n", 1, kPrim, 0},
    Dialogue{"UpperLimitThenLetters", "2147483647abc\n", 1, kPrim, 0},
    Dialogue{"UpperLimitThenPoint", "+2147483647.5\n", 1, kPrim, 0}};

INSTANTIATE_TEST_SUITE_P(LargePrime, LargePrimeTest, testing::ValuesIn(kLargePrimeRows), ByName());

}  // namespace
