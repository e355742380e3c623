#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "forkpty.h"
#include "guard.h"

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

void Close(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

bool CloseOnExec(int fd) { return fcntl(fd, F_SETFD, FD_CLOEXEC) == 0; }

bool Pipe(int ends[2]) {
  if (pipe(ends) != 0) return false;
  if (CloseOnExec(ends[0]) && CloseOnExec(ends[1])) return true;
  int error = errno;
  Close(ends[0]);
  Close(ends[1]);
  errno = error;
  return false;
}

const char* Env(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

std::chrono::seconds Timeout() {
  return std::chrono::seconds(std::atoi(Env("TEST_TIMEOUT", "60")));
}

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Work folders: each is locked (flock) by its process for as long as it is in use, so that one
// whose lock no process holds was left by a process that is gone, however it ended.
constexpr char kOurs[] = "harness.";

int OpenFolder(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Whether `path` names what `fd` holds.
bool Names(const std::string& path, int fd) {
  struct stat held {
  }, named{};
  return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
         held.st_dev == named.st_dev;
}

// Removes each folder of the harness's under `root` whose lock this process can take; every step
// may race another process's sweep, whose failures so mean nothing.
void Sweep(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<std::string> ours;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind(kOurs, 0) == 0) ours.push_back(it->path().string());
  }
  for (const std::string& path : ours) {
    int fd = OpenFolder(path);
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 && Names(path, fd)) {
      std::filesystem::remove_all(path, ec);
    }
    Close(fd);
  }
}

// A new folder under `root`, as `path`, whose lock `fd` holds. A sweep may take the lock of a
// folder just made before this process does, and remove the folder: then the lock that this
// process takes is no folder's, and another is made.
bool MakeFolder(const std::filesystem::path& root, std::filesystem::path& path, int& fd) {
  for (;;) {
    std::string name = (root / (std::string(kOurs) + "XXXXXX")).string();
    if (!mkdtemp(name.data())) return false;
    fd = OpenFolder(name);
    if (fd < 0 && errno != ENOENT) return false;
    if (fd >= 0 && Retry([&] { return flock(fd, LOCK_EX); }) != 0) {
      Close(fd);
      return false;
    }
    if (fd >= 0 && Names(name, fd)) {
      path = name;
      return true;
    }
    Close(fd);
  }
}

// Writes `bytes` in chunks, so that a gigabyte passes through a small buffer.
bool WriteFile(const std::string& name, const Bytes& bytes) {
  int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  char chunk[1 << 16];
  ssize_t written = 1;
  for (std::size_t at = 0, n; written > 0 && (n = bytes.Copy(at, chunk, sizeof chunk)) > 0;) {
    written = Retry([&] { return write(fd, chunk, n); });
    if (written > 0) at += static_cast<std::size_t>(written);
  }
  return close(fd) == 0 && written > 0;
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

// What an answer holds, as a failure shows it.
std::string Shown(const Bytes& b) {
  char head[120];
  std::string s(head, b.Copy(0, head, sizeof head));
  if (s.size() == b.size()) return Excerpt(s);
  return testing::PrintToString(s.substr(0, 60)) + "... (" + std::to_string(b.size()) + " bytes)";
}

// A stream of the program's that a run reads, into `into`, up to kKept bytes.
struct Stream {
  int fd;
  std::string* into;
  const char* name;
};

// Reads what is there into `s`, which never holds more than kKept bytes: a byte past them is read
// only to tell that there is one. False once the writer has closed its end (or a terminal gives
// EIO); `over` once the program wrote more than a case keeps.
bool Drain(Stream& s, bool& over) {
  char buf[1 << 16];
  std::size_t room = kKept - s.into->size();
  ssize_t n = Retry([&] { return read(s.fd, buf, std::min(sizeof buf, room + 1)); });
  if (n > 0) s.into->append(buf, std::min(static_cast<std::size_t>(n), room));
  over = n > static_cast<ssize_t>(room);
  return n > 0 || (n < 0 && errno == EAGAIN);
}

// What a run answers: `send`, once `expect` shows up on the first stream after the last answer
// (at once, for an empty one).
struct Answer {
  std::string expect;
  Bytes send;
};

// A run as a runner asks for it.
struct Plan {
  std::vector<Answer> answers;
  bool terminal = false;  // over a new terminal, both ways, and not pipes
  bool stdinClosed = false, stdoutClosed = false, stderrToStdout = false;
  bool endInput = true;   // the input ends once the last answer is written or can no longer be
  bool textMode = false;  // the program writes each prompt's "\n" as "\r\n"
  const char* folder = nullptr;  // where the program starts; the test's own folder unless set
  long long addressLimit = 0;
};

// What the program's process starts with, and in.
struct Child {
  int in, out, err;  // as its standard input, output and error; fd 0 closed where `in` is -1
  int terminal;      // made its controlling terminal where it is not -1
  const Plan& plan;
};

// Run in the program's process before exec, as the guard's setup: a session of its own, which is
// its process group too and which it cannot leave, and no descriptor but its standard ones and
// `started`, which exec closes.
void Enter(const Child& child, int started) {
  if (setsid() < 0) Fail(started, "setsid");
  if (child.terminal >= 0 && ioctl(child.terminal, TIOCSCTTY, 0) != 0) {
    Fail(started, "ioctl(TIOCSCTTY)");
  }
  int from[] = {child.in, child.out, child.err};
  // A descriptor put where it already is keeps its close-on-exec.
  for (int fd = 0; fd < 3; ++fd) {
    if (from[fd] < 0) {
      close(fd);
    } else if (dup2(from[fd], fd) < 0 || fcntl(fd, F_SETFD, 0) != 0) {
      Fail(started, "dup2");
    }
  }
  CloseFrom(3, started);
  if (child.plan.addressLimit > 0) {
    rlim_t bytes = static_cast<rlim_t>(child.plan.addressLimit);
    rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) Fail(started, "setrlimit");
  }
  if (child.plan.folder && chdir(child.plan.folder) != 0) Fail(started, "chdir");
}

