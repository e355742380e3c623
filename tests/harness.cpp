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
#include <limits>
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

// SIGINT or SIGTERM to the test process (Ctrl-C at ctest) must not leave a run's program behind:
// it leads a group of its own, which a terminal's signal to ctest's group never reaches. While a
// run is on, the handler kills the run's group and leaves the signal for the run to take once it
// has cleaned up (RunEnds); between runs the signal takes the test at once. The group is known
// only from the program's start until just before it is reaped: after that its pid may be
// anyone's. ctest's own timeout is a SIGKILL, which no handler sees: ctest then kills the test's
// children itself, found by their parent, and the work folder stays, under the build tree.
volatile std::sig_atomic_t runOn = 0;      // from a run's work folder to its cleanup
volatile std::sig_atomic_t runGroup = 0;   // the running program's group, 0 for none
volatile std::sig_atomic_t interrupt = 0;  // the signal that came during a run
static_assert(std::numeric_limits<std::sig_atomic_t>::max() >= std::numeric_limits<pid_t>::max() &&
                  std::numeric_limits<std::sig_atomic_t>::min() <= 0,
              "a pid must fit in a sig_atomic_t");

// Only calls that POSIX lets a handler make, and errno as it was.
extern "C" void Interrupted(int signal) {
  int saved = errno;
  if (!runOn) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else {
    interrupt = signal;
    if (runGroup > 1) kill(-static_cast<pid_t>(runGroup), SIGKILL);
  }
  errno = saved;
}

// A run begins. The handlers are set by the first, for the signals that the test was not
// started ignoring (as a shell starts a background job with SIGINT). SIGCHLD is the default for
// the run, whatever the test was started with: ignored, the system would reap the program
// itself, and its pid could name anyone's group before the run is over. The old setting is
// given back by RunEnds.
struct sigaction RunStarts() {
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
  struct sigaction child {
  }, old{};
  child.sa_handler = SIG_DFL;
  sigemptyset(&child.sa_mask);
  Check(sigaction(SIGCHLD, &child, &old) == 0, "sigaction");
  runOn = 1;
  return old;
}

// The run's program is known: from here on an interrupt kills its group, and one that came
// before does so now.
void RunsAs(pid_t group) {
  runGroup = group;
  if (interrupt && kill(-group, SIGKILL) != 0) Check(errno == ESRCH, "kill");
}

