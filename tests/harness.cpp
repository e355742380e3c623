#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "forkpty.h"

namespace {

using Clock = std::chrono::steady_clock;

// What a run keeps of each stream: far more than any of the programs writes, and little enough
// that one which floods its output fails at once, and small.
constexpr std::size_t kKept = std::size_t{1} << 20;

// False, with the case failed and the call named, when a system call did not succeed.
bool Check(bool ok, const char* call) {
  if (!ok) ADD_FAILURE() << call << " failed: " << std::strerror(errno);
  return ok;
}

// SIGINT or SIGTERM to the test process must not leave a run's program behind (it leads a group
// of its own, which a terminal's or ctest's signal never reaches), nor its work folder. While a
// run is on, the handler kills the run's group and leaves the signal for the run to take once
// it has cleaned up (RunEnds); between runs the signal takes the test at once. These are all
// that the handler touches, as a handler may.
volatile std::sig_atomic_t runOn = 0;      // from a run's work folder to its cleanup
volatile std::sig_atomic_t runGroup = 0;   // the running program's group, 0 for none
volatile std::sig_atomic_t interrupt = 0;  // the signal that came during a run

extern "C" void Interrupted(int signal) {
  if (!runOn) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    return;
  }
  interrupt = signal;
  if (runGroup > 1) killpg(runGroup, SIGKILL);
}