std::string TimedOut(const std::string& waiting) {
  return "timed out after " + std::to_string(Timeout().count()) + " s waiting for " + waiting;
}

// The one loop of every run, and its end. It reads `streams` to their end while it writes each
// answer to `to` once its prompt has shown, until the program has ended and its output with it,
// a fault, or the run's limit, and says what it was waiting for then. Then it closes `control`,
// at which the guard kills what is left of the run and tells how the program ended, if it has
// not yet, and it reaps the guard. A reader that is gone gets no more answers, and what the
// program shows then tells the rest. The program's status, -1 where it never ran.
int Exchange(const Argv& argv, const Plan& plan, std::vector<Stream> streams, int& to, pid_t guard,
             int& control, int report) {
  auto deadline = Clock::now() + Timeout();
  const std::vector<Answer>& answers = plan.answers;
  const std::string& screen = *streams[0].into;
  std::size_t step = 0, sent = 0, seen = 0;
  bool sending = false, ended = false, own = false;
  int status = -1;
  std::string fault;
  auto prompt = [&] { return plan.textMode ? CrLf(answers[step].expect) : answers[step].expect; };
  auto open = [&] {
    return std::any_of(streams.begin(), streams.end(), [](const Stream& s) { return s.fd >= 0; });
  };
  auto waiting = [&]() -> std::string {
    if (sending) return "the program to read " + Shown(answers[step].send);
    if (step < answers.size()) return Excerpt(answers[step].expect) + " on screen";
    if (!ended) return "the program to end";
    return "the end of its output, which a process that it left still holds";
  };
  auto told = [&](Report r) {
    r.step[sizeof r.step - 1] = '\0';
    if (*r.step == '\0') {
      ended = true;
      status = r.value;
      return;
    }
    own = true;
    fault = std::string(r.step) + " failed in the " + (r.guard ? "guard" : "program's process") +
            ": " + std::strerror(r.value);
  };
  int flags = to < 0 ? 0 : fcntl(to, F_GETFL);
  if (flags == -1 || (to >= 0 && fcntl(to, F_SETFL, flags | O_NONBLOCK) != 0)) {
    own = true;
    fault = std::string("fcntl failed: ") + std::strerror(errno);
  }
  while (fault.empty()) {
    if (!sending && step < answers.size() && screen.find(prompt(), seen) != std::string::npos) {
      sending = true;
      sent = 0;
    }
    if (sending && sent == answers[step].send.size()) {
      sending = false;
      seen = screen.size();
      ++step;
      continue;
    }
    if (step == answers.size() && plan.endInput) Close(to);
    if (!open() && !sending && step < answers.size()) {
      fault = "the program ended its output before it showed " + Excerpt(answers[step].expect);
      break;
    }
    if (ended && !open() && !sending) break;
    if (Clock::now() >= deadline) {
      fault = TimedOut(waiting());
      break;
    }
    std::vector<pollfd> fds;
    for (const Stream& s : streams) fds.push_back({s.fd, POLLIN, 0});
    fds.push_back({report, POLLIN, 0});
    fds.push_back({sending ? to : -1, POLLOUT, 0});
    if (Retry([&] { return poll(fds.data(), fds.size(), MillisLeft(deadline)); }) < 0) {
      own = true;
      fault = std::string("poll failed: ") + std::strerror(errno);
      break;
    }
    if (fds[streams.size()].revents) {
      Report r{};
      if (Retry([&] { return read(report, &r, sizeof r); }) == sizeof r) {
        told(r);
      } else {
        own = true;
        fault = "the run's guard ended before the run did";
      }
    }
    if (fds.back().revents) {
      char chunk[1 << 16];
      std::size_t k = answers[step].send.Copy(sent, chunk, sizeof chunk);
      ssize_t n = Retry([&] { return write(to, chunk, k); });
      if (n > 0) sent += static_cast<std::size_t>(n);
      if (n < 0 && errno != EAGAIN) {
        sending = false;
        step = answers.size();
      }
    }
    for (std::size_t i = 0; i < streams.size(); ++i) {
      bool over = false;
      if (fds[i].revents && !Drain(streams[i], over)) streams[i].fd = -1;
      if (over && fault.empty()) {
        fault = "the program wrote more than " + std::to_string(kKept) + " bytes to " +
                streams[i].name + ", more than a case keeps";
      }
    }
  }
  Close(control);
  for (Report r{}; Retry([&] { return read(report, &r, sizeof r); }) == sizeof r;) {
    if (*r.step || !ended) told(r);
  }
  // ECHILD where the test ignores SIGCHLD, and so the system reaps the guard itself.
  Retry([&] { return waitpid(guard, nullptr, 0); });
  if (!fault.empty()) ADD_FAILURE() << fault << ", running " << Excerpt(argv.Shown());
  return own ? -1 : status;
}

