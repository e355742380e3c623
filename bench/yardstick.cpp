// The yardsticks: each does one heavy case's work the plainest way, and writes the same bytes as
// the program does, so that the program's time against its yardstick's says what the program
// adds to the work. The first argument names the case; nothing is shared with the programs, and
// the texts are the suite's expectations (tests/expected.h).
//   prime     trialdiv's: the prompt, one word, (p - 3) / 2 trial divisions, the verdict
//   tritest   tritest's: the menu, its letter, and then its source's work:
//             f  the file named on standard input: one line buffer, the count reserved first,
//                atoi's rule;
//             r  the count, srand(time), rand() % 100 into a sequence reserved first;
//             b  the count, and a prompt flushed before each value's read;
//             and the three checks' loops and their verdicts.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "expected.h"

namespace {

int Convert(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool minus = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long long v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    if (v <= INT_MAX) v = v * 10 + (s[i] - '0');
  }
  if (minus) v = -v;
  return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

void Verdicts(const std::vector<int>& t) {
  unsigned product = 1;
  bool even = false;
  int odd = 0;
  for (int v : t) product *= static_cast<unsigned>(v);
  for (int v : t) even = even || v % 2 == 0;
  for (int v : t) odd += std::abs(v % 2);
  bool counted = static_cast<std::size_t>(odd) != t.size();
  std::cout << Verdict(1, product % 2 == 0) << Verdict(2, even) << Verdict(3, counted);
}

}  // namespace

int main(int argc, char** argv) {
  std::string kind = argc > 1 ? argv[1] : "";
  if (kind == "prime") {
    std::string s;
    std::cout << kPrompt;
    std::cin >> s;
    int p = Convert(s);
    bool l = p > 1;
    for (int i = 2; i <= p / 2 && l; ++i) l = p % i != 0;
    std::cout << (l ? kPrim : kNemPrim) << std::endl;
    return 0;
  }
  if (kind != "tritest") return 2;
  std::vector<int> t;
  char ch = 0;
  std::cout << kMenu;
  std::cin >> ch;
  if (ch == 'f') {
    std::string name;
    std::cout << kFileName;
    std::cin >> name;
    std::ifstream f(name);
    std::string sor;
    std::getline(f, sor);
    int n = Convert(sor);
    t.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    for (int i = 0; i < n; ++i) {
      std::getline(f, sor);
      t.push_back(Convert(sor));
    }
  } else {
    int n = 0;
    std::cout << kCount;
    std::cin >> n;
    if (ch == 'r') std::srand(static_cast<unsigned>(std::time(nullptr)));
    t.reserve(n > 0 ? static_cast<std::size_t>(n) : 0);
    int szam = 0;
    for (int i = 0; i < n; ++i) {
      if (ch == 'r') {
        szam = std::rand() % 100;
      } else {
        std::cout << kElementBefore << i + 1 << kElementAfter;
        std::cin >> szam;
      }
      t.push_back(szam);
    }
  }
  Verdicts(t);
  return 0;
}
