// The guard of a command: a process between its caller and the command, the caller's child and
// the command's parent, which starts the command, tells the caller how it ended, and kills the
// command's process group and the command once the caller asks or is gone, however it ended (a
// SIGKILL, which no handler sees, included). It is no descendant of the command, which so cannot
// wait for it, and it ignores every signal that it can, so that neither the command nor a signal
// to the caller's group ends it. It makes only calls that a child of a fork may make.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <cstring>

// The one place that retries a call that a signal interrupted: a handler without SA_RESTART
// interrupts any call that waits, and poll and select even with it. `call` computes its
// arguments afresh each time, a time left among them.
template <typename Call>
auto Retry(Call call) {
  decltype(call()) result;
  while ((result = call()) == -1 && errno == EINTR) {
  }
  return result;
}

// What the guard tells its caller, each in one write: a step that failed before the command
// could start, with its errno, or how the command ended.
struct Report {
  int value;      // the step's errno, or the exit status (128 + the signal's number when killed)
  bool guard;     // whether the step was the guard's, not one in the command's process
  char step[23];  // "" for the command's end
};

inline void Tell(int to, const Report& report) {
  if (Retry([&] { return write(to, &report, sizeof report); }) < 0) {
    // Nobody reads any more: the caller is gone.
  }
}

// A step that failed in the command's process, before exec: told to the guard.
[[noreturn]] inline void Fail(int to, const char* step) {
  Report report{errno, false, {}};
  std::strncpy(report.step, step, sizeof report.step - 1);
  Tell(to, report);
  _exit(127);
}

// Closes every descriptor from `first` to `last`.
inline void CloseRange(unsigned first, unsigned last) {
#ifdef SYS_close_range
  if (first > last || syscall(SYS_close_range, first, last, 0u) == 0) return;
#endif
  rlimit open{};
  bool known = getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY;
  rlim_t end = known ? open.rlim_cur : rlim_t{1} << 20;
  for (rlim_t fd = first; fd <= last && fd < end; ++fd) close(static_cast<int>(fd));
}

// Closes every descriptor from `lowest` on but `kept`.
inline void CloseFrom(int lowest, int kept = -1) {
  if (kept > lowest) CloseRange(static_cast<unsigned>(lowest), static_cast<unsigned>(kept - 1));
  CloseRange(static_cast<unsigned>(kept < lowest ? lowest : kept + 1), ~0u);
}

extern "C" inline void GuardWakes(int) {}

// Makes the caller's child the guard of `argv`, which it starts in a child of its own after
// `setup(started)` there: `setup` makes the command's process group, which the command's pid
// names, and calls Fail(started, step) for a step that fails. The guard tells `report` of such a
// failure, or of its own, and else of the command's end, once; it sends the group each signal
// whose number it reads from `control`, and SIGKILL once `control` ends, to the command too;
// then it reaps the command and ends. Both are signalled only while the command is not reaped,
// and so while its pid and group are its own. The command starts with every signal at its
// default and none blocked; the guard keeps `control` as 0, `report` as 1 and the caller's
// standard error, where a sanitizer would report.
template <typename Setup>
[[noreturn]] void Guard(int control, int report, char* const* argv, Setup setup) {
  struct sigaction ignore {
  }, wake{};
  ignore.sa_handler = SIG_IGN;
  wake.sa_handler = GuardWakes;
  wake.sa_flags = SA_NOCLDSTOP;
  sigemptyset(&wake.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    sigaction(signal, signal == SIGCHLD ? &wake : &ignore, nullptr);
  }
  // SIGCHLD comes only within pselect, which so cannot miss it.
  sigset_t child, none;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &child, nullptr);
  auto failed = [&](const char* step) {
    Report own{errno, true, {}};
    std::strncpy(own.step, step, sizeof own.step - 1);
    Tell(report, own);
    _exit(1);
  };
  int started[2];
  if (pipe(started) != 0) failed("pipe");
  if (fcntl(started[1], F_SETFD, FD_CLOEXEC) != 0) failed("fcntl");
  pid_t pid = fork();
  if (pid < 0) failed("fork");
  if (pid == 0) {
    close(started[0]);
    close(control);
    close(report);
    setup(started[1]);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) sigaction(signal, &dfl, nullptr);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execvp(argv[0], argv);
    Fail(started[1], "execvp");
  }
  close(started[1]);
  Report failure{};
  bool ran = Retry([&] { return read(started[0], &failure, sizeof failure); }) != sizeof failure;
  if (!ran) Tell(report, failure);
  dup2(control, 0);
  dup2(report, 1);
  CloseFrom(3);
  bool told = !ran;
  while (ran) {
    siginfo_t end{};
    if (!told && waitid(P_PID, static_cast<id_t>(pid), &end, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        end.si_pid == pid) {
      Tell(1, {end.si_code == CLD_EXITED ? end.si_status : 128 + end.si_status, false, {}});
      told = true;
    }
    fd_set asked;
    FD_ZERO(&asked);
    FD_SET(0, &asked);
    int ready = pselect(1, &asked, nullptr, nullptr, nullptr, &none);
    if (ready < 0 && errno == EINTR) continue;
    unsigned char signal = 0;
    if (ready < 0 || Retry([&] { return read(0, &signal, 1); }) != 1) break;
    kill(-pid, signal);
  }
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int raw = 0;
  Retry([&] { return waitpid(pid, &raw, 0); });
  if (!told) Tell(1, {WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), false, {}});
  _exit(0);
}