// Runs `argv` as `plan` says, under its guard.
Result Run(const Argv& argv, const Plan& plan) {
  Result r;
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, master = -1, slave = -1;
  int control[2] = {-1, -1}, report[2] = {-1, -1};
  bool made = plan.terminal
                  ? Check(openpty(&master, &slave, nullptr, nullptr, nullptr) == 0, "openpty") &&
                        Check(CloseOnExec(master) && CloseOnExec(slave), "fcntl")
                  : Check(Pipe(in) && Pipe(out) && (plan.stderrToStdout || Pipe(err)), "pipe");
  made = made && Check(Pipe(control) && Pipe(report), "pipe");
  // Gone before the program starts, so that its very first write meets no reader.
  if (made && plan.stdoutClosed) Close(out[0]);
  Child child = plan.terminal ? Child{slave, slave, slave, slave, plan}
                              : Child{plan.stdinClosed ? -1 : in[0], out[1],
                                      plan.stderrToStdout ? out[1] : err[1], -1, plan};
  pid_t guard = made ? fork() : -1;
  if (guard == 0) {
    Guard(control[0], report[1], argv.pointers.data(), [&](int started) { Enter(child, started); });
  }
  bool started = made && Check(guard > 0, "fork");
  for (int* theirs : {&in[0], &out[1], &err[1], &slave, &control[0], &report[1]}) Close(*theirs);
  if (plan.stdinClosed) Close(in[1]);
  if (started) {
    std::vector<Stream> streams;
    if (plan.terminal) {
      streams.push_back({master, &r.out, "its terminal"});
    } else {
      streams.push_back({out[0], &r.out, "standard output"});
      if (!plan.stderrToStdout) streams.push_back({err[0], &r.err, "standard error"});
    }
    int& to = plan.terminal ? master : in[1];
    r.status = Exchange(argv, plan, streams, to, guard, control[1], report[0]);
  }
  for (int* ours : {&in[1], &out[0], &err[0], &master, &control[1], &report[0]}) Close(*ours);
  return r;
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

WorkFolder::WorkFolder() {
  std::filesystem::path root = Env("TEST_WORK", WORK_FOLDER);
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (!ec) Sweep(root);
  if (ec || !MakeFolder(root, path_, lock_)) {
    std::string why = ec ? ec.message() : std::strerror(errno);
    ADD_FAILURE() << "cannot make a work folder under " << Excerpt(root.string()) << ": " << why;
  }
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  if (ec) ADD_FAILURE() << "cannot remove " << Excerpt(path_.string()) << ": " << ec.message();
  Close(lock_);
}

std::chrono::microseconds ChildrenTime() {
  rusage u{};
  getrusage(RUSAGE_CHILDREN, &u);
  auto time = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return time(u.ru_utime) + time(u.ru_stime);
}

Result RunProgram(const std::string& exe, const Call& call) {
  WorkFolder folder;
  if (folder.path().empty()) return {};
  for (const auto& [name, content] : call.files) {
    if (!WriteFile((folder.path() / name).string(), content)) {
      std::string why = std::strerror(errno);
      ADD_FAILURE() << "cannot write " << Excerpt(name) << " in the run's work folder: " << why;
      return {};
    }
  }
  std::string cwd = folder.path().string();
  Plan plan;
  if (!call.stdinClosed && call.input.size() > 0) plan.answers.push_back({"", call.input});
  plan.stdinClosed = call.stdinClosed;
  plan.stdoutClosed = call.stdoutClosed;
  plan.stderrToStdout = call.stderrToStdout;
  plan.endInput = !call.inputHeldOpen;
  plan.folder = cwd.c_str();
  plan.addressLimit = call.addressLimit;
  Result r = Run(Argv(exe, call.args), plan);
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
  Plan plan;
  plan.answers = Answers(steps);
  plan.terminal = true;
  plan.endInput = false;  // a terminal's input never ends
  Result r = Run(Argv(exe, {}), plan);
  return {r.out, r.status};
}

Screen RunOverPipes(const std::string& exe, const std::vector<Step>& steps) {
  Plan plan;
  plan.answers = Answers(steps);
  plan.stderrToStdout = true;
  plan.textMode = OnWindows();
  Result r = Run(Argv(exe, {}), plan);
  return {OnWindows() ? FromTextMode(r.out) : r.out, r.status};
}