// A run begins. The handlers are set by the first, for the signals that the test was not
// started ignoring (as a shell starts a background job with SIGINT).
void RunStarts() {
  static bool handled = false;
  for (int signal : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    if (handled || sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction on {};
    on.sa_handler = Interrupted;
    sigemptyset(&on.sa_mask);
    Check(sigaction(signal, &on, nullptr) == 0, "sigaction");
  }
  handled = true;
  runOn = 1;
}

// The run's program is known: from here on an interrupt kills its group, and one that came
// before does so now.
void RunsAs(pid_t group) {
  runGroup = group;
  if (interrupt && group > 1 && killpg(group, SIGKILL) != 0) Check(errno == ESRCH, "killpg");
}

// The run is over, its program reaped and its work folder gone: a signal that came meanwhile
// now ends the test.
void RunEnds() {
  runGroup = 0;
  runOn = 0;
  if (interrupt) {
    std::signal(interrupt, SIG_DFL);
    std::raise(interrupt);
  }
}

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes `bytes` in chunks, so that a gigabyte passes through a small buffer; an interrupt
// stops it.
bool WriteFile(const std::filesystem::path& name, const Bytes& bytes) {
  std::ofstream f(name, std::ios::binary);
  char chunk[1 << 16];
  for (std::size_t at = 0, n; f && !interrupt && (n = bytes.Copy(at, chunk, sizeof chunk)) > 0;
       at += n) {
    f.write(chunk, static_cast<std::streamsize>(n));
  }
  f.close();
  return !f.fail() && !interrupt;
}

void RemoveWorkFolder(const std::filesystem::path& folder) {
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  if (ec) ADD_FAILURE() << "cannot remove " << folder << ": " << ec.message();
}

// The folder that a run starts in, with the call's files; gone again, and the case failed, when
// one cannot be written.
bool MakeWorkFolder(const Call& call, std::filesystem::path& folder) {
  std::string templ = (std::filesystem::temp_directory_path() / "harness.XXXXXX").string();
  if (!Check(mkdtemp(templ.data()) != nullptr, "mkdtemp")) return false;
  folder = templ;
  for (const auto& [name, content] : call.files) {
    if (!WriteFile(folder / name, content)) {
      ADD_FAILURE() << "cannot write " << (folder / name);
      RemoveWorkFolder(folder);
      return false;
    }
  }
  return true;
}

const char* Env(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

// The programs are this suite's own build unless TEST_BUILD names a target's.
bool OnThisBuild() { return *Env("TEST_BUILD", "") == '\0'; }

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The program itself, or the target's build of it through the target's runner.
std::vector<std::string> CommandLine(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> line = Words(Env("TEST_RUNNER", ""));
  std::filesystem::path program(exe);
  if (!OnThisBuild()) {
    program = std::filesystem::path(Env("TEST_BUILD", "")) / program.parent_path().filename() /
              program.filename();
  }
  if (OnWindows()) program += ".exe";
  line.push_back(program.string());
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

std::chrono::seconds Timeout() {
  return std::chrono::seconds(std::atoi(Env("TEST_TIMEOUT", "60")));
}

// The command line as execvp takes it. It is made before fork: the child may allocate nothing,
// since under an address-space limit the test's own memory can leave it no room.
struct Argv {
  Argv(const std::string& exe, const std::vector<std::string>& args)
      : line(CommandLine(exe, args)) {
    for (auto& a : line) pointers.push_back(a.data());
    pointers.push_back(nullptr);
  }
  std::string Shown() const {
    std::string s;
    for (const auto& a : line) s += (s.empty() ? "" : " ") + a;
    return s;
  }
  std::vector<std::string> line;
  std::vector<char*> pointers;
};

void Close(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// What the child sends back when a step before exec fails; exec closes the pipe unsent.
struct ChildError {
  int error;
  char step[28];
};

[[noreturn]] void ChildFails(int report, const char* step) {
  ChildError e{errno, {}};
  std::strncpy(e.step, step, sizeof e.step - 1);
  if (write(report, &e, sizeof e) < 0) {
    // Nothing more to be done: the parent sees status 127 alone.
  }
  _exit(127);
}

int Status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

int WaitFor(pid_t pid) {
  int raw = 0;
  while (waitpid(pid, &raw, 0) < 0) {
    if (!Check(errno == EINTR, "waitpid")) return -1;
  }
  return Status(raw);
}

// Starts the program in a child, over a new pseudo-terminal when `master` is given, in a process
// group of its own, which the child's pid names. `setup` runs in the child before exec and calls
// ChildFails for a step that fails; any failure, the fork's own included, fails the case and
// gives -1, so that no caller can signal or wait for a pid that is not its child. Once it
// returns a pid, the child has reached exec, and so its group exists.
template <typename Setup>
pid_t Start(Argv& argv, int* master, Setup setup) {
  if (interrupt) return -1;
  int report[2];
  if (!Check(pipe(report) == 0, "pipe")) return -1;
  if (!Check(fcntl(report[1], F_SETFD, FD_CLOEXEC) == 0, "fcntl")) {
    Close(report[0]);
    Close(report[1]);
    return -1;
  }
  pid_t pid = master ? forkpty(master, nullptr, nullptr, nullptr) : fork();
  if (pid == 0) {
    close(report[0]);
    // A group of its own (forkpty's child leads a session already), so that a run past its
    // limit is killed with whatever it started: qemu's and Wine's helpers.
    if (!master && setpgid(0, 0) != 0) ChildFails(report[1], "setpgid");
    setup(report[1]);
    signal(SIGPIPE, SIG_DFL);  // the test process ignores it; the program must not inherit that
    execvp(argv.pointers[0], argv.pointers.data());
    ChildFails(report[1], "execvp");
  }
  bool forked = Check(pid > 0, master ? "forkpty" : "fork");
  Close(report[1]);
  ChildError e{};
  ssize_t n = -1;
  while (forked && (n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  Close(report[0]);
  if (!forked) return -1;
  if (n == static_cast<ssize_t>(sizeof e)) {
    e.step[sizeof e.step - 1] = '\0';
    ADD_FAILURE() << e.step << " failed in the child: " << std::strerror(e.error) << " ("
                  << argv.Shown() << ")";
    WaitFor(pid);
    return -1;
  }
  RunsAs(pid);
  return pid;
}

std::string TimedOut(const std::string& waiting) {
  return "timed out after " + std::to_string(Timeout().count()) + " s waiting for " + waiting;
}

// Whether the child has ended, leaving it unreaped: its pid names its group until it is reaped.
bool Ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid == pid;
    }
    if (!Check(errno == EINTR, "waitid")) return true;
  }
}

// The child's exit status once it ends. With a `fault` (the run went wrong already), or past
// `deadline` (the case then fails as timed out, saying that it waited for `waiting`), its whole
// group is killed at once. Whatever is left of the group once the child has ended is killed
// too, so that nothing of a run lives on but a process that left the group (setsid). `pid` is
// always a child that Start made, and so above 1.
int Reap(pid_t pid, Clock::time_point deadline, const Argv& argv, const std::string& waiting,
         std::string fault = "") {
  while (fault.empty() && !Ended(pid)) {
    if (Clock::now() >= deadline) fault = TimedOut(waiting);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // ESRCH: nothing is left of the group but the child, ended, which some systems do not count.
  if (pid > 1 && killpg(pid, SIGKILL) != 0) Check(errno == ESRCH, "killpg");
  if (!fault.empty()) ADD_FAILURE() << fault << ": " << argv.Shown();
  return WaitFor(pid);
}

// The fault of a run whose output loop met its deadline with its output (a pipe or the
// terminal) still open: none of its own when the program is still running, which Reap then
// tells as timed out.
std::string Held(pid_t pid) {
  return Ended(pid) ? TimedOut("the end of its output, which a process that it left still holds")
                    : "";
}

// The fault of a run whose stream `name` holds more than a case keeps.
std::string Flooded(const std::string& kept, const char* name) {
  if (kept.size() <= kKept) return "";
  return "the program wrote more than " + std::to_string(kKept) + " bytes to " + name +
         ", more than a case keeps";
}

// The inverse of CrLf, which marks what it could not have written.
std::string FromTextMode(const std::string& s) {
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n') {
      r += '\n';
      ++i;
    } else if (s[i] == '\n') {
      r += "<LF without CR>";
    } else {
      r += s[i];
    }
  }
  return r;
}

// Reads what is there; false once the writer has closed its end (or a terminal gives EIO). What
// is kept is bounded by the callers, which stop once it holds more than kKept.
bool Drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Writes all of `s` to the non-blocking `fd` until `deadline`; false when the reader is gone or
// the time is up first.
bool WriteAll(int fd, const std::string& s, Clock::time_point deadline) {
  for (std::size_t done = 0; done < s.size();) {
    pollfd p{fd, POLLOUT, 0};
    int ready = poll(&p, 1, MillisLeft(deadline));
    if (ready < 0 && !Check(errno == EINTR, "poll")) return false;
    if (ready == 0) return false;
    if (ready < 0) continue;
    ssize_t n = write(fd, s.data() + done, s.size() - done);
    if (n < 0 && errno != EINTR && errno != EAGAIN) return false;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool OnWindows() { return *Env("TEST_WINDOWS", "") != '\0'; }
bool On32Bits() { return std::string(Env("TEST_BITS", "")) == "32"; }
bool Emulated() { return *Env("TEST_EMULATED", "") != '\0'; }
bool AddressLimitApplies() { return *Env("TEST_RUNNER", "") == '\0'; }

std::string CrLf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

std::string Excerpt(const std::string& s) {
  constexpr std::size_t kEnd = 60;
  if (s.size() <= 2 * kEnd) return testing::PrintToString(s);
  return testing::PrintToString(s.substr(0, kEnd)) + "..." +
         testing::PrintToString(s.substr(s.size() - kEnd)) + " (" + std::to_string(s.size()) +
         " bytes)";
}

testing::AssertionResult SameBytes(const char* actualExpression, const char* expectedExpression,
                                   const std::string& actual, const std::string& expected) {
  if (actual == expected) return testing::AssertionSuccess();
  std::size_t at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin());
  // Some bytes before the first that differs, and more after it.
  auto around = [at](const std::string& s) {
    std::size_t from = at > 40 ? at - 40 : 0;
    return (from > 0 ? "..." : "") + testing::PrintToString(s.substr(from, 120)) +
           (from + 120 < s.size() ? "..." : "");
  };
  return testing::AssertionFailure()
         << actualExpression << " differs from " << expectedExpression << " from byte " << at
         << " on (they hold " << actual.size() << " and " << expected.size() << " bytes):\n  "
         << actualExpression << ": " << around(actual) << "\n  " << expectedExpression << ": "
         << around(expected);
}

std::size_t Bytes::Copy(std::size_t at, char* to, std::size_t n) const {
  std::size_t copied = 0;
  auto from = [&](const std::string& part, std::size_t start) {
    if (at < start || at >= start + part.size() || copied == n) return;
    std::size_t k = std::min(n - copied, start + part.size() - at);
    std::memcpy(to + copied, part.data() + (at - start), k);
    copied += k;
    at += k;
  };
  from(before, 0);
  if (at >= before.size() && at < before.size() + count && copied < n) {
    std::size_t k = std::min(n - copied, before.size() + count - at);
    std::memset(to + copied, fill, k);
    copied += k;
    at += k;
  }
  from(after, before.size() + count);
  return copied;
}

Bytes Gigabyte(const std::string& before, char digit, const std::string& after) {
  Bytes b(before);
  b.count = std::size_t{1} << 30;
  b.fill = digit;
  b.after = after;
  return b;
}

std::ostream& operator<<(std::ostream& os, const Row& row) { return os << row.name; }

Result RunProgram(const std::string& exe, const Call& call) {
  Result r;
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  RunStarts();
  std::filesystem::path folder;
  if (!MakeWorkFolder(call, folder)) {
    RunEnds();
    return r;
  }
  Argv argv(exe, call.args);
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  if (Check(pipe(in) == 0 && pipe(out) == 0 && pipe(err) == 0, "pipe") &&
      Check(fcntl(in[1], F_SETFL, O_NONBLOCK) == 0, "fcntl")) {
    // Gone before the child starts, so that its very first write meets no reader.
    if (call.stdoutClosed) Close(out[0]);
    pid_t pid = Start(argv, nullptr, [&](int report) {
      if (call.stdinClosed) {
        close(0);
      } else if (dup2(in[0], 0) < 0) {
        ChildFails(report, "dup2");
      }
      if (dup2(out[1], 1) < 0 || dup2(call.stderrToStdout ? out[1] : err[1], 2) < 0) {
        ChildFails(report, "dup2");
      }
      for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
        if (fd > 2) close(fd);
      }
      if (call.addressLimit > 0) {
        rlim_t bytes = static_cast<rlim_t>(call.addressLimit);
        rlimit lim{bytes, bytes};
        if (setrlimit(RLIMIT_AS, &lim) != 0) ChildFails(report, "setrlimit");
      }
      if (chdir(folder.c_str()) != 0) ChildFails(report, "chdir");
    });
    Close(in[0]);
    Close(out[1]);
    Close(err[1]);
    if (call.stdinClosed || call.input.size() == 0) Close(in[1]);

    if (pid > 0) {
      std::size_t written = 0;
      char chunk[1 << 16];
      auto deadline = Clock::now() + Timeout();
      std::string fault;
      while ((out[0] >= 0 || err[0] >= 0) && Clock::now() < deadline && fault.empty()) {
        pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        int ready = poll(fds, 3, MillisLeft(deadline));
        if (ready < 0 && !Check(errno == EINTR, "poll")) break;
        if (ready <= 0) continue;
        if (fds[0].revents) {
          std::size_t k = call.input.Copy(written, chunk, sizeof chunk);
          ssize_t n = write(in[1], chunk, k);
          if (n > 0) written += static_cast<std::size_t>(n);
          if (written == call.input.size() || (n < 0 && errno != EAGAIN && errno != EINTR) ||
              (fds[0].revents & (POLLERR | POLLHUP))) {
            Close(in[1]);
          }
        }
        if (fds[1].revents && !Drain(out[0], r.out)) Close(out[0]);
        if (fds[2].revents && !Drain(err[0], r.err)) Close(err[0]);
        fault = Flooded(r.out, "standard output") + Flooded(r.err, "standard error");
      }
      if (fault.empty() && (out[0] >= 0 || err[0] >= 0)) fault = Held(pid);
      // Its input ends, so that it may end too; its output stays open until it is reaped, so
      // that a program killed for a fault dies of the kill, not of a pipe without a reader.
      Close(in[1]);
      r.status = Reap(pid, deadline, argv, "the program to end", fault);
    }
  }
  for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) Close(*fd);
  RemoveWorkFolder(folder);
  RunEnds();
  if (OnWindows()) {
    r.out = FromTextMode(r.out);
    r.err = FromTextMode(r.err);
  }
  return r;
}

Result RunProgram(const std::string& exe, const std::string& input) {
  Call call;
  call.input = input;
  return RunProgram(exe, call);
}

namespace {

// Answers each step once its prompt has shown up on `from`, then, with `endInput`, closes `to`
// and so ends the program's input, and reads to the end. A program in text mode writes each
// prompt's "\n" as "\r\n". A prompt that never shows fails the case.
Screen Converse(pid_t pid, const Argv& argv, int from, int& to, const std::vector<Step>& steps,
                bool textMode, bool endInput) {
  Screen s;
  auto deadline = Clock::now() + Timeout();
  int flags = fcntl(to, F_GETFL);
  bool ended = !Check(flags != -1 && fcntl(to, F_SETFL, flags | O_NONBLOCK) != -1, "fcntl");
  std::string fault;
  // Reads until `until` shows up after `after`, the end of output, a flood or the deadline.
  auto readUntil = [&](const std::string& until, std::size_t after) {
    while (!ended && fault.empty() && Clock::now() < deadline &&
           (until.empty() || s.text.find(until, after) == std::string::npos)) {
      pollfd fd{from, POLLIN, 0};
      int ready = poll(&fd, 1, MillisLeft(deadline));
      if (ready < 0 && !Check(errno == EINTR, "poll")) ended = true;
      if (ready > 0 && !Drain(from, s.text)) ended = true;
      fault = Flooded(s.text, "its output");
    }
  };
  std::string waiting = "the program to end";
  std::size_t seen = 0;
  bool answered = true;
  for (const auto& step : steps) {
    answered = false;
    std::string expect = textMode ? CrLf(step.expect) : step.expect;
    readUntil(expect, seen);
    if (!fault.empty()) break;
    if (s.text.find(expect, seen) == std::string::npos) {
      std::string prompt = testing::PrintToString(step.expect);
      if (ended) ADD_FAILURE() << "the program ended its output before it showed " << prompt;
      if (!ended) waiting = prompt + " on screen";
      break;
    }
    seen = s.text.size();
    // A reader that is gone leaves what it shows to tell the rest; one that stops reading is
    // waited for until the deadline.
    if (!WriteAll(to, step.send, deadline)) {
      waiting = "the program to read " + Excerpt(step.send);
      break;
    }
    answered = true;
  }
  if (answered && endInput) Close(to);
  readUntil("", 0);
  if (fault.empty() && !ended) fault = Held(pid);
  s.status = Reap(pid, deadline, argv, waiting, fault);
  if (textMode) s.text = FromTextMode(s.text);
  return s;
}

}  // namespace

Screen RunOnTerminal(const std::string& exe, const std::vector<Step>& steps) {
  Argv argv(exe, {});
  int master = -1;
  RunStarts();
  pid_t pid = Start(argv, &master, [](int) {});
  Screen s;
  if (pid > 0) s = Converse(pid, argv, master, master, steps, false, false);
  Close(master);
  RunEnds();
  return s;
}

Screen RunOverPipes(const std::string& exe, const std::vector<Step>& steps) {
  signal(SIGPIPE, SIG_IGN);
  Argv argv(exe, {});
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  Screen s;
  RunStarts();
  if (Check(pipe(in) == 0 && pipe(out) == 0, "pipe")) {
    pid_t pid = Start(argv, nullptr, [&](int report) {
      if (dup2(in[0], 0) < 0 || dup2(out[1], 1) < 0 || dup2(out[1], 2) < 0) {
        ChildFails(report, "dup2");
      }
      for (int fd : {in[0], in[1], out[0], out[1]}) {
        if (fd > 2) close(fd);
      }
    });
    Close(in[0]);
    Close(out[1]);
    if (pid > 0) s = Converse(pid, argv, out[0], in[1], steps, OnWindows(), true);
  }
  for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) Close(*fd);
  RunEnds();
  return s;
}
