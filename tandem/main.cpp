// tandem: multiply 0,1,2,3 by itself element by element and print the products.
// tests/functions_test.cpp compiles this file too, with main renamed, to call Osszead.
#include <csignal>
#include <cstdint>
#include <iostream>
#include <vector>

// z[i] = x[i] * y[i], wrapping around at 32 bits. z takes the length of x;
// a y shorter than x is never read past its end: the missing factors count as 0.
void Osszead(std::vector<int>& x, std::vector<int>& y, std::vector<int>& z) {
  z.resize(x.size(), 0);
  for (std::size_t i = 0; i < x.size(); ++i) {
    // Signed overflow is undefined; the unsigned product wraps as wanted.
    std::uint32_t szorzat = i < y.size() ? std::uint32_t(x[i]) * std::uint32_t(y[i]) : 0;
    z[i] = static_cast<int>(szorzat);
  }
}

int main() {
#ifdef SIGPIPE
  std::signal(SIGPIPE, SIG_IGN);  // a vanished reader must not change the exit status
#endif
  std::vector<int> a(4, 0);
  std::vector<int> b(4, 0);
  std::vector<int> c;
  for (int i = 0; i < 4; ++i) {
    a[i] = i;
    b[i] = i;
  }
  Osszead(a, b, c);
  for (int i = 0; i < 4; ++i) std::cout << c[i] << std::endl;
  std::cout << "Hello world!" << std::endl;
  return 0;
}
