// What the programs write, for the suites that expect it, and trialdiv's dialogue as a row.
#pragma once

#include <cctype>
#include <deque>
#include <string>

#include "harness.h"

const std::string kMenu =
    "V\xE1lassz :\n"
    "(b) billenytuzet\n"
    "(r) random generalt\n"
    "(f) Fajlbol\n";
const std::string kCount = "Hany elem lesz?\n";
const std::string kFileName = "kerem a fajl nevet\n";
const std::string kEven =
    "volt paros f1() szerint\n"
    "volt paros f2() szerint\n"
    "volt paros f3() szerint\n";
const std::string kNoEven =
    "nem volt paros f1() szerint\n"
    "nem volt paros f2() szerint\n"
    "nem volt paros f3() szerint\n";
const std::string kPrompt = "kerem a szamot:";
const std::string kShortage = "Nincs eleg memoria\n";

// White space as every reading rule means it, byte by byte, and two bytes above 127 that are none
// here, though Unicode and Latin-1 give them as space: NEL and the no-break space.
struct SpaceByte {
  const char* name;
  char byte;
  bool white;
};

const SpaceByte kSpaceBytes[] = {
    {"Tab", '\t', true},         {"LineFeed", '\n', true},       {"VerticalTab", '\v', true},
    {"FormFeed", '\f', true},    {"CarriageReturn", '\r', true}, {"Blank", ' ', true},
    {"NextLine", '\x85', false}, {"NoBreakSpace", '\xA0', false}};

// `text` with every '~' in it replaced by `byte`.
inline std::string Put(std::string text, char byte) {
  for (char& c : text) {
    if (c == '~') c = byte;
  }
  return text;
}

// A name for a row made in a loop, kept as long as the test program runs, as a row's must be
// (a deque never moves what it holds).
inline const char* Named(const std::string& name) {
  static std::deque<std::string> names;
  return names.emplace_back(name).c_str();
}

inline std::string ElementPrompts(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += "kerem a(z) " + std::to_string(i) + ". elemet\n";
  return s;
}

inline std::string Prompts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kPrompt;
  return s;
}

// A run of trialdiv: its input, how many words it reads, and its verdict. Where a verdict comes
// and the input's last word is ended by white space, the input stays open after the row's bytes,
// as a terminal's does, so that the run must end without waiting for another word.
struct Dialogue : Row {
  std::string input;
  int prompts;          // how many words were read
  std::string verdict;  // the last line, "" when input ran out first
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
