// The three programs written anew from the rules they follow, byte by byte, for the generated
// dialogues to be held against: what a run must write to standard output and standard error, and
// its status, for given bytes on standard input and given files, with the manual pages' choices
// where the rules leave one open. It shares nothing with the programs, and it reads bytes where
// they read iostreams.
#pragma once

#include <map>
#include <string>
#include <vector>

struct Expected {
  // Standard output: one text, or two where the random source's values decide the verdict.
  std::vector<std::string> outs;
  std::string err;
  int status = 0;
  // What the run costs: tritest's elements, trialdiv's divisions. Past kMostElements tritest's
  // run is not followed: only its cost is given.
  long long cost = 0;
  // Whether the run reads up to the end of its input, and so ends only once the input does.
  bool readsToTheEnd = false;
};

constexpr long long kMostElements = 100000;

// From this count on, the random source's verdict is "volt": all of them odd has a chance of
// 2^-100.
constexpr int kSurelyEven = 100;

// `files` holds every name that opens as a file, with its bytes; every other name, a folder's
// included, opens none. `textMode`: the platform's text mode reads CR LF as LF and ends a stream
// at byte 0x1A (Windows).
Expected ModelTritest(const std::string& input, const std::map<std::string, std::string>& files,
                      bool textMode);
Expected ModelTrialdiv(const std::string& input, bool textMode);
Expected ModelTandem();
