#include "model.h"

#include <cstddef>

namespace {

constexpr long long kLargest = 2147483647;
constexpr long long kSmallest = -2147483648LL;

bool White(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// What a read in text mode gets of `bytes`.
std::string TextMode(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1A'; ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    text += bytes[i];
  }
  return text;
}

// Standard input: its bytes, how far the reads have come, whether a read has met the end (and
// so waited for it), and whether a read has failed, after which every read returns at once.
struct Input {
  std::string bytes;
  std::size_t at = 0;
  bool ended = false;
  bool failed = false;

  bool AtEnd() {
    ended = ended || at == bytes.size();
    return at == bytes.size();
  }
  bool SkipWhite() {
    while (at < bytes.size() && White(bytes[at])) ++at;
    if (AtEnd()) failed = true;
    return !failed;
  }
};

// A sign and a run of digits from `s[at]` on, as far as they go. The value is held at 10^12,
// past both limits, where the digits go further.
long long SignAndDigits(const std::string& s, std::size_t& at, bool& digits) {
  bool negative = at < s.size() && s[at] == '-';
  if (at < s.size() && (s[at] == '-' || s[at] == '+')) ++at;
  long long value = 0;
  digits = false;
  for (; at < s.size() && Digit(s[at]); ++at) {
    digits = true;
    value = value * 10 + (s[at] - '0');
    if (value > 1000000000000LL) value = 1000000000000LL;
  }
  return negative ? -value : value;
}

// Keyboard number read: `target` changes only where something is stored.
void ReadNumber(Input& in, int& target) {
  if (in.failed || !in.SkipWhite()) return;
  bool digits = false;
  long long value = SignAndDigits(in.bytes, in.at, digits);
  in.AtEnd();
  if (!digits || value > kLargest || value < kSmallest) in.failed = true;
  if (!digits) value = 0;
  if (value > kLargest) value = kLargest;
  if (value < kSmallest) value = kSmallest;
  target = static_cast<int>(value);
}

// Keyboard word read.
bool ReadWord(Input& in, std::string& target) {
  if (in.failed || !in.SkipWhite()) return false;
  target.clear();
  while (in.at < in.bytes.size() && !White(in.bytes[in.at])) target += in.bytes[in.at++];
  in.AtEnd();
  return true;
}

// Keyboard letter read.
void ReadLetter(Input& in, char& target) {
  if (in.failed || !in.SkipWhite()) return;
  target = in.bytes[in.at++];
}

// Text-to-integer conversion, the digits' value in full (up to 10^12).
long long Atoi(const std::string& s) {
  std::size_t at = 0;
  while (at < s.size() && White(s[at])) ++at;
  bool digits = false;
  return SignAndDigits(s, at, digits);
}

// The texts are written here again, on purpose: the model is a reading of the rules made apart
// from the suites' own expectations (expected.h), which it so checks too.
const char kMenu[] = "V\xE1lassz :\n(b) billenytuzet\n(r) random generalt\n(f) Fajlbol\n";
const char kCount[] = "Hany elem lesz?\n";

std::string Verdicts(bool even) {
  std::string lines;
  for (const char* f : {"f1", "f2", "f3"}) {
    lines += std::string(even ? "" : "nem ") + "volt paros " + f + "() szerint\n";
  }
  return lines;
}

// A sequence file's lines as OlvasFajl reads them: once the file has ended, `sor` stays.
struct Lines {
  std::string bytes;
  std::size_t at = 0;
  bool ended = false;

  void Read(std::string& sor) {
    if (ended) return;
    sor.clear();
    while (at < bytes.size() && bytes[at] != '\n') sor += bytes[at++];
    if (at < bytes.size()) {
      ++at;
    } else {
      ended = true;
    }
  }
};

// The manual page's choice: a file's number beyond 32 bits is held at the nearest limit.
int Held(long long value) {
  return static_cast<int>(value > kLargest ? kLargest : value < kSmallest ? kSmallest : value);
}

Expected Tritest(Input& in, const std::map<std::string, std::string>& files, bool textMode) {
  Expected e;
  std::string out = kMenu;
  char ch = 0;
  ReadLetter(in, ch);
  bool even = false;
  if (ch == 'f') {
    out += "kerem a fajl nevet\n";
    std::string fname;
    ReadWord(in, fname);
    auto file = files.find(fname);
    if (file == files.end()) {
      e.outs = {out};
      e.err = "Hibas fajlnev\n";
      e.status = 3;
      return e;
    }
    Lines f{textMode ? TextMode(file->second) : file->second};
    std::string sor;
    f.Read(sor);
    int n = Held(Atoi(sor));
    e.cost = n > 0 ? n : 0;
    if (e.cost > kMostElements) return e;
    for (int i = 0; i < n; ++i) {
      f.Read(sor);
      even = even || Held(Atoi(sor)) % 2 == 0;
    }
  } else if (ch == 'r') {
    out += kCount;
    int n = 0;
    ReadNumber(in, n);
    e.cost = n > 0 ? n : 0;
    if (n > 0 && n < kSurelyEven) {
      e.outs = {out + Verdicts(true), out + Verdicts(false)};
      return e;
    }
    even = n > 0;
  } else if (ch == 'b') {
    out += kCount;
    int n = 0, szam = 0;
    ReadNumber(in, n);
    e.cost = n > 0 ? n : 0;
    if (e.cost > kMostElements) return e;
    for (int i = 0; i < n; ++i) {
      out += "kerem a(z) " + std::to_string(i + 1) + ". elemet\n";
      ReadNumber(in, szam);
      even = even || szam % 2 == 0;
    }
  } else {
    e.outs = {out};
    e.status = 1;
    return e;
  }
  e.outs = {out + Verdicts(even)};
  return e;
}

Expected Trialdiv(Input& in) {
  Expected e;
  std::string out, s;
  long long p = 0;
  for (bool refused = true; refused;) {
    out += "kerem a szamot:";
    if (!ReadWord(in, s)) {
      // The manual page's choice: no number can come any more.
      e.outs = {out + "\n"};
      e.status = 1;
      return e;
    }
    p = Atoi(s);
    // The manual page's choice: a number beyond 32 bits is refused.
    refused = (p == 0 && s != "0") || p > kLargest || p < kSmallest;
  }
  // Trial division by 2, 3, ... up to half of p stops at p's smallest factor, and a prime
  // runs it to the end. Its smallest factor is found here by the square root.
  bool prime = p > 1;
  long long factor = 0;
  for (long long d = 2; prime && d * d <= p; ++d) {
    if (p % d == 0) {
      prime = false;
      factor = d;
    }
  }
  e.cost = p < 4 ? 0 : prime ? p / 2 - 1 : factor - 1;
  e.outs = {out + (prime ? "prim\n" : "nem prim\n")};
  return e;
}

}  // namespace

Expected ModelTritest(const std::string& input, const std::map<std::string, std::string>& files,
                      bool textMode) {
  Input in{textMode ? TextMode(input) : input};
  Expected e = Tritest(in, files, textMode);
  e.readsToTheEnd = in.ended;
  return e;
}

Expected ModelTrialdiv(const std::string& input, bool textMode) {
  Input in{textMode ? TextMode(input) : input};
  Expected e = Trialdiv(in);
  e.readsToTheEnd = in.ended;
  return e;
}

Expected ModelTandem() {
  Expected e;
  e.outs = {"0\n1\n4\n9\nHello world!\n"};
  return e;
}
