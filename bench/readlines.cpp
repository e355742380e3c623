// The yardstick for tritest's file source: a plain getline + atoi loop into a vector.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::ifstream f(argc > 1 ? argv[1] : "");
  std::string sor;
  std::getline(f, sor);
  int n = std::atoi(sor.c_str());
  std::vector<int> t;
  for (int i = 0; i < n; ++i) {
    std::getline(f, sor);
    t.push_back(std::atoi(sor.c_str()));
  }
  long long odd = 0;
  for (int v : t) odd += v & 1;
  std::printf("%zu %lld\n", t.size(), odd);
  return 0;
}
