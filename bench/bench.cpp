// Times each program's heavy case, best of several runs, beside a yardstick that does the same
// work without the program around it, and reads peak memory from the child's own accounting.
// The programs' paths and the folder for the generated inputs come from the build.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sample {
  double seconds = 1e30;  // best of the runs
  double peakMiB = 0;     // largest of the runs
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

// One run in the folder of `out`: the file `input` is fed in through a pipe, stdout goes to `out`.
// The driver keeps no large data of its own, since a child's peak memory counts what it had before
// exec too. A program that stops reading before the end of its input ends the feed, not the driver:
// main ignores SIGPIPE, and the child gets it back before exec.
Sample RunOnce(const std::vector<std::string>& argv, const std::string& input,
               const std::string& out) {
  int in[2];
  if (pipe(in) != 0) Fail(std::string("pipe: ") + std::strerror(errno));
  int from = open(input.c_str(), O_RDONLY);
  if (from < 0) Fail(input + ": " + std::strerror(errno));
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid < 0) Fail(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || chdir(std::filesystem::path(out).parent_path().c_str()) != 0 ||
        dup2(in[0], 0) < 0 || dup2(o, 1) < 0) {
      _exit(127);
    }
    close(in[0]);
    close(in[1]);
    close(o);
    close(from);
    signal(SIGPIPE, SIG_DFL);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  char buf[65536];
  ssize_t n;
  while ((n = read(from, buf, sizeof buf)) > 0) {
    if (write(in[1], buf, static_cast<std::size_t>(n)) != n) break;  // the program stopped reading
  }
  if (n < 0) Fail(input + ": " + std::strerror(errno));
  close(from);
  close(in[1]);
  int status = 0;
  rusage use{};
  while (wait4(pid, &status, 0, &use) < 0) {
    if (errno != EINTR) Fail(std::string("wait4: ") + std::strerror(errno));
  }
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (WIFSIGNALED(status))
    Fail(argv[0] + " was killed by signal " + std::to_string(WTERMSIG(status)));
  if (WEXITSTATUS(status) != 0) {
    Fail(argv[0] + " ended with status " + std::to_string(WEXITSTATUS(status)));
  }
  // ru_maxrss is in KiB on Linux and the BSDs, in bytes on macOS.
#ifdef __APPLE__
  constexpr double kPerMiB = 1024.0 * 1024.0;
#else
  constexpr double kPerMiB = 1024.0;
#endif
  return {took.count(), static_cast<double>(use.ru_maxrss) / kPerMiB};
}

// Runs `a` and, when given, `b` by turns, so that both meet the same moods of a shared machine.
std::pair<Sample, Sample> Best(int runs, const std::vector<std::string>& a,
                               const std::vector<std::string>& b, const std::string& input,
                               const std::string& out) {
  Sample sa, sb;
  auto keep = [&](Sample& best, const std::vector<std::string>& argv) {
    Sample x = RunOnce(argv, input, out);
    best.seconds = std::min(best.seconds, x.seconds);
    best.peakMiB = std::max(best.peakMiB, x.peakMiB);
  };
  for (int i = 0; i < runs; ++i) {
    keep(sa, a);
    if (!b.empty()) keep(sb, b);
  }
  return {sa, sb};
}

// The cores that this process may use: taskset can allow fewer than the machine has.
long Cores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return sysconf(_SC_NPROCESSORS_ONLN);
}

bool MemoryOk(const Sample& s, double elements) {
  return s.peakMiB <= (4 * elements) / (1 << 20) + 4;
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[128];
  std::snprintf(text, sizeof text, format, args...);
  return text;
}

// Writes `path` line by line; `line(i)` gives line i, counting from 0.
template <typename Line>
std::string Input(const std::filesystem::path& path, long long lines, Line line) {
  std::ofstream f(path, std::ios::binary);
  for (long long i = 0; i < lines; ++i) f << line(i) << '\n';
  f.close();
  if (!f) Fail("cannot write " + path.string());
  return path.string();
}

// One heavy case, beside the yardstick that does its work without the program, when there is one.
struct Case {
  const char* name;
  std::vector<std::string> program;
  std::vector<std::string> yardstick;  // empty: none
  double ratioLimit;                   // of the program's time to the yardstick's
  double elements;                     // the sequence's size, 0 for no sequence
  std::string input;                   // fed to standard input
  int runs;
};

}  // namespace

int main() {
  signal(SIGPIPE, SIG_IGN);
  std::filesystem::path dir = BENCH_DATA;
  std::filesystem::create_directories(dir);
  std::string out = (dir / "stdout").string();

  const long long lines = 10'000'000, draws = 100'000'000, values = 1'000'000;
  std::string sequence = Input(dir / "sequence.txt", lines + 1, [&](long long i) {
    return i == 0 ? lines : (i * 7919) % 2000001 - 1000000;
  });
  const Case cases[] = {
      // The same loop as its yardstick: one run of either varies by some 4 % here, so the best
      // of five stays within 5 % of the other's unless the program adds work of its own.
      {"trialdiv 2147483647",
       {TRIALDIV},
       {DIVISIONS, "2147483647"},
       1.05,
       0,
       Input(dir / "prime.txt", 1, [](long long) { return "2147483647"; }),
       5},
      {"tritest file, 10,000,000 lines",
       {TRITEST},
       {READLINES, sequence},
       1.0,
       lines,
       Input(dir / "file-choice.txt", 1, [](long long) { return "f sequence.txt"; }),
       5},
      {"tritest random, 100,000,000",
       {TRITEST},
       {},
       0,
       draws,
       Input(dir / "random.txt", 1, [](long long) { return "r 100000000"; }),
       3},
      {"tritest keyboard, 1,000,000 piped",
       {TRITEST},
       {},
       0,
       values,
       Input(dir / "typed.txt", values + 1,
             [&](long long i) {
               return i == 0 ? "b " + std::to_string(values) : std::to_string(i % 1000);
             }),
       3},
  };

  std::printf("| %-34s | %-30s | %-64s | %s |\n", "case", "time (best)", "measure", "target");
  std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(32, '-').c_str(),
              std::string(66, '-').c_str(), "--------");
  int missed = 0;
  for (const Case& c : cases) {
    auto [program, yardstick] = Best(c.runs, c.program, c.yardstick, c.input, out);
    std::string took = Format("%.2f s", program.seconds);
    std::string measure;
    bool met = true;
    if (!c.yardstick.empty()) {
      double ratio = program.seconds / yardstick.seconds;
      took += Format(", yardstick %.2f s", yardstick.seconds);
      measure = Format("ratio %.3f (<= %.2f)", ratio, c.ratioLimit);
      met = ratio <= c.ratioLimit;
    }
    if (c.elements > 0) {
      if (!measure.empty()) measure += ", ";
      measure +=
          Format("%.1f ns/el, %.2f B/el (<= 4 B/el + 4 MiB)", program.seconds / c.elements * 1e9,
                 program.peakMiB * (1 << 20) / c.elements);
      met = met && MemoryOk(program, c.elements);
    }
    if (!met) ++missed;
    std::printf("| %-34s | %-30s | %-64s | %s |\n", c.name, took.c_str(), measure.c_str(),
                met ? "met" : "MISSED");
  }
  std::printf("\n%ld cores; %s\n", Cores(), missed ? "some targets MISSED" : "all targets met");
  return missed ? 1 : 0;
}
