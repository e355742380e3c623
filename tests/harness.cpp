#include "harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

int MillisLeft(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

std::filesystem::path MakeWorkFolder(const Call& call) {
  std::string templ = (std::filesystem::temp_directory_path() / "harness.XXXXXX").string();
  if (!mkdtemp(templ.data())) std::abort();
  for (const auto& [name, content] : call.files) {
    std::ofstream(std::filesystem::path(templ) / name, std::ios::binary) << content;
  }
  return templ;
}

const char* Env(const char* name, const char* otherwise) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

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
  std::vector<std::string> line;
  std::vector<char*> pointers;
};

[[noreturn]] void Exec(Argv& argv) {
  signal(SIGPIPE, SIG_DFL);  // the test process ignores it; the program must not inherit that
  execvp(argv.pointers[0], argv.pointers.data());
  _exit(127);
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

int Status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

// Reads what is there; false once the writer has closed its end.
bool Drain(int fd, std::string& into) {
  char buf[65536];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n > 0) into.append(buf, static_cast<std::size_t>(n));
  return n > 0 || (n < 0 && errno == EINTR);
}

}  // namespace

bool OnWindows() { return *Env("TEST_WINDOWS", "") != '\0'; }
bool On32Bits() { return std::string(Env("TEST_BITS", "")) == "32"; }
bool Emulated() { return *Env("TEST_EMULATED", "") != '\0'; }
bool OnThisBuild() { return *Env("TEST_BUILD", "") == '\0'; }
bool AddressLimitApplies() { return *Env("TEST_RUNNER", "") == '\0'; }

std::string CrLf(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '\n') r += '\r';
    r += c;
  }
  return r;
}

Result RunProgram(const std::string& exe, const Call& call) {
  signal(SIGPIPE, SIG_IGN);  // a program that stops reading must not kill the test
  auto folder = MakeWorkFolder(call);
  Argv argv(exe, call.args);
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) std::abort();

  pid_t pid = fork();
  if (pid == 0) {
    if (call.stdinClosed) {
      close(0);
    } else {
      dup2(in[0], 0);
    }
    dup2(out[1], 1);
    dup2(call.stderrToStdout ? out[1] : err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (call.addressLimit > 0) {
      rlimit lim{static_cast<rlim_t>(call.addressLimit), static_cast<rlim_t>(call.addressLimit)};
      setrlimit(RLIMIT_AS, &lim);
    }
    if (chdir(folder.c_str()) != 0) _exit(127);
    Exec(argv);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (call.stdinClosed) {
    close(in[1]);
    in[1] = -1;
  }
  if (call.stdoutClosed) {
    close(out[0]);
    out[0] = -1;
  }
  if (in[1] >= 0) fcntl(in[1], F_SETFL, O_NONBLOCK);

  Result r;
  std::size_t written = 0;
  if (in[1] >= 0 && call.input.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  auto deadline = Clock::now() + Timeout();
  while (out[0] >= 0 || err[0] >= 0) {
    pollfd fds[3] = {{in[1], POLLOUT, 0}, {out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int ready = poll(fds, 3, MillisLeft(deadline));
    if (ready == 0) {
      kill(pid, SIGKILL);
      r.timedOut = true;
      break;
    }
    if (ready < 0) continue;
    if (fds[0].revents) {
      ssize_t n = write(in[1], call.input.data() + written, call.input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      if (written == call.input.size() || (n < 0 && errno == EPIPE) || (fds[0].revents & POLLERR)) {
        close(in[1]);
        in[1] = -1;
      }
    }
    if (fds[1].revents && !Drain(out[0], r.out)) {
      close(out[0]);
      out[0] = -1;
    }
    if (fds[2].revents && !Drain(err[0], r.err)) {
      close(err[0]);
      err[0] = -1;
    }
  }
  for (int fd : {in[1], out[0], err[0]}) {
    if (fd >= 0) close(fd);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  r.status = Status(raw);
  std::filesystem::remove_all(folder);
  if (OnWindows()) {
    r.out = FromTextMode(r.out);
    r.err = FromTextMode(r.err);
  }
  return r;
}

namespace {

// Answers each step once its prompt has shown up on `from`, then reads to the end. A program
// in text mode writes each prompt's "\n" as "\r\n".
Screen Converse(pid_t pid, int from, int to, const std::vector<Step>& steps, bool textMode) {
  Screen s;
  auto deadline = Clock::now() + Timeout();
  // Reads until `until` shows up after `after`, or until the end when it is empty.
  auto readUntil = [&](const std::string& until, std::size_t after) {
    while (until.empty() || s.text.find(until, after) == std::string::npos) {
      pollfd fd{from, POLLIN, 0};
      if (poll(&fd, 1, MillisLeft(deadline)) == 0) return false;
      if (!Drain(from, s.text)) return until.empty();  // EOF, or EIO from a closed terminal
    }
    return true;
  };
  std::size_t seen = 0;
  for (const auto& step : steps) {
    if (!readUntil(textMode ? CrLf(step.expect) : step.expect, seen)) {
      s.timedOut = true;
      break;
    }
    seen = s.text.size();
    if (write(to, step.send.data(), step.send.size()) < 0) break;
  }
  if (s.timedOut || !readUntil("", 0)) {
    s.timedOut = true;
    kill(pid, SIGKILL);
  }
  int raw = 0;
  waitpid(pid, &raw, 0);
  s.status = Status(raw);
  if (textMode) s.text = FromTextMode(s.text);
  return s;
}

}  // namespace

Result RunProgram(const std::string& exe, const std::string& input) {
  Call call;
  call.input = input;
  return RunProgram(exe, call);
}

Screen RunOnTerminal(const std::string& exe, const std::vector<Step>& steps) {
  int master = -1;
  Argv argv(exe, {});
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) Exec(argv);
  Screen s = Converse(pid, master, master, steps, false);
  close(master);
  return s;
}

Screen RunOverPipes(const std::string& exe, const std::vector<Step>& steps) {
  signal(SIGPIPE, SIG_IGN);
  Argv argv(exe, {});
  int in[2], out[2];
  if (pipe(in) || pipe(out)) std::abort();
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(out[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
    Exec(argv);
  }
  close(in[0]);
  close(out[1]);
  Screen s = Converse(pid, out[0], in[1], steps, OnWindows());
  close(in[1]);
  close(out[0]);
  return s;
}
