// trialdiv: ask for a whole number until one is given, then say whether it is prime.
// fuzz/trialdiv_fuzz.cpp compiles this file too, with main renamed, to call Atalakit and Rossz.
#include <algorithm>
#include <cctype>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>

void NincsMemoria() {
  std::cerr << "Nincs eleg memoria" << std::endl;
  std::exit(4);
}

// atoi's rule, except that digits beyond the 32-bit range give a value past it on their
// sign's side (atoi's result there is undefined), so such a word can be refused rather than
// misread. The digits are held at 2^32, beyond both limits, so that none can overflow.
long long Atalakit(const std::string& s) {
  constexpr long long kTul = 1LL << 32;
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negativ = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long long szam = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    szam = std::min(szam * 10 + (s[i] - '0'), kTul);
  }
  return negativ ? -szam : szam;
}

// A word is refused when no number starts it ("0" itself excepted) or its number is
// beyond 32 bits.
bool Rossz(const std::string& s, long long szam) {
  return (szam == 0 && s != "0") || szam < INT_MIN || szam > INT_MAX;
}

int Egeszbeolvas() {
  std::string s;
  long long szam;
  bool rossz;
  do {
    std::cout << "kerem a szamot:";
    std::cin >> s;
    // The read stops at the most a string can hold: a word that long is a shortage of
    // memory, not a shorter word with another after it.
    if (s.size() == s.max_size()) NincsMemoria();
    if (!std::cin) {
      // No word can come any more: end the prompt's line instead of asking forever.
      std::cout << std::endl;
      std::exit(1);
    }
    szam = Atalakit(s);
    rossz = Rossz(s, szam);
  } while (rossz);
  return static_cast<int>(szam);
}

bool prim(int p) {
  bool l = p > 1;
  for (int i = 2; i <= p / 2 && l; ++i) l = p % i != 0;
  return l;
}

int main() {
  std::set_new_handler(NincsMemoria);
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // a vanished reader must not change the exit status
#endif
  int n = Egeszbeolvas();
  if (prim(n)) {
    std::cout << "prim" << std::endl;
  } else {
    std::cout << "nem prim" << std::endl;
  }
  return 0;
}
