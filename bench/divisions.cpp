// The yardstick for trialdiv: nothing but its trial divisions, for the number on the command line.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  int p = argc > 1 ? std::atoi(argv[1]) : 0;
  bool l = p > 1;
  for (int i = 2; i <= p / 2 && l; ++i) l = p % i != 0;
  std::puts(l ? "prim" : "nem prim");
  return 0;
}
