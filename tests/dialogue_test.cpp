// Generated dialogues: each program runs over inputs drawn from the classes of input that its
// reading rules name, and what it writes, and its status, must be the model's (model.h), byte for
// byte. The draws follow a seed, 40 unless DIALOGUE_SEED gives another, so that every run tries
// the same inputs and a failure can be drawn again. A failure prints the seed and its input,
// then the shortest input that still fails, found by cutting pieces out of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "model.h"

namespace {

using Clock = std::chrono::steady_clock;

// Starting a program takes one or two milliseconds here, some tens under qemu or
// AddressSanitizer, and under Wine some hundreds while other runs wait for the same Wine server.
std::size_t DrawsPerCase() { return OnWindows() ? 15 : Emulated() || kAddressSanitizer ? 50 : 250; }

// Every drawn input is cheap, and a run's processor time is held to far more than it needs: at
// most 14 ms was seen here, 80 ms under qemu, 160 ms under Wine. A prime test that goes on past
// its first divisor takes a second for a number near the top of the range here, and more under
// qemu.
std::chrono::microseconds Bound() {
  return std::chrono::milliseconds(Emulated() || OnWindows() ? 2500 : 250);
}

constexpr long long kMostDivisions = 1000000;  // a millisecond or two here
constexpr long long kElements = 2000;

// Each run's limit, as the harness takes it: the case's limit less 5 s.
std::chrono::seconds RunLimit() {
  const char* limit = std::getenv("TEST_TIMEOUT");
  return std::chrono::seconds(limit && *limit ? std::atoi(limit) : 60);
}

std::uint64_t Seed() {
  const char* seed = std::getenv("DIALOGUE_SEED");
  return seed && *seed ? std::strtoull(seed, nullptr, 10) : 40;
}

// mt19937_64 and seed_seq are the standard's own, so a seed draws the same inputs anywhere.
class Draws {
 public:
  Draws(std::uint64_t seed, int stream) {
    std::seed_seq seq{seed, static_cast<std::uint64_t>(stream)};
    rng_.seed(seq);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(rng_() % n); }
  bool OneIn(std::size_t n) { return Below(n) == 0; }
  long long Between(long long low, long long high) {
    return low + static_cast<long long>(Below(static_cast<std::size_t>(high - low + 1)));
  }
  template <typename T, std::size_t N>
  const T& Of(const T (&choices)[N]) {
    return choices[Below(N)];
  }

