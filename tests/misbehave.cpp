// A program at fault in the way that MISBEHAVE names, for the harness's own cases:
//   hang    never ends
//   flood   writes to its standard output without end
//   deaf    writes "?\n", then never reads its input and never ends
//   orphan  ends at once, leaving a child that ignores SIGTERM and SIGHUP (which the end of a
//           terminal's session sends) and holds its output
//   early   ends at once, reading nothing
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void Hang() {
  for (;;) pause();
}

}  // namespace

int main() {
  const char* fault = std::getenv("MISBEHAVE");
  std::string f = fault ? fault : "";
  if (f == "hang") Hang();
  if (f == "flood") {
    static char block[1 << 16];
    std::memset(block, 'x', sizeof block);
    for (;;) {
      if (write(1, block, sizeof block) < 0) return 1;
    }
  }
  if (f == "deaf") {
    if (write(1, "?\n", 2) != 2) return 1;
    Hang();
  }
  if (f == "orphan") {
    // Ignored before the fork, so that the child never has a moment without.
    signal(SIGTERM, SIG_IGN);
    signal(SIGHUP, SIG_IGN);
    pid_t child = fork();
    if (child < 0) return 1;
    if (child == 0) Hang();
    return 0;
  }
  return f == "early" ? 0 : 2;
}