// The run is over, its program reaped and its work folder gone: a signal that came meanwhile
// now ends the test.
void RunEnds(const struct sigaction& sigchld) {
  runGroup = 0;
  Check(sigaction(SIGCHLD, &sigchld, nullptr) == 0, "sigaction");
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

const char* Env(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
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

// The folder that a run starts in, with the call's files, under TEST_WORK (the build tree's
// tests/work); gone again, and the case failed, when one cannot be written.
bool MakeWorkFolder(const Call& call, std::filesystem::path& folder) {
  std::filesystem::path root = Env("TEST_WORK", WORK_FOLDER);
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  std::string templ = (root / "harness.XXXXXX").string();
  if (!Check(mkdtemp(templ.data()) != nullptr, "mkdtemp")) return false;
  folder = templ;
  for (const auto& [name, content] : call.files) {
    if (!WriteFile(folder / name, content)) {
      if (!interrupt) ADD_FAILURE() << "cannot write " << (folder / name);
      RemoveWorkFolder(folder);
      return false;
    }
  }
  return true;
}

// The programs are this suite's own build unless TEST_BUILD names a target's.
bool OnThisBuild() { return *Env("TEST_BUILD", "") == '\0'; }

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::istringstream in(s);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The program itself, or the target's build of it through the target's runner: the target's
// tree holds it where this one does.
std::vector<std::string> CommandLine(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> line = Words(Env("TEST_RUNNER", ""));
  std::filesystem::path program(exe);
  if (!OnThisBuild()) {
    program = std::filesystem::path(Env("TEST_BUILD", "")) /
              std::filesystem::path(exe).lexically_relative(BUILD_ROOT);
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

// Reaps the child: from the moment this is called, its pid may be anyone's.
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
// returns a pid, the child has reached exec, and so its group exists. The program gets SIGPIPE
// as a shell gives it, at its default: the test process ignores it.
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
    signal(SIGPIPE, SIG_DFL);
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

enum class State { kRunning, kEnded, kUnknown };

// Whether the child has ended, leaving it unreaped: its pid names its group until it is reaped.
// kUnknown, with the case failed, when the system cannot tell: then the pid may be anyone's.
State Ended(pid_t pid) {
  for (;;) {
    siginfo_t info{};
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0) {
      return info.si_pid == pid ? State::kEnded : State::kRunning;
    }
    if (!Check(errno == EINTR, "waitid")) return State::kUnknown;
  }
}

// A stream of the program's that a run reads, into `into`, up to kKept bytes.
struct Stream {
  int fd;
  std::string* into;
  const char* name;
};

// What a run answers: `send`, once `expect` shows up on the first stream after the last answer
// (at once, for an empty one).
struct Answer {
  std::string expect;
  Bytes send;
};

// How a run's exchange with its program ended: its fault, if it had one, what it was waiting
// for, and whether its output was still open at the deadline.
struct Exchanged {
  std::string fault;
  std::string waiting = "the program to end";
  bool held = false;
};

// The child's exit status once it ends. With a fault (the run went wrong already), past
// `deadline` (the case then fails as timed out, saying what it waited for), or on an interrupt,
// its whole group is killed at once. Whatever is left of the group once the child has ended is
// killed too, so that nothing of a run lives on but a process that left the group (setsid). An
// interrupt fails nothing: the run was stopped, not at fault. `pid` is always a child that Start
// made, and so above 1.
int Reap(pid_t pid, Clock::time_point deadline, const Argv& argv, Exchanged x) {
  State state = State::kRunning;
  while (x.fault.empty() && !interrupt && (state = Ended(pid)) == State::kRunning) {
    if (Clock::now() >= deadline) x.fault = TimedOut(x.waiting);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (state == State::kUnknown) {
    runGroup = 0;
    return -1;
  }
  if (state == State::kEnded && x.held && x.fault.empty()) {
    x.fault = TimedOut("the end of its output, which a process that it left still holds");
  }
  // ESRCH: nothing is left of the group but the child, ended, which some systems do not count.
  if (kill(-pid, SIGKILL) != 0) Check(errno == ESRCH, "kill");
  runGroup = 0;
  if (!x.fault.empty() && !interrupt) ADD_FAILURE() << x.fault << ": " << argv.Shown();
  return WaitFor(pid);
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

// Reads what is there; false once the writer has closed its end (or a terminal gives EIO).
bool Drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// What an answer holds, as a failure shows it.
std::string Shown(const Bytes& b) {
  char head[120];
  std::string s(head, b.Copy(0, head, sizeof head));
  if (s.size() == b.size()) return Excerpt(s);
  return testing::PrintToString(s.substr(0, 60)) + "... (" + std::to_string(b.size()) + " bytes)";
}

// The one loop of every run: reads `streams` to their end while it writes each answer to `to`
// once its prompt has shown, until the program's output ends, a fault, the deadline or an
// interrupt. With `endInput`, `to` is closed once the last answer is written, and so the
// program's input ends. A program in text mode writes each prompt's "\n" as "\r\n". A reader
// that is gone gets no more answers, and what the program shows then tells the rest.
Exchanged Exchange(std::vector<Stream> streams, int& to, const std::vector<Answer>& answers,
                   bool textMode, bool endInput, Clock::time_point deadline) {
  Exchanged x;
  std::size_t step = 0, sent = 0, seen = 0;
  bool sending = false;
  std::string& screen = *streams[0].into;
  auto open = [&] {
    return std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.fd >= 0; });
  };
  auto done = [&] {
    if (step == answers.size() && endInput) Close(to);
  };
  done();
  while (open() && !interrupt) {
    if (!sending && step < answers.size()) {
      const Answer& a = answers[step];
      if (screen.find(textMode ? CrLf(a.expect) : a.expect, seen) != std::string::npos) {
        sending = true;
        sent = 0;
        x.waiting = "the program to read " + Shown(a.send);
      } else {
        x.waiting = testing::PrintToString(a.expect) + " on screen";
      }
    }
    if (sending && sent == answers[step].send.size()) {
      sending = false;
      seen = screen.size();
      ++step;
      x.waiting = "the program to end";
      done();
      continue;
    }
    if (Clock::now() >= deadline) break;
    std::vector<pollfd> fds;
    for (const Stream& s : streams) fds.push_back({s.fd, POLLIN, 0});
    fds.push_back({sending ? to : -1, POLLOUT, 0});
    // A tenth of a second at most, so that an interrupt just before the poll is seen in time.
    int ready = poll(fds.data(), fds.size(), std::min(MillisLeft(deadline), 100));
    if (ready < 0 && errno != EINTR) {
      x.fault = std::string("poll failed: ") + std::strerror(errno);
      break;
    }
    if (ready <= 0) continue;
    if (fds.back().revents) {
      char chunk[1 << 16];
      std::size_t k = answers[step].send.Copy(sent, chunk, sizeof chunk);
      ssize_t n = write(to, chunk, k);
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN && errno != EINTR) {
        sending = false;
        step = answers.size();
        if (endInput) Close(to);
      }
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      if (fds[i].revents && !Drain(streams[i].fd, *streams[i].into)) streams[i].fd = -1;
      if (streams[i].into->size() > kKept && x.fault.empty()) {
        x.fault = "the program wrote more than " + std::to_string(kKept) + " bytes to " +
                  streams[i].name + ", more than a case keeps";
      }
    }
    if (!x.fault.empty()) break;
  }
  if (!x.fault.empty() || interrupt) return x;
  x.held = open();
  if (!x.held && !sending && step < answers.size()) {
    x.fault = "the program ended its output before it showed " +
              testing::PrintToString(answers[step].expect);
  }
  return x;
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
  struct sigaction sigchld = RunStarts();
  std::filesystem::path folder;
  if (MakeWorkFolder(call, folder)) {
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
      if (call.stdinClosed) Close(in[1]);
      if (pid > 0) {
        std::vector<Answer> input;
        if (in[1] >= 0 && call.input.size() > 0) input.push_back({"", call.input});
        auto deadline = Clock::now() + Timeout();
        Exchanged x =
            Exchange({{out[0], &r.out, "standard output"}, {err[0], &r.err, "standard error"}},
                     in[1], input, false, !call.inputHeldOpen, deadline);
        // Its output stays open until it is reaped, so that a program killed for a fault dies of
        // the kill, not of a pipe without a reader.
        r.status = Reap(pid, deadline, argv, x);
      }
    }
    for (int* fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1]}) Close(*fd);
    RemoveWorkFolder(folder);
  }
  RunEnds(sigchld);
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

