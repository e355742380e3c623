// trialdiv: ask for a whole number until one is given, then say whether it is prime.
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

// atoi's rule, except that digits beyond the 32-bit range give a value just past it
// (atoi's result there is undefined), so such a word can be refused rather than misread.
long long Atalakit(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negativ = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long long szam = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    if (szam <= INT_MAX) szam = szam * 10 + (s[i] - '0');
  }
  return negativ ? -szam : szam;
}

int Egeszbeolvas() {
  std::string s;
  long long szam;
  bool rossz;
  do {
    std::cout << "kerem a szamot:";
    std::cin >> s;
    if (!std::cin) {
      // No word can come any more: end the prompt's line instead of asking forever.
      std::cout << std::endl;
      std::exit(1);
    }
    szam = Atalakit(s);
    rossz = (szam == 0 && s != "0") || szam < INT_MIN || szam > INT_MAX;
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