 private:
  std::mt19937_64 rng_;
};

// Folders nested deep under a work folder of the test's own, a file at the bottom: a path of some
// thousands of bytes, and under Windows' 260 there. The program is given it from its run's work
// folder, a sibling, so that no blank in the tree's path can end the name early.
struct Nest {
  Nest() {
    std::filesystem::path made = top.path(), name = std::filesystem::path("..") / made.filename();
    std::size_t depth = OnWindows() ? 3 : 14, length = OnWindows() ? 40 : 200;
    for (std::size_t i = 0; i < depth; ++i) {
      made /= std::string(length, static_cast<char>('a' + i));
      name /= std::string(length, static_cast<char>('a' + i));
    }
    std::filesystem::create_directories(made);
    written = (made / "data.txt").string();
    folder = name.generic_string();
    file = (name / "data.txt").generic_string();
  }
  WorkFolder top;       // which goes with the case, or with the next one where the case is killed
  std::string written;  // the file, for the test
  std::string folder, file;  // their names, for the program
};

// One drawn run: standard input, the files' bytes, the arguments.
struct Case {
  std::string input;
  std::string data;    // data.txt in the run's folder
  std::string nested;  // Nest's file
  std::vector<std::string> args;
  bool stdinClosed = false;
};

// The classes of bytes and words that the reading rules name.

const char* const kWhite[] = {" ", "\t", "\n", "\v", "\f", "\r", "\r\n"};
const char* const kLineWhite[] = {" ", "\t", "\v", "\f", "\r"};  // within a file's line

std::string White(Draws& d, std::size_t least, std::size_t most) {
  std::string s;
  for (std::size_t n = least + d.Below(most - least + 1); n > 0; --n) s += d.Of(kWhite);
  return s;
}

// A number as a user may type it: a sign or none, leading zeros or none, or hundreds of them.
std::string Typed(Draws& d, long long value) {
  std::string sign = value < 0 ? "-" : d.OneIn(5) ? "+" : "";
  std::size_t zeros = d.OneIn(6) ? 1 + d.Below(3) : d.OneIn(30) ? 100 + d.Below(300) : 0;
  return sign + std::string(zeros, '0') + std::to_string(value < 0 ? -value : value);
}

// A value of the parity asked for, small, or at a limit.
long long Value(Draws& d, bool odd) {
  const long long kOdd[] = {1, 3, -1, -7, 2147483647, -2147483647, 2147483645};
  const long long kEven[] = {0, 2, -4, -2147483648LL, 2147483646, 1000000000};
  if (d.OneIn(4)) return odd ? d.Of(kOdd) : d.Of(kEven);
  return d.Between(-50, 99) * 2 + (odd ? 1 : 0);
}

// What is no number, or stops the read of one: words, signs alone or doubled, bytes that are
// neither digits nor white space, digits past the limits and digits with more after them.
const std::string kNoNumber[] = {
    "abc",         "x",           "+",          "-",           "+-7",        "-+3",
    "++5",         "--5",         {"\0", 1},    "\xE1",        "\xA0",       "\x85",
    "\xFF",        "\x1A",        ",",          ".5",          "2147483648", "-2147483649",
    "99999999999", "21474836470", "4294967297", "-4294967297", "7abc",       "9.5",
    "3,5",         "0x1F"};

// `values` numbers of parities such that one misread element can change the verdict: all odd,
// all odd but one, or either.
std::vector<long long> Values(Draws& d, std::size_t values) {
  std::size_t mode = d.Below(3), even = d.Below(values + 1);
  std::vector<long long> v;
  for (std::size_t i = 0; i < values; ++i) {
    bool odd = mode == 0 || (mode == 1 && i != even) || (mode == 2 && d.OneIn(2));
    v.push_back(Value(d, odd));
  }
  return v;
}

// A count: small, with two or three digits for the element numbers, negative, or no number.
std::string Count(Draws& d) {
  switch (d.Below(8)) {
    case 0:
    case 1:
    case 2:
      return Typed(d, d.Between(0, 12));
    case 3:
      return Typed(d, d.Between(9, 30));
    case 4:
      return Typed(d, d.Between(95, 130));
    case 5:
      return Typed(d, d.OneIn(4) ? -2147483648LL : -d.Between(1, 20));
    case 6:
      return d.OneIn(2) ? "-99999999999" : "0";
    default:
      return d.Of(kNoNumber);
  }
}

std::size_t CountOf(const std::string& count) {
  long long n = std::atoll(count.c_str());
  return n > 0 && n < 1000 ? static_cast<std::size_t>(n) : 0;
}

// Input ends at any point.
void MaybeCut(Draws& d, std::string& s) {
  if (!s.empty() && d.OneIn(5)) s.resize(d.Below(s.size() + 1));
}

std::string Keyboard(Draws& d) {
  std::string count = Count(d), s = White(d, 0, 2) + count;
  std::size_t n = CountOf(count);
  std::size_t extra = d.Below(3);  // one short, or one over
  n = n + extra > 0 ? n + extra - 1 : 0;
  for (long long v : Values(d, n)) {
    s += White(d, 1, 2) + (d.OneIn(15) ? d.Of(kNoNumber) : Typed(d, v));
  }
  return s + White(d, 0, 2);
}

std::string Random(Draws& d) {
  std::string count = d.OneIn(3) ? Typed(d, d.Between(kSurelyEven, 400)) : Count(d);
  return White(d, 0, 2) + count + (d.OneIn(3) ? " " + d.Of(kNoNumber) : "") + White(d, 0, 1);
}

// A sequence file: a count line, then value lines, short, blank, with words, white space and
// CR LF, more or fewer than the count, the last one ended or not.
std::string SequenceFile(Draws& d) {
  const char* const kEnd[] = {"\n", "\n", "\n", "\r\n", "\n\r"};
  const char* const kAfter[] = {"", "", " alma", "\tx 5", "\r", "\f9"};
  // 3 as an editor saves it in UTF-8 with a byte-order mark.
  const std::string kMarked = std::string("\xEF\xBB\xBF") + "3";
  std::string count = d.OneIn(12) ? kMarked : d.OneIn(12) ? "" : Count(d);
  std::string s = (d.OneIn(4) ? std::string(d.Of(kLineWhite)) : "") + count + d.Of(kAfter);
  std::size_t n = CountOf(count) + d.Below(5);
  n = n > 2 ? n - 2 : 0;
  for (long long v : Values(d, n)) {
    s += d.Of(kEnd);
    if (d.OneIn(8)) continue;  // a blank line
    std::string line = d.OneIn(15) ? d.Of(kNoNumber) : Typed(d, v);
    s += (d.OneIn(3) ? std::string(d.Of(kLineWhite)) : "") + line + d.Of(kAfter);
  }
  if (!d.OneIn(3)) s += d.Of(kEnd);
  MaybeCut(d, s);
  return s;
}

// The file's name: one word, ended by any white space or by the end of input, with more on its
// line that is never read.
std::string FileName(Draws& d, const Nest& nest) {
  std::string name;
  switch (d.Below(12)) {
    case 0:
      name = nest.file;
      break;
    case 1:
      name = d.OneIn(2) ? nest.folder : ".";
      break;
    case 2:
      // No file answers the last one: a name ends only at white space, and no file's name
      // holds a NUL byte.
      name = d.OneIn(2) ? "nincs.txt" : d.OneIn(2) ? "data.txtx" : std::string("data.txt\0x", 10);
      break;
    case 3:
      name = OnWindows() ? "" : "DATA.TXT";  // Windows' names know no case
      break;
    default:
      name = "data.txt";
  }
  const char* const kEnds[] = {" ", "\t", "\r", "\n", "\v", "\f", "\r\n", ""};
  const char* const kRest[] = {"", "\n", " x\n", "\tdata.txt\n", " 3 4\r\n", "data.txt"};
  std::string end = d.Of(kEnds);
  return (d.OneIn(4) ? "" : White(d, 1, 2)) + name + end + (end[0] ? d.Of(kRest) : "");
}

Case DrawTritest(Draws& d, const Nest& nest) {
  const char kChoices[] = {'b', 'b', 'r', 'f', 'f'};
  // The choices with the high bit set are other bytes too.
  const char kOthers[] = {'B',    'R',    'F',    'x',    '1', '\0',  '\xE1',
                          '\xFF', '\xE2', '\xF2', '\xE6', '-', '\x1A'};
  Case c;
  c.input = White(d, 0, 3);
  if (!d.OneIn(25)) c.input += d.OneIn(10) ? d.Of(kOthers) : d.Of(kChoices);
  char letter = c.input.empty() ? ' ' : c.input.back();
  if (letter == 'b') c.input += Keyboard(d);
  if (letter == 'r') c.input += Random(d);
  if (letter == 'f') c.input += FileName(d, nest);
  MaybeCut(d, c.input);
  c.stdinClosed = d.OneIn(50);
  c.data = SequenceFile(d);
  c.nested = SequenceFile(d);
  return c;
}

Expected ModelOfTritest(const Case& c, const Nest& nest) {
  return ModelTritest(c.stdinClosed ? "" : c.input, {{"data.txt", c.data}, {nest.file, c.nested}},
                      OnWindows());
}

// Words for trialdiv: numbers of every shape, composites near the top of the range among them.
std::string Word(Draws& d) {
  const char* const kWords[] = {"0",           "00",         "-0",          "+0",
                                "0abc",        "0.5",        "13abc",       "9.5",
                                "-2147483648", "2147483648", "-2147483649", "4294967296",
                                "4294967303",  "2147483646", "+2147483645", "0002147483643"};
  switch (d.Below(7)) {
    case 0:
      return d.Of(kNoNumber);
    case 1:
      return d.Of(kWords);
    case 2:
      return std::string(20 + d.Below(400), '9') + (d.OneIn(2) ? "" : "7");
    case 3:
      return Typed(d, 2147483647 - d.Between(0, 3000));
    default:
      return Typed(d, d.Between(-30, 200));
  }
}

Case DrawTrialdiv(Draws& d, const Nest&) {
  Case c;
  for (std::size_t n = 1 + d.Below(6); n > 0; --n) c.input += White(d, 0, 2) + Word(d);
  c.input += White(d, 0, 2);
  MaybeCut(d, c.input);
  c.stdinClosed = d.OneIn(50);
  return c;
}

Expected ModelOfTrialdiv(const Case& c, const Nest&) {
  return ModelTrialdiv(c.stdinClosed ? "" : c.input, OnWindows());
}

// tandem reads nothing: any bytes, any arguments, even no standard input at all.
Case DrawTandem(Draws& d, const Nest&) {
  Case c;
  for (std::size_t n = d.Below(40); n > 0; --n) c.input += static_cast<char>(d.Below(256));
  for (std::size_t n = d.Below(4); n > 0; --n) c.args.push_back(Word(d) + "x");
  c.stdinClosed = d.OneIn(5);
  return c;
}

Expected ModelOfTandem(const Case&, const Nest&) { return ModelTandem(); }

struct Generated : Row {
  const char* program;
  Case (*draw)(Draws&, const Nest&);
  Expected (*model)(const Case&, const Nest&);
  long long mostCost;  // a drawn input that costs more is drawn again
  int stream;          // of draws, each case its own
};

std::string Shown(const Case& c, const Nest& nest) {
  std::string s = "  standard input: " + Excerpt(c.input);
  if (c.stdinClosed) s += " (closed)";
  s += "\n  data.txt: " + Excerpt(c.data) + "\n  " + nest.file.substr(0, 60) + ".../data.txt (" +
       std::to_string(nest.file.size()) + " bytes): " + Excerpt(c.nested);
  for (const std::string& a : c.args) s += "\n  argument: " + Excerpt(a);
  return s + "\n";
}

// How the run differs from the model, "" where it does not.
std::string Differs(const Expected& e, const Result& r, std::chrono::microseconds took) {
  std::string what;
  bool outs = false;
  for (const std::string& out : e.outs) outs = outs || r.out == out;
  if (!outs) {
    what += SameBytes("standard output", "the model's", r.out, e.outs[0]).message();
    if (e.outs.size() > 1) what += "\n  (or the model's other: " + Excerpt(e.outs[1]) + ")";
    what += "\n";
  }
  if (r.err != e.err) {
    what += SameBytes("standard error", "the model's", r.err, e.err).message() + std::string("\n");
  }
  if (r.status != e.status) {
    what +=
        "status " + std::to_string(r.status) + ", the model's " + std::to_string(e.status) + "\n";
  }
  if (took > Bound()) {
    auto ms = [](std::chrono::microseconds t) { return std::to_string(t.count() / 1000) + " ms"; };
    what += "took " + ms(took) + " of processor time, more than " + ms(Bound()) + "\n";
  }
  return what;
}

class DialogueTest : public Table<Generated> {
 protected:
  // The run of `c`, and how it differs from the model. Its input stays open, as a terminal's
  // does, where the model's run does not read up to its end, so that the program must end
  // without waiting for more. Not under Windows, whose text mode waits for the byte after a CR.
  // The run gets the time left until `until`, and a third of the case's at most, so that a run
  // that hangs leaves time to cut its input down.
  std::string Check(const Case& c, Clock::time_point until) {
    Expected e = GetParam().model(c, nest_);
    std::ofstream(nest_.written, std::ios::binary) << c.nested;
    Call call;
    call.input = c.input;
    call.files = {{"data.txt", c.data}};
    call.args = c.args;
    call.stdinClosed = c.stdinClosed;
    call.inputHeldOpen = !e.readsToTheEnd && !c.stdinClosed && !OnWindows();
    // The harness takes each run's limit from TEST_TIMEOUT as the run starts.
    auto left = std::chrono::duration_cast<std::chrono::seconds>(until - Clock::now());
    std::string limit =
        std::to_string(std::max<long long>(1, std::min(left, RunLimit() / 3).count()));
    std::string was = std::to_string(RunLimit().count());
    setenv("TEST_TIMEOUT", limit.c_str(), 1);
    auto start = ChildrenTime();
    Result r = RunProgram(GetParam().program, call);
    auto took = ChildrenTime() - start;
    setenv("TEST_TIMEOUT", was.c_str(), 1);
    return Differs(e, r, took);
  }

