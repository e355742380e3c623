// trialdiv's conversion and acceptance rule against the rule read afresh: a word is taken
// exactly when it starts with a number that fits in 32 bits and is not 0, or is "0" itself,
// and it is taken as that number.
#include <cstdlib>
#include <iostream>

#include "reference.h"

#define main trialdiv_main
#include "../trialdiv/main.cpp"
#undef main

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string s = Text(data, size);
  Number want = ReadNumber(s);
  bool wantTaken = !want.outOfRange && (want.value != 0 || s == "0");

  long long szam = Atalakit(s);
  bool taken = !Rossz(s, szam);
  if (taken != wantTaken || (taken && static_cast<int>(szam) != want.value)) {
    std::cerr << "difference: trialdiv " << (taken ? "takes " : "refuses ") << Quoted(s)
              << (taken ? " as " + std::to_string(szam) : "") << ", where the rule "
              << (wantTaken ? "takes it as " + std::to_string(want.value) : "refuses it") << "\n";
    std::abort();
  }
  return 0;
}
