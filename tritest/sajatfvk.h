// The three ways of filling the sequence, VelGeneral (random values), OlvasFajl (a sequence
// file) and OlvasBill (the keyboard), and their steps: Atalakit converts a file's line,
// Helyfoglal makes room for the count, OlvasSor reads a line, Olvashatatlan tells a name that is
// no file, NincsMemoria ends a shortage.
#pragma once

#include <cctype>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

// atoi's rule, with digits beyond 32 bits held at the nearest limit as the keyboard read
// does (atoi's result there is undefined).
inline int Atalakit(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  bool negativ = i < s.size() && s[i] == '-';
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
  long long szam = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    if (szam <= INT_MAX) szam = szam * 10 + (s[i] - '0');
  }
  if (negativ) szam = -szam;
  return szam < INT_MIN ? INT_MIN : szam > INT_MAX ? INT_MAX : static_cast<int>(szam);
}

// Every shortage of memory ends the run this way: main makes it the new-handler, and it is
// called for a size past what a container holds, which on a 32-bit target a count can reach.
inline void NincsMemoria() {
  std::cerr << "Nincs eleg memoria" << std::endl;
  std::exit(4);
}

// Making room for the whole count first keeps the sequence at 4 bytes an element and lets
// a count that cannot fit fail before any work is done.
inline void Helyfoglal(std::vector<int>& t, int n) {
  if (n <= 0) return;
  if (static_cast<std::size_t>(n) > t.max_size() - t.size()) NincsMemoria();
  t.reserve(t.size() + static_cast<std::size_t>(n));
}

// getline stops at the most a string can hold and fails the file: a line that long is a
// shortage too, not a shorter line.
inline void OlvasSor(std::ifstream& f, std::string& sor) {
  std::getline(f, sor);
  if (sor.size() == sor.max_size()) NincsMemoria();
}

// A name that opens but does not read as a file. A directory opens on POSIX systems, and how a
// library reports the failed read is its own choice (libstdc++ sets badbit, libc++ sees an empty
// file), so a directory is told by its name. badbit after the first read is the standard's mark
// of any other read error, where the library reports one.
inline bool Olvashatatlan(const std::string& fname, std::ifstream& f) {
  std::error_code ec;
  if (std::filesystem::is_directory(fname, ec)) return true;
  f.peek();
  return f.bad();
}

inline void VelGeneral(std::vector<int>& t) {
  int n = 0;  // 0 when no count can be read; a count beyond 32 bits is its nearest limit
  std::cout << "Hany elem lesz?\n";
  std::cin >> n;
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  Helyfoglal(t, n);
  for (int i = 0; i < n; ++i) {
    int szam = std::rand() % 100;
    t.push_back(szam);
  }
}

inline void OlvasFajl(std::vector<int>& t) {
  std::string fname;
  std::cout << "kerem a fajl nevet\n";
  std::cin >> fname;
  // The system takes a name only up to a NUL byte, so a name that holds one names no file:
  // opening its start would read another file than the one named.
  std::ifstream f;
  if (fname.find('\0') == std::string::npos) f.open(fname);
  if (!f.is_open() || Olvashatatlan(fname, f)) {
    std::cerr << "Hibas fajlnev\n";
    std::exit(3);
  }
  std::string sor;
  OlvasSor(f, sor);
  int n = Atalakit(sor);
  Helyfoglal(t, n);
  // Past the end of the file getline leaves sor as it was, so a short file repeats
  // its last line when that line had no line feed, and gives 0s when it had one.
  for (int i = 0; i < n; ++i) {
    OlvasSor(f, sor);
    t.push_back(Atalakit(sor));
  }
}

inline void OlvasBill(std::vector<int>& t) {
  int n = 0;  // 0 when no count can be read; a count beyond 32 bits is its nearest limit
  // A non-number stores 0 and a number beyond 32 bits its nearest limit; the reads after
  // either store nothing and so keep that value. 0 when input ends before any value.
  int szam = 0;
  std::cout << "Hany elem lesz?\n";
  std::cin >> n;
  Helyfoglal(t, n);
  for (int i = 0; i < n; ++i) {
    std::cout << "kerem a(z) " << i + 1 << ". elemet\n";
    std::cin >> szam;
    t.push_back(szam);
  }
}
