// Times each program's heavy case, best of several runs, beside a yardstick that does the same
// work without the program around it, and reads peak memory from the child's own accounting.
// Usage: bench BUILD_DIR (inputs are generated there).
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Sample {
  double seconds = 1e30;  // best of the runs
  double peakMiB = 0;     // largest of the runs
};

// One run in the folder of `out`: the file `input` is fed in through a pipe, stdout goes to `out`.
// The driver keeps no large data of its own, since a child's peak memory counts what it had before
// exec too.
Sample RunOnce(const std::vector<std::string>& argv, const std::string& input,
               const std::string& out) {
  int in[2];
  if (pipe(in) != 0) std::abort();
  auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(std::filesystem::path(out).parent_path().c_str()) != 0) _exit(127);
    dup2(in[0], 0);
    dup2(o, 1);
    close(in[0]);
    close(in[1]);
    close(o);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  close(in[0]);
  int from = open(input.c_str(), O_RDONLY);
  char buf[65536];
  for (ssize_t n; (n = read(from, buf, sizeof buf)) > 0;) {
    if (write(in[1], buf, static_cast<std::size_t>(n)) != n) break;  // the program stopped reading
  }
  close(from);
  close(in[1]);
  int status = 0;
  rusage use{};
  wait4(pid, &status, 0, &use);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "bench: %s failed (status %d)\n", argv[0].c_str(), status);
    std::exit(1);
  }
  return {took.count(), use.ru_maxrss / 1024.0};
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

bool MemoryOk(const Sample& s, double elements) {
  return s.peakMiB <= (4 * elements) / (1 << 20) + 4;
}

// Writes `path` line by line; `line(i)` gives line i, counting from 0.
template <typename Line>
std::string Input(const std::filesystem::path& path, long long lines, Line line) {
  std::ofstream f(path, std::ios::binary);
  for (long long i = 0; i < lines; ++i) f << line(i) << '\n';
  return path.string();
}

int missed = 0;

void Row(const char* name, const char* time, const char* detail, bool ok) {
  if (!ok) ++missed;
  std::printf("| %-34s | %-30s | %-50s | %s |\n", name, time, detail, ok ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench BUILD_DIR\n");
    return 2;
  }
  std::filesystem::path build = argv[1];
  auto dir = build / "bench-data";
  std::filesystem::create_directories(dir);
  std::string out = (std::filesystem::absolute(dir) / "stdout").string();
  std::string trialdiv = (build / "trialdiv/trialdiv").string();
  std::string tritest = (build / "tritest/tritest").string();
  char time[64], detail[128];

  std::printf("| %-34s | %-30s | %-50s | %s |\n", "case", "time (best)", "measure", "target");
  std::printf("|%s|%s|%s|%s|\n", std::string(36, '-').c_str(), std::string(32, '-').c_str(),
              std::string(52, '-').c_str(), "--------");

  std::string prime = Input(dir / "prime.txt", 1, [](long long) { return "2147483647"; });
  auto [prim, loop] =
      Best(3, {trialdiv}, {(build / "bench/divisions").string(), "2147483647"}, prime, out);
  double ratio = prim.seconds / loop.seconds;
  std::snprintf(time, sizeof time, "%.2f s, bare loop %.2f s", prim.seconds, loop.seconds);
  std::snprintf(detail, sizeof detail, "ratio %.3f (<= 1.02)", ratio);
  Row("trialdiv 2147483647", time, detail, ratio <= 1.02);

  const long long lines = 10'000'000;
  std::string file = Input(dir / "sequence.txt", lines + 1, [&](long long i) {
    return i == 0 ? lines : (i * 7919) % 2000001 - 1000000;
  });
  std::string choice =
      Input(dir / "file-choice.txt", 1, [](long long) { return "f sequence.txt"; });
  auto [fromFile, getline] =
      Best(5, {tritest}, {(build / "bench/readlines").string(), file}, choice, out);
  ratio = fromFile.seconds / getline.seconds;
  std::snprintf(time, sizeof time, "%.2f s, getline loop %.2f s", fromFile.seconds,
                getline.seconds);
  std::snprintf(detail, sizeof detail, "ratio %.3f (<= 1.0), %.1f M lines/s, %.2f B/el", ratio,
                lines / fromFile.seconds / 1e6, fromFile.peakMiB * (1 << 20) / lines);
  Row("tritest file, 10,000,000 lines", time, detail, ratio <= 1.0 && MemoryOk(fromFile, lines));

  const double draws = 100'000'000;
  std::string many = Input(dir / "random.txt", 1, [](long long) { return "r 100000000"; });
  Sample random = Best(3, {tritest}, {}, many, out).first;
  std::snprintf(time, sizeof time, "%.2f s", random.seconds);
  std::snprintf(detail, sizeof detail, "peak %.1f MiB, %.2f B/el (<= 4 B/el + 4 MiB)",
                random.peakMiB, random.peakMiB * (1 << 20) / draws);
  Row("tritest random, 100,000,000", time, detail, MemoryOk(random, draws));

  const long long values = 1'000'000;
  std::string typed = Input(dir / "typed.txt", values + 1, [&](long long i) {
    return i == 0 ? "b " + std::to_string(values) : std::to_string(i % 1000);
  });
  Sample keyboard = Best(3, {tritest}, {}, typed, out).first;
  std::snprintf(time, sizeof time, "%.2f s", keyboard.seconds);
  std::snprintf(detail, sizeof detail, "%.2f us/value, peak %.1f MiB",
                keyboard.seconds / values * 1e6, keyboard.peakMiB);
  Row("tritest keyboard, 1,000,000 piped", time, detail, MemoryOk(keyboard, values));

  std::printf("\n%ld cores; %s\n", sysconf(_SC_NPROCESSORS_ONLN),
              missed ? "some targets MISSED" : "all targets met");
  return missed ? 1 : 0;
}
