// A program at fault in the way that MISBEHAVE names, for the harness's own cases. Each of its
// processes holds a shared lock (flock) on the file that MISBEHAVE_HOLD names, where it names one,
// so that a case can tell when all of them are gone.
//   hang          never ends
//   unmoved       the same, but ignores SIGINT, SIGTERM and SIGHUP
//   numb          turns its terminal's echo off, writes "?\n", then neither reads nor ends
//   flood         writes to its standard output without end
//   flood-errors  the same to its standard error
//   bound         writes exactly 1 MiB to its standard output and as much to its standard error
//   sated         writes "?\n", reads 4 KiB of its input, then reads no more and never ends
//   deaf          closes its standard input and never ends
//   drain         writes "?\n", then reads its input to its end, and ends
//   mute          the same, but closes its standard output and error before it reads
//   leave         tries to move into its parent's process group, out of its own, writes "left\n"
//                 to its standard error where it could, and never ends
//   orphan        ends at once, leaving a child that ignores SIGTERM and SIGHUP (which the end of
//                 a terminal's session sends) and holds its output
//   detached      the same, but the child lets go of its input and output
//   escape        ends at once, leaving a child in a session of its own (setsid) that holds its
//                 output until it can take a shared lock on the file that MISBEHAVE_RELEASE names
//   signals       ignores SIGINT, SIGTERM and SIGHUP, leaves a child that does too and holds its
//                 output, sends each of them to its group and to its parent, and never ends
//   reaper        waits for each child of its own, and ends
//   busy          uses a fifth of a second of processor time, and ends
//   pristine      ends with 1 where it has a descriptor beside 0, 1 and 2, or a signal ignored or
//                 blocked (what exec keeps), each named on its standard error
//   sigpipe       writes to a pipe without a reader, which kills it at SIGPIPE's default
//   early         ends at once, reading nothing
//   echo          writes each of its arguments and "\n", then copies its standard input to its
//                 standard output until its end, and ends; with 1 where it has none or cannot
//                 read it
//   data          writes what data.txt holds in the folder where it started, and ends; with 1
//                 where it cannot read it
//   slow          three times writes "?\n", reads a line of its input and waits 1.5 s, and ends
//   linger        waits for the end of its input, 5 s at most, and ends
//   greedy        ends with 3 where it cannot map 256 MiB of memory
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>

namespace {

[[noreturn]] void Hang() {
  for (;;) pause();
}

[[noreturn]] void Flood(int fd) {
  static char block[1 << 16];
  std::memset(block, 'x', sizeof block);
  for (;;) {
    if (write(fd, block, sizeof block) < 0) _exit(1);
  }
}

bool WriteAll(int fd, std::size_t n) {
  static char block[1 << 16];
  std::memset(block, 'x', sizeof block);
  for (ssize_t k = 0; n > 0; n -= static_cast<std::size_t>(k)) {
    if ((k = write(fd, block, std::min(n, sizeof block))) <= 0) return false;
  }
  return true;
}

// A lock on the file that `variable` names, shared, which every child inherits: false where it
// names one that cannot be locked.
bool Lock(const char* variable) {
  const char* name = std::getenv(variable);
  if (!name) return true;
  int fd = open(name, O_RDONLY);
  return fd >= 0 && flock(fd, LOCK_SH) == 0;
}

void Ignore(std::initializer_list<int> signals) {
  for (int s : signals) signal(s, SIG_IGN);
}

// A child that outlives the program, `detach`ed from its streams or holding them. Its signals
// are ignored before the fork, so that it never has a moment without.
int Orphan(bool detach) {
  Ignore({SIGTERM, SIGHUP});
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    int null = open("/dev/null", O_RDWR);
    if (detach && (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0)) {
      _exit(1);
    }
    Hang();
  }
  return 0;
}

// Reads up to `most` bytes of its input, or to its end; false on an error.
bool ReadUpTo(std::size_t most) {
  char buf[4096];
  ssize_t n = 1;
  for (std::size_t got = 0; got < most && n > 0; got += static_cast<std::size_t>(n)) {
    n = read(0, buf, std::min(sizeof buf, most - got));
  }
  return n >= 0;
}

int Escape() {
  pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    setsid();
    _exit(Lock("MISBEHAVE_RELEASE") ? 0 : 1);
  }
  return 0;
}

