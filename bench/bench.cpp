// ./run bench: times the heavy cases of trialdiv and tritest, the median of several runs, beside
// their yardstick (yardstick.cpp, built with the programs' flags), which does the same work the
// plainest way and writes the same bytes; reads peak memory from each child's own accounting.
// Every run's output must be the case's, byte for byte, before its time counts. A case meets its
// target when the program takes 0.9 to 1.1 times its yardstick's time and at most 1 MiB more
// memory: doing less work than the case fixes (a square-root bound in trialdiv) misses it as
// surely as doing more, or a sequence that grows instead of being reserved (the keyboard case's
// 1,048,577 values are one more than a power of two, so that the last growth holds twice the
// sequence). The runs share one core, since moves between cores, and a pipe's two ends on two,
// varied more than the differences looked for. The programs' paths and the folder for the
// generated inputs come from the build.
//
// A warm start of ./run tandem meets its target when it takes at most 1.3 times as long as
// `cmake --build` of tandem with nothing to do, the medians of runs taken by turns: in this
// tree, in a copy of it under a folder whose name holds accents and a blank, and in one in a
// folder reached through a symbolic link, which the driver makes and builds first (a run that
// slept 0.1 s before the program missed it). The status is 1 where a case missed its target.
//
// The inputs are on the disk before the first run (fsync), and each case's first run of each
// program is not counted: a run that met the writeback of a freshly written input, or read it
// and the programs from the disk, took up to 1.26 times as long as the runs after it. What the
// runs say on standard error goes to a file, so that ./run's start is timed as through a pipe,
// and a line at a terminal says what runs. `bench once` (./run bench once) runs each case and
// each start once, and checks its output as every run's is checked, but judges no time: its
// status is 0 where every output was right.
//
// Measured on a machine of 15 cores, with Debian's hardening flags: unchanged programs gave
// ratios from 0.91 to 1.08; a trialdiv with a square-root bound 0.002, and one that goes on to
// half of a composite number 426 (2.42 s for 2147483646, against 2.58 ms); a tritest made 20 %
// slower 1.10 to 1.34 in each source, and one without its reserve peaked 4 to 130 MiB above the
// yardstick. One run, on that machine idle, the first after a fresh clone's build:
//
//   | case                               | time (median), yardstick's   | ratio (0.9 to 1.1) |
//   |------------------------------------|------------------------------|--------------------|
//   | trialdiv 2147483647                | 2.01 s, 2.01 s               | 0.999              |
//   | trialdiv 2147483646                | 0.00152 s, 0.00155 s         | 0.978              |
//   | tritest file, 10,000,000 lines     | 0.34 s, 0.333 s              | 1.021              |
//   | tritest random, 100,000,000        | 1.14 s, 1.15 s               | 0.989              |
//   | tritest keyboard, 1,048,577 piped  | 1.78 s, 1.79 s               | 0.994              |
//   the peaks within 0.1 MiB of the yardsticks'; and the warm starts of ./run tandem, against
//   cmake --build: 1.28 in this tree (0.104 s, 0.081 s), 1.26 under "ősz ű", 1.26 through a
//   symbolic link. Other runs that day gave 1.26 to 1.31, as the tree of the release before
//   this did: ./run's part is a second cmake's start and bash's, some 20 ms.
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

#include "expected.h"

namespace {

struct Sample {
  double seconds = 0;  // of one run, or the runs' median
  double peakMiB = 0;  // of one run, or the largest of the runs
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "bench: %s\n", what.c_str());
  std::exit(1);
}

// What a case's runs must write: `head`, then the element prompts 1 to `prompts`, then `tail`.
struct Output {
  std::string head;
  int prompts = 0;
  std::string tail = "";
};

// Whether the file at `path` holds exactly `want`, read and made a piece at a time, so that the
// driver stays small: a child's peak memory counts what the driver had when it forked.
bool Holds(const std::string& path, const Output& want) {
  std::ifstream f(path, std::ios::binary);
  std::string got;
  auto next = [&](const std::string& piece) {
    got.resize(piece.size());
    return f.read(&got[0], static_cast<std::streamsize>(piece.size())) && got == piece;
  };
  bool same = next(want.head);
  for (int i = 1; same && i <= want.prompts; ++i) {
    same = next(ElementPrompt(i));
  }
  return same && next(want.tail) && f.peek() == std::ifstream::traits_type::eof();
}

