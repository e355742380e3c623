// trialdiv's dialogue as a row, for the suites that run it.
#pragma once

#include <cctype>
#include <string>

#include "expected.h"
#include "harness.h"

// A run of trialdiv: its input, how many words it reads, and its verdict. Where a verdict comes
// and the input's last word is ended by white space, the input stays open after the row's bytes,
// as a terminal's does, so that the run must end without waiting for another word.
struct Dialogue : Row {
  std::string input;
  int prompts;          // how many words were read
  std::string verdict;  // the last line, kPrim or kNemPrim; "" when input ran out first
  int status;
};

inline void ExpectDialogue(const std::string& program, const Dialogue& d) {
  Call c;
  c.input = d.input;
  c.inputHeldOpen = !d.verdict.empty() && !d.input.empty() &&
                    std::isspace(static_cast<unsigned char>(d.input.back()));
  Result r = RunProgram(program, c);
  EXPECT_BYTES(r.out, Prompts(d.prompts) + d.verdict + "\n");
  EXPECT_BYTES(r.err, "");
  EXPECT_EQ(r.status, d.status);
}