[[noreturn]] void Signals() {
  const int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  Ignore({SIGINT, SIGTERM, SIGHUP});
  pid_t child = fork();
  if (child < 0) _exit(1);
  if (child == 0) Hang();
  for (int s : kSignals) {
    kill(0, s);
    kill(getppid(), s);
  }
  Hang();
}

// Copies `from` to the standard output to its end; false on an error.
bool Copy(int from) {
  char buf[4096];
  ssize_t n;
  while ((n = read(from, buf, sizeof buf)) > 0) {
    if (write(1, buf, static_cast<std::size_t>(n)) != n) return false;
  }
  return n == 0;
}

// Three prompts, each answered by a line: so slow that the answers take 4.5 s.
int Slow() {
  for (int i = 0; i < 3; ++i) {
    char c = 0;
    if (write(1, "?\n", 2) != 2) return 1;
    while (c != '\n') {
      if (read(0, &c, 1) != 1) return 1;
    }
    timespec wait{1, 500000000};
    while (nanosleep(&wait, &wait) != 0) {
    }
  }
  return 0;
}

int Pristine() {
  int faults = 0;
  for (int fd = 3; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) faults += std::fprintf(stderr, "descriptor %d open\n", fd) > 0;
  }
  sigset_t blocked;
  sigprocmask(SIG_BLOCK, nullptr, &blocked);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction action {};
    if (sigaction(s, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) {
      faults += std::fprintf(stderr, "signal %d ignored\n", s) > 0;
    }
    if (sigismember(&blocked, s) == 1) faults += std::fprintf(stderr, "signal %d blocked\n", s) > 0;
  }
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const char* fault = std::getenv("MISBEHAVE");
  std::string f = fault ? fault : "";
  if (f == "pristine") return Pristine();
  bool input = fcntl(0, F_GETFD) != -1;  // before the lock's descriptor can take fd 0
  if (!Lock("MISBEHAVE_HOLD")) return 2;
  if (f == "hang") Hang();
  if (f == "unmoved") {
    Ignore({SIGINT, SIGTERM, SIGHUP});
    Hang();
  }
  if (f == "numb") {
    termios t{};
    if (tcgetattr(0, &t) != 0) return 1;
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    if (tcsetattr(0, TCSANOW, &t) != 0 || write(1, "?\n", 2) != 2) return 1;
    Hang();
  }
  if (f == "flood") Flood(1);
  if (f == "flood-errors") Flood(2);
  if (f == "bound") return WriteAll(1, 1 << 20) && WriteAll(2, 1 << 20) ? 0 : 1;
  if (f == "sated" || f == "drain" || f == "mute") {
    if (write(1, "?\n", 2) != 2) return 1;
    if (f == "mute" && (close(1) != 0 || close(2) != 0)) return 1;
    if (f == "sated") {
      ReadUpTo(4096);
      Hang();
    }
    return ReadUpTo(SIZE_MAX) ? 0 : 1;
  }
  if (f == "deaf") {
    close(0);
    Hang();
  }
  if (f == "leave") {
    if (setpgid(0, getpgid(getppid())) == 0 && write(2, "left\n", 5) != 5) return 1;
    Hang();
  }
  if (f == "orphan" || f == "detached") return Orphan(f == "detached");
  if (f == "escape") return Escape();
  if (f == "signals") Signals();
  if (f == "reaper") {
    while (wait(nullptr) > 0) {
    }
    return 0;
  }
  if (f == "busy") {
    while (std::clock() < CLOCKS_PER_SEC / 5) {
    }
    return 0;
  }
  if (f == "sigpipe") {
    int ends[2];
    if (pipe(ends) != 0) return 1;
    close(ends[0]);
    if (write(ends[1], "x", 1) < 0) return 1;
    return 1;
  }
  if (f == "echo") {
    for (int i = 1; i < argc; ++i) {
      if (std::printf("%s\n", argv[i]) < 0) return 1;
    }
    return std::fflush(stdout) == 0 && input && Copy(0) ? 0 : 1;
  }
  if (f == "data") {
    int fd = open("data.txt", O_RDONLY);
    return fd >= 0 && Copy(fd) ? 0 : 1;
  }
  if (f == "slow") return Slow();
  if (f == "linger") {
    pollfd end{0, POLLIN, 0};
    return poll(&end, 1, 5000) >= 0 ? 0 : 1;
  }
  if (f == "greedy") {
    void* memory = mmap(nullptr, std::size_t{256} << 20, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? 3 : 0;
  }
  return f == "early" ? 0 : 2;
}