// One run in `folder`, as a shell's cd there leaves it (PWD names it as given, through any
// symbolic link), or else in the folder of `out`: the file `input` is fed in through a pipe,
// stdout goes to `out`, and stderr beside it, to `out`.err. A program that stops reading before the
// end of its input ends the feed, not the driver: main ignores SIGPIPE, and the child gets it back
// before exec.
Sample RunOnce(const std::vector<std::string>& argv, const std::string& input,
               const std::string& out, const std::string& folder = "") {
  std::string cwd = folder.empty() ? std::filesystem::path(out).parent_path().string() : folder;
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
    // What a run says goes beside its output, so that ./run's start is timed as through a pipe.
    int e = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (o < 0 || e < 0 || chdir(cwd.c_str()) != 0 || setenv("PWD", cwd.c_str(), 1) != 0 ||
        dup2(in[0], 0) < 0 || dup2(o, 1) < 0 || dup2(e, 2) < 0) {
      _exit(127);
    }
    close(e);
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
  if (WIFSIGNALED(status)) {
    Fail(argv[0] + " was killed by signal " + std::to_string(WTERMSIG(status)));
  }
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

// At a terminal, what runs now, in place on standard error, where the table's lines would
// otherwise be the only sign of life for half a minute; "" wipes it.
void Progress(const std::string& what) {
  if (isatty(2)) std::fprintf(stderr, "\r%.79s\033[K", what.c_str());
}

// One heavy case, and its yardstick.
struct Case {
  const char* name;
  std::vector<std::string> program;
  std::vector<std::string> yardstick;
  std::string input;  // fed to standard input
  Output output;
  int runs;
};

// Runs the program and its yardstick by turns, so that both meet the same moods of a shared
// machine, and checks each run's output. The median of the runs' times, since a shared machine
// gives now and then a run that is much slower, or much faster, than the rest.
std::pair<Sample, Sample> Typical(const Case& c, const std::string& out, bool once) {
  std::vector<double> times[2];
  Sample typical[2];
  const std::vector<std::string>* argv[2] = {&c.program, &c.yardstick};
  // A first run of each, not counted, brings the input and the programs into the file cache.
  for (int i = once ? 1 : 0; i <= (once ? 1 : c.runs); ++i) {
    Progress(std::string(c.name) + ": run " + std::to_string(i) + " of " +
             std::to_string(once ? 1 : c.runs) + (i == 0 ? ", not counted" : ""));
    for (int k = 0; k < 2; ++k) {
      Sample x = RunOnce(*argv[k], c.input, out);
      if (!Holds(out, c.output)) {
        Fail((*argv[k])[0] + " wrote other bytes than the case's (" + out + ")");
      }
      if (i > 0) times[k].push_back(x.seconds);
      typical[k].peakMiB = std::max(typical[k].peakMiB, x.peakMiB);
    }
  }
  for (int k = 0; k < 2; ++k) {
    std::sort(times[k].begin(), times[k].end());
    typical[k].seconds = times[k][times[k].size() / 2];
  }
  return {typical[0], typical[1]};
}

// The cores that this process may use: taskset can allow fewer than the machine has.
long Cores() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
#endif
  return sysconf(_SC_NPROCESSORS_ONLN);
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  char text[160];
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
  // On the disk before any run, so that its writeback never runs beside one.
  int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0 || fsync(fd) != 0) Fail("cannot sync " + path.string() + ": " + std::strerror(errno));
  close(fd);
  return path.string();
}

// This process and every run on one core, the same for program and yardstick: moves between
// cores, and a pipe's two ends on two, cost more than the differences that the cases look for.
void OneCore() {
#ifdef __linux__
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_setaffinity(0, sizeof set, &set);
    return;
  }
#endif
}

// A warm start: ./run tandem in the tree at `source`, started from there, beside cmake --build
// of tandem in its default tree, by turns; their medians.
std::pair<double, double> Start(const std::string& source, const std::string& input,
                                const std::string& out, bool once) {
  const std::vector<std::string> run = {"./run", "tandem"};
  const std::vector<std::string> build = {CMAKE, "--build", source + "/build/default", "--target",
                                          "tandem"};
  const Output tandem = {kTandem};
  std::vector<double> times[2];
  for (int i = once ? 1 : 0; i <= (once ? 1 : 11); ++i) {
    Progress("./run tandem in " + source + ": run " + std::to_string(i));
    double a = RunOnce(run, input, out, source).seconds;
    if (!Holds(out, tandem))
      Fail(source + "/run tandem wrote other bytes than tandem's (" + out + ")");
    double b = RunOnce(build, input, out).seconds;
    if (i > 0) {
      times[0].push_back(a);
      times[1].push_back(b);
    }
  }
  for (auto& t : times) std::sort(t.begin(), t.end());
  return {times[0][times[0].size() / 2], times[1][times[1].size() / 2]};
}

// A copy of the tree at `source` in `copy`, less its build folder and git's, built once from
// `reached`, the path by which the copy is reached.
void Copy(const std::filesystem::path& source, const std::filesystem::path& copy,
          const std::string& reached, const std::string& input, const std::string& out) {
  namespace fs = std::filesystem;
  fs::remove_all(copy);
  fs::create_directories(copy);
  for (const auto& item : fs::directory_iterator(source)) {
    auto name = item.path().filename();
    if (name == "build" || name == ".git") continue;
    fs::copy(item.path(), copy / name, fs::copy_options::recursive);
  }
  RunOnce({"./run", "tandem"}, input, out, reached);
}

}  // namespace

