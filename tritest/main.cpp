// tritest: fill a sequence from the keyboard, a random generator or a file, then tell
// by three methods whether it holds an even number.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <new>
#include <vector>

#include "sajatfvk.h"

// The product is even exactly when some factor is; wrapping keeps the lowest bit.
bool Feladat1(const std::vector<int>& t) {
  std::uint32_t s = 1;  // unsigned: signed overflow would be undefined
  for (std::size_t i = 0; i < t.size(); ++i) s *= static_cast<std::uint32_t>(t[i]);
  return s % 2 == 0;
}

bool Feladat2(const std::vector<int>& t) {
  bool l = false;
  for (std::size_t i = 0; i < t.size(); ++i) l = l || t[i] % 2 == 0;
  return l;
}

// Some element is even exactly when not all of them are odd.
bool Feladat3(const std::vector<int>& t) {
  int s = 0;
  for (std::size_t i = 0; i < t.size(); ++i) s += std::abs(t[i] % 2);
  bool l = static_cast<std::size_t>(s) != t.size();
  return l;
}

void Adatbeker(std::vector<int>& t) {
  char ch = 0;  // stays 0, no choice, when input ends first
  std::cout << "V\xE1lassz :\n"
               "(b) billenytuzet\n"
               "(r) random generalt\n"
               "(f) Fajlbol\n";
  std::cin >> ch;
  if (ch == 'f') {
    OlvasFajl(t);
  } else if (ch == 'r') {
    VelGeneral(t);
  } else if (ch == 'b') {
    OlvasBill(t);
  } else {
    std::exit(1);
  }
}

int main() {
  std::set_new_handler(NincsMemoria);
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // a vanished reader must not change the exit status
#endif
  std::vector<int> x;
  Adatbeker(x);
  std::cout << (Feladat1(x) ? "volt paros f1() szerint\n" : "nem volt paros f1() szerint\n");
  std::cout << (Feladat2(x) ? "volt paros f2() szerint\n" : "nem volt paros f2() szerint\n");
  std::cout << (Feladat3(x) ? "volt paros f3() szerint\n" : "nem volt paros f3() szerint\n");
  return 0;
}