  // `c` cut down, a piece at a time, for as long as it still fails and time is left; `differs`
  // says how the last cut fails.
  Case Shrink(Case c, std::string& differs, Clock::time_point until) {
    for (bool smaller = true; smaller && Clock::now() < until;) {
      smaller = false;
      auto keep = [&](const Case& shorter) {
        if (GetParam().model(shorter, nest_).cost > GetParam().mostCost) return false;
        std::string d = Check(shorter, until);
        if (d.empty()) return false;
        c = shorter;
        differs = d;
        return smaller = true;
      };
      for (std::string Case::*part : {&Case::input, &Case::data, &Case::nested}) {
        for (std::size_t piece = (c.*part).size(); piece > 0; piece /= 2) {
          for (std::size_t at = 0; at < (c.*part).size() && Clock::now() < until;) {
            Case shorter = c;
            (shorter.*part).erase(at, piece);
            if (!keep(shorter)) at += piece;
          }
        }
      }
      if (!c.args.empty() && Clock::now() < until) {
        Case fewer = c;
        fewer.args.pop_back();
        keep(fewer);
      }
    }
    return c;
  }

  Nest nest_;
};

TEST_P(DialogueTest, AgreesWithTheModel) {
  const Generated& g = GetParam();
  auto until = Clock::now() + RunLimit();  // 5 s before ctest stops the case
  Draws d(Seed(), g.stream);
  std::size_t draws = DrawsPerCase();
  for (std::size_t k = 1; k <= draws; ++k) {
    Case c;
    do {
      c = g.draw(d, nest_);
    } while (g.model(c, nest_).cost > g.mostCost);
    std::string differs = Check(c, until);
    if (differs.empty()) continue;
    ADD_FAILURE() << "seed " << Seed() << ", input " << k << " of " << draws
                  << " (DIALOGUE_SEED=" << Seed() << " draws them again):\n"
                  << Shown(c, nest_) << differs;
    Case shortest = Shrink(c, differs, until);
    ADD_FAILURE() << "the shortest input found that still fails:\n"
                  << Shown(shortest, nest_) << differs;
    return;
  }
}

const Generated kRows[] = {
    Generated{"Tritest1", TRITEST, DrawTritest, ModelOfTritest, kElements, 1},
    Generated{"Tritest2", TRITEST, DrawTritest, ModelOfTritest, kElements, 2},
    Generated{"Tritest3", TRITEST, DrawTritest, ModelOfTritest, kElements, 3},
    Generated{"Tritest4", TRITEST, DrawTritest, ModelOfTritest, kElements, 4},
    Generated{"Trialdiv1", TRIALDIV, DrawTrialdiv, ModelOfTrialdiv, kMostDivisions, 5},
    Generated{"Trialdiv2", TRIALDIV, DrawTrialdiv, ModelOfTrialdiv, kMostDivisions, 6},
    Generated{"Trialdiv3", TRIALDIV, DrawTrialdiv, ModelOfTrialdiv, kMostDivisions, 7},
    Generated{"Trialdiv4", TRIALDIV, DrawTrialdiv, ModelOfTrialdiv, kMostDivisions, 8},
    Generated{"Tandem", TANDEM, DrawTandem, ModelOfTandem, 0, 9}};

INSTANTIATE_TEST_SUITE_P(Generated, DialogueTest, testing::ValuesIn(kRows), ByName());

}  // namespace