int main(int argc, char** argv) {
  const bool once = argc > 1 && std::string(argv[1]) == "once";
  long cores = Cores();
  signal(SIGPIPE, SIG_IGN);
  std::filesystem::path dir = BENCH_DATA;
  std::filesystem::create_directories(dir);
  std::string out = (dir / "stdout").string();
  std::string nothing = Input(dir / "nothing.txt", 0, [](long long) { return ""; });
  // Built on every core, before the runs share one.
  const std::filesystem::path accented = dir / "\xC5\x91sz \xC5\xB1" / "tree";
  Copy(SOURCE, accented, accented.string(), nothing, out);
  // A tree in a folder reached through a symbolic link, built and started through it, as macOS's
  // /tmp and FreeBSD's /home are.
  const std::filesystem::path real = dir / "real", linked = dir / "linked";
  std::filesystem::remove(linked);
  std::filesystem::create_directories(real);
  std::filesystem::create_directory_symlink(real, linked);
  Copy(SOURCE, real / "tree", (linked / "tree").string(), nothing, out);
  OneCore();

  // One more than a power of two, so that a sequence that grows rather than being reserved holds
  // twice its elements' memory as it copies them the last time.
  const long long lines = 10'000'000, values = (1 << 20) + 1;
  std::string sequence = Input(dir / "sequence.txt", lines + 1, [&](long long i) {
    return i == 0 ? lines : (i * 7919) % 2000001 - 1000000;
  });
  const Case cases[] = {
      {"trialdiv 2147483647",
       {TRIALDIV},
       {YARDSTICK, "prime"},
       Input(dir / "prime.txt", 1, [](long long) { return "2147483647"; }),
       {kPrompt + kPrim + "\n"},
       5},
      // A composite number stops at its first divisor: one division, where going on to half of
      // the number would cost as much as the prime above.
      {"trialdiv 2147483646",
       {TRIALDIV},
       {YARDSTICK, "prime"},
       Input(dir / "composite.txt", 1, [](long long) { return "2147483646"; }),
       {kPrompt + kNemPrim + "\n"},
       21},
      {"tritest file, 10,000,000 lines",
       {TRITEST},
       {YARDSTICK, "tritest"},
       Input(dir / "file-choice.txt", 1, [](long long) { return "f sequence.txt"; }),
       {kMenu + kFileName + kEven},
       7},
      {"tritest random, 100,000,000",
       {TRITEST},
       {YARDSTICK, "tritest"},
       Input(dir / "random.txt", 1, [](long long) { return "r 100000000"; }),
       {kMenu + kCount + kEven},
       7},
      {"tritest keyboard, 1,048,577 piped",
       {TRITEST},
       {YARDSTICK, "tritest"},
       Input(dir / "typed.txt", values + 1,
             [&](long long i) {
               return i == 0 ? "b " + std::to_string(values) : std::to_string(i % 1000);
             }),
       {kMenu + kCount, static_cast<int>(values), kEven},
       7},
  };

  std::printf("| %-34s | %-28s | %-18s | %-32s | %s |\n", "case", "time (median), yardstick's",
              "ratio (0.9 to 1.1)", "peak memory (<= yardstick's + 1)", "target");
  std::printf("|%s|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(30, '-').c_str(),
              std::string(20, '-').c_str(), std::string(34, '-').c_str(), "--------");
  int missed = 0;
  // Once, a time tells nothing: no target is judged.
  auto judged = [once](bool met) { return once ? "-" : met ? "met" : "MISSED"; };
  for (const Case& c : cases) {
    auto [program, yardstick] = Typical(c, out, once);
    Progress("");
    double ratio = program.seconds / yardstick.seconds;
    bool met = ratio >= 0.9 && ratio <= 1.1 && program.peakMiB <= yardstick.peakMiB + 1;
    if (!met && !once) ++missed;
    std::printf("| %-34s | %-28s | %-18s | %-32s | %s |\n", c.name,
                Format("%.3g s, %.3g s", program.seconds, yardstick.seconds).c_str(),
                Format("%.3f", ratio).c_str(),
                Format("%.1f MiB, %.1f MiB", program.peakMiB, yardstick.peakMiB).c_str(),
                judged(met));
  }
  std::printf("\n| %-34s | %-28s | %-18s | %-6s |\n", "warm start of ./run tandem",
              "time (median), cmake's", "ratio (<= 1.3)", "target");
  std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(30, '-').c_str(),
              std::string(20, '-').c_str(), "--------");
  const std::pair<const char*, std::string> trees[] = {
      {"in this tree", SOURCE},
      {"in a folder named \"\xC5\x91sz \xC5\xB1\"", accented.string()},
      {"through a symbolic link", (linked / "tree").string()}};
  for (const auto& [name, source] : trees) {
    auto [run, build] = Start(source, nothing, out, once);
    Progress("");
    bool met = run <= 1.3 * build;
    if (!met && !once) ++missed;
    std::printf("| %-34s | %-28s | %-18s | %-6s |\n", name,
                Format("%.3f s, %.3f s", run, build).c_str(), Format("%.3f", run / build).c_str(),
                judged(met));
  }
  std::printf("\n%ld cores, the runs on one; %s\n", cores,
              once     ? "each output right, no time judged (once)"
              : missed ? "some targets MISSED"
                       : "all targets met");
  return missed ? 1 : 0;
}
