// tritest's conversion of a sequence file's line against the rule read afresh: the number at
// the line's start, held at the nearest 32-bit limit when it lies beyond one, and 0 without one.
#include <climits>
#include <cstdlib>
#include <iostream>

#include "../tritest/sajatfvk.h"
#include "reference.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string sor = Text(data, size);
  Number want = ReadNumber(sor);
  int wantValue = !want.outOfRange ? want.value : want.negative ? INT_MIN : INT_MAX;

  int got = Atalakit(sor);
  if (got != wantValue) {
    std::cerr << "difference: tritest reads the line " << Quoted(sor) << " as " << got
              << ", where the rule reads " << wantValue << "\n";
    std::abort();
  }
  return 0;
}
