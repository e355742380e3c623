// What the programs write, once, for every suite that expects it and for the benchmarks'
// yardsticks, which write the same bytes; the white space of the reading rules. model.cpp keeps
// a copy of its own on purpose: it is a reading of the rules made apart from these.
#pragma once

#include <deque>
#include <string>

// tritest
const std::string kLastChoice = "(f) Fajlbol\n";
const std::string kMenu = "V\xE1lassz :\n(b) billenytuzet\n(r) random generalt\n" + kLastChoice;
const std::string kCount = "Hany elem lesz?\n";
const std::string kElementBefore = "kerem a(z) ";  // then the element's number, from 1
const std::string kElementAfter = ". elemet\n";
const std::string kFileName = "kerem a fajl nevet\n";
const std::string kBadName = "Hibas fajlnev\n";

// Method `method`'s verdict line, whether or not the sequence holds an even number.
inline std::string Verdict(int method, bool even) {
  return std::string(even ? "" : "nem ") + "volt paros f" + std::to_string(method) + "() szerint\n";
}
const std::string kEven = Verdict(1, true) + Verdict(2, true) + Verdict(3, true);
const std::string kNoEven = Verdict(1, false) + Verdict(2, false) + Verdict(3, false);

// trialdiv
const std::string kPrompt = "kerem a szamot:";
const std::string kPrim = "prim";  // the verdict lines, without their line feed
const std::string kNemPrim = "nem prim";

// tandem
const std::string kTandem = "0\n1\n4\n9\nHello world!\n";

// tritest and trialdiv
const std::string kShortage = "Nincs eleg memoria\n";

inline std::string ElementPrompt(int i) {
  return kElementBefore + std::to_string(i) + kElementAfter;
}

inline std::string ElementPrompts(int n) {
  std::string s;
  for (int i = 1; i <= n; ++i) s += ElementPrompt(i);
  return s;
}

inline std::string Prompts(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += kPrompt;
  return s;
}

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
