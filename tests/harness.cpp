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
#ifdef __linux__
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <atomic>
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

// A pipe whose ends no program inherits, with `flags` on both.
bool Pipe(int ends[2], int flags = 0) {
  if (pipe(ends) != 0) return false;
  for (int i = 0; i < 2; ++i) {
    if (fcntl(ends[i], F_SETFD, FD_CLOEXEC) != 0 ||
        (flags && fcntl(ends[i], F_SETFL, flags) != 0)) {
      Close(ends[0]);
      Close(ends[1]);
      return false;
    }
  }
  return true;
}

// The self-pipe: the handler writes a byte to it, and the run's loop polls it with the program's
// streams, so that the loop wakes for every interrupt, also for one that comes after the loop
// looked at `interrupt` and before it polls, or one that another thread takes, neither of which
// interrupts the poll. It is made as the test process starts and kept, so that no handler can
// write to a descriptor that was closed meanwhile.
int wakeUp[2] = {-1, -1};
const bool kWakeUpMade = Pipe(wakeUp, O_NONBLOCK);

// SIGINT or SIGTERM to the test process (Ctrl-C at ctest) must not leave a run's program behind:
// it leads a group of its own, which a terminal's signal to ctest's group never reaches. While a
// run is on, the handler kills the run's group, and the program by its pid should it have left
// the group, and leaves the signal for the run to take once it has cleaned up (RunEnds); between
// runs the signal takes the test at once. The program is known only from its start until just
// before it is reaped: after that its pid may be anyone's. A SIGKILL, which no handler sees, is
// the guard's (Start). The handler may run in any thread of the test's, and so what it shares
// with the run is atomic.
std::atomic<int> runOn{0};       // from a run's work folder to its cleanup
std::atomic<pid_t> runGroup{0};  // the running program, which leads its group; 0 for none
std::atomic<int> interrupt{0};   // the signal that came during a run
int guardWrite = -1;             // the write end of the pipe that the run's guard watches (Start)
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<pid_t>::is_always_lock_free,
              "a handler may use only lock-free atomics");

// Kills the program's group, and the program itself should it have left the group: both are the
// program's for as long as it is not reaped. False when a kill fails for another reason than that
// there is no such process, which a group of an ended child alone is on some systems. Only calls
// that POSIX lets a handler make.
bool KillRun(pid_t pid) {
  bool group = kill(-pid, SIGKILL) == 0 || errno == ESRCH;
  return (kill(pid, SIGKILL) == 0 || errno == ESRCH) && group;
}

// Only calls that POSIX lets a handler make, and errno as it was.
extern "C" void Interrupted(int signal) {
  int saved = errno;
  if (!runOn) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
  } else {
    interrupt = signal;
    pid_t group = runGroup;
    if (group > 1) KillRun(group);
    char byte = 0;
    if (write(wakeUp[1], &byte, 1) < 0) {
      // Full, and so awake; or never made, which the run has said.
    }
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
  Check(kWakeUpMade, "pipe");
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

// The run's program is known: from here on an interrupt kills it, and one that came before does
// so now.
void RunsAs(pid_t group) {
  runGroup = group;
  if (interrupt) Check(KillRun(group), "kill");
}

// The run is over, its program reaped and its work folder gone: a signal that came meanwhile
// now ends the test.
void RunEnds(const struct sigaction& sigchld) {
  runGroup = 0;
  Close(guardWrite);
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

// Where the harness's folders go: TEST_WORK, the build tree's tests/work unless set.
std::filesystem::path WorkRoot() { return Env("TEST_WORK", WORK_FOLDER); }

// Each folder that the harness makes, FOLDER, stands beside its lock, FOLDER.lock, which its
// process holds with flock for as long as the folder is in use. The lock is made and held before
// the folder is made, and removed after it: so a folder without a lock is left over, and one
// whose lock no process holds was left by a process that is gone, however it ended. Both are
// removed by the next folder made beside them (no program inherits a lock). Every step may race
// another process's sweep, whose failures so mean nothing.
constexpr char kLock[] = ".lock";

void Sweep(const std::filesystem::path& root) {
  std::error_code ec;
  std::vector<std::filesystem::path> entries;
  for (std::filesystem::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().rfind("harness.", 0) == 0) entries.push_back(it->path());
  }
  for (const auto& e : entries) {
    std::string name = e.string();
    bool lock = name.size() > sizeof kLock &&
                name.compare(name.size() - (sizeof kLock - 1), sizeof kLock - 1, kLock) == 0;
    if (!lock) {
      if (std::filesystem::is_directory(e, ec) && !std::filesystem::exists(name + kLock, ec)) {
        std::filesystem::remove_all(e, ec);
      }
      continue;
    }
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      std::filesystem::remove_all(name.substr(0, name.size() - (sizeof kLock - 1)), ec);
      unlink(name.c_str());
    }
    close(fd);
  }
}