std::vector<Answer> Answers(const std::vector<Step>& steps) {
  std::vector<Answer> answers;
  for (const Step& s : steps) answers.push_back({s.expect, s.send});
  return answers;
}

}  // namespace

Screen RunOnTerminal(const std::string& exe, const std::vector<Step>& steps) {
  Argv argv(exe, {});
  int master = -1;
  Screen s;
  struct sigaction sigchld = RunStarts();
  pid_t pid = Start(argv, &master, [](int) {});
  if (pid > 0) {
    auto deadline = Clock::now() + Timeout();
    Exchanged x;
    int flags = fcntl(master, F_GETFL);
    if (flags == -1 || fcntl(master, F_SETFL, flags | O_NONBLOCK) == -1) {
      x.fault = std::string("fcntl failed: ") + std::strerror(errno);
    } else {
      // The terminal is both ways: its input never ends, and it closes only after the reap.
      int to = master;
      x = Exchange({{master, &s.text, "its output"}}, to, Answers(steps), false, false, deadline);
    }
    s.status = Reap(pid, deadline, argv, x);
  }
  Close(master);
  RunEnds(sigchld);
  return s;
}

Screen RunOverPipes(const std::string& exe, const std::vector<Step>& steps) {
  signal(SIGPIPE, SIG_IGN);
  Argv argv(exe, {});
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  Screen s;
  struct sigaction sigchld = RunStarts();
  if (Check(pipe(in) == 0 && pipe(out) == 0, "pipe") &&
      Check(fcntl(in[1], F_SETFL, O_NONBLOCK) == 0, "fcntl")) {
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
    if (pid > 0) {
      auto deadline = Clock::now() + Timeout();
      Exchanged x = Exchange({{out[0], &s.text, "its output"}}, in[1], Answers(steps), OnWindows(),
                             true, deadline);
      s.status = Reap(pid, deadline, argv, x);
      if (OnWindows()) s.text = FromTextMode(s.text);
    }
  }
  for (int* fd : {&in[0], &in[1], &out[0], &out[1]}) Close(*fd);
  RunEnds(sigchld);
  return s;
}