// The lock of a new folder under `root`, held, as `name` and `fd`. A sweep may take the lock
// before this process does, and then removes it: so it is made again until the lock that this
// process holds is the one that its name names.
bool MakeLock(const std::filesystem::path& root, std::string& name, int& fd) {
  for (;;) {
    name = (root / "harness.XXXXXX").string() + kLock;
    fd = mkstemps(name.data(), sizeof kLock - 1);
    if (fd < 0) return false;
    struct stat held {
    }, named{};
    if (fcntl(fd, F_SETFD, FD_CLOEXEC) != 0 || flock(fd, LOCK_EX) != 0 || fstat(fd, &held) != 0) {
      int error = errno;
      Close(fd);
      unlink(name.c_str());
      errno = error;
      return false;
    }
    if (stat(name.c_str(), &named) == 0 && named.st_ino == held.st_ino &&
        named.st_dev == held.st_dev) {
      return true;
    }
    Close(fd);
  }
}

// The call's files in the folder that its run starts in; false, with the case failed, when one
// cannot be written.
bool WriteFiles(const Call& call, const WorkFolder& folder) {
  for (const auto& [name, content] : call.files) {
    if (!WriteFile(folder.path() / name, content)) {
      if (!interrupt) ADD_FAILURE() << "cannot write " << (folder.path() / name);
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
// ChildFails for a step that fails, as every step of the child's own does (the terminal's among
// them: the steps of forkpty's child, which would end with a bare status 1); any failure, the
// fork's own included, fails the case and gives -1, so that no caller can signal or wait for a
// pid that is not its child. Once it returns a pid, the child has reached exec, and so its group
// exists. The program gets SIGPIPE as a shell gives it, at its default: the test process ignores
// it. Last before exec the child starts the run's guard, which kills the group once the test
// process is gone, however it ended; and on Linux the program itself dies with the test process,
// should it have left its group.
template <typename Setup>
pid_t Start(Argv& argv, int* master, Setup setup) {
  if (interrupt) return -1;
  int report[2], watch[2] = {-1, -1}, slave = -1;
  if (!Check(Pipe(report), "pipe")) return -1;
  bool ready =
      Check(Pipe(watch), "pipe") &&
      (!master || Check(openpty(master, &slave, nullptr, nullptr, nullptr) == 0, "openpty"));
  pid_t parent = getpid();
  pid_t pid = ready ? fork() : -1;
  if (pid == 0) {
    close(report[0]);
    close(watch[1]);
#ifdef __linux__
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent)
      ChildFails(report[1], "prctl");
#endif
    if (master) {
      close(*master);
      if (setsid() < 0) ChildFails(report[1], "setsid");
      if (ioctl(slave, TIOCSCTTY, 0) != 0) ChildFails(report[1], "ioctl(TIOCSCTTY)");
      if (dup2(slave, 0) < 0 || dup2(slave, 1) < 0 || dup2(slave, 2) < 0) {
        ChildFails(report[1], "dup2");
      }
      if (slave > 2) close(slave);
    } else if (setpgid(0, 0) != 0) {
      // A group of its own (a terminal's child leads a session), so that a run past its limit is
      // killed with whatever it started: qemu's and Wine's helpers.
      ChildFails(report[1], "setpgid");
    }
    setup(report[1]);
    if (!GuardGroup(watch[0], report[1])) ChildFails(report[1], "fork");
    signal(SIGPIPE, SIG_DFL);
    execvp(argv.pointers[0], argv.pointers.data());
    ChildFails(report[1], "execvp");
  }
  bool forked = ready && Check(pid > 0, "fork");
  Close(report[1]);
  Close(watch[0]);
  Close(slave);
  ChildError e{};
  ssize_t n = -1;
  while (forked && (n = read(report[0], &e, sizeof e)) < 0 && errno == EINTR) {
  }
  Close(report[0]);
  if (n == static_cast<ssize_t>(sizeof e)) {
    e.step[sizeof e.step - 1] = '\0';
    ADD_FAILURE() << e.step << " failed in the child: " << std::strerror(e.error) << " ("
                  << argv.Shown() << ")";
    Check(KillRun(pid), "kill");  // the guard, should exec have failed
    WaitFor(pid);
    forked = false;
  }
  if (!forked) {
    Close(watch[1]);
    if (master) Close(*master);
    return -1;
  }
  guardWrite = watch[1];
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
// its whole group is killed at once, and the child itself should it have left the group.
// Whatever is left of the group once the child has ended is killed too, so that nothing of a run
// lives on but a process that left the group. An interrupt fails nothing: the run was stopped,
// not at fault. `pid` is always a child that Start made, and so above 1.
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
  Check(KillRun(pid), "kill");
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

// Reads what is there into `s`, which never holds more than kKept bytes: a byte past them is read
// only to tell that there is one. False once the writer has closed its end (or a terminal gives
// EIO), and so the stream is closed; `over` once the program wrote more than a case keeps.
bool Drain(Stream& s, bool& over) {
  char buf[65536];
  std::size_t room = kKept - s.into->size();
  ssize_t n = read(s.fd, buf, std::min(sizeof buf, room + 1));
  if (n > 0) s.into->append(buf, std::min(static_cast<std::size_t>(n), room));
  over = n > static_cast<ssize_t>(room);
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
// once its prompt has shown, until the program's output ends and no answer is being written (a
// program may close its output and read on), a fault, the deadline or an interrupt. With
// `endInput`, `to` is closed once the last answer is written (or can no longer be), and so the
// program's input ends before it is reaped. A program in text mode writes each
// prompt's "\n" as "\r\n". A reader that is gone gets no more answers, and what the program
// shows then tells the rest.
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
  while ((open() || sending) && !interrupt) {
    if (!sending && step < answers.size()) {
      const Answer& a = answers[step];
      if (screen.find(textMode ? CrLf(a.expect) : a.expect, seen) != std::string::npos) {
        sending = true;
        sent = 0;
        x.waiting = "the program to read " + Shown(a.send);
      } else if (!open()) {
        break;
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
    fds.push_back({wakeUp[0], POLLIN, 0});
    fds.push_back({sending ? to : -1, POLLOUT, 0});
    int ready = poll(fds.data(), fds.size(), MillisLeft(deadline));
    if (ready < 0 && errno != EINTR) {
      x.fault = std::string("poll failed: ") + std::strerror(errno);
      break;
    }
    if (ready <= 0) continue;
    char byte;
    while (fds[streams.size()].revents && read(wakeUp[0], &byte, 1) > 0) {
      // An interrupt, which the loop's test tells; bytes of an earlier one are read too.
    }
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
      bool over = false;
      if (fds[i].revents && !Drain(streams[i], over)) streams[i].fd = -1;
      if (over && x.fault.empty()) {
        x.fault = "the program wrote more than " + std::to_string(kKept) + " bytes to " +
                  streams[i].name + ", more than a case keeps";
      }
    }
    if (!x.fault.empty()) break;
  }
  if (!x.fault.empty() || interrupt) return x;
  // Past the deadline with an answer unwritten, whether or not the program still runs.
  if (sending) x.fault = TimedOut(x.waiting);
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

WorkFolder::WorkFolder() {
  std::filesystem::path root = WorkRoot();
  std::error_code ec;
  std::filesystem::create_directories(root, ec);
  if (!ec) Sweep(root);
  if (ec || !MakeLock(root, lock_, lockFd_)) {
    ADD_FAILURE() << "cannot make a work folder under " << root << ": "
                  << (ec ? ec.message() : std::strerror(errno));
    return;
  }
  std::string folder = lock_.substr(0, lock_.size() - (sizeof kLock - 1));
  if (mkdir(folder.c_str(), 0700) != 0) {
    ADD_FAILURE() << "cannot make a work folder under " << root << ": " << std::strerror(errno);
    unlink(lock_.c_str());
    Close(lockFd_);
    return;
  }
  path_ = folder;
}

WorkFolder::~WorkFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  if (ec) ADD_FAILURE() << "cannot remove " << path_ << ": " << ec.message();
  if (lockFd_ >= 0) unlink(lock_.c_str());
  Close(lockFd_);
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
  Result r;
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  struct sigaction sigchld = RunStarts();
  if (WorkFolder folder; !folder.path().empty() && WriteFiles(call, folder)) {
    std::string cwd = folder.path().string();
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
        if (chdir(cwd.c_str()) != 0) ChildFails(report, "chdir");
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
