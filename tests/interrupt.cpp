// interrupt SECONDS COMMAND...: runs COMMAND in a process group of its own and, after SECONDS,
// sends the group SIGINT, as Ctrl-C at a terminal does; then ends as COMMAND ended, with
// 128 + the signal when a signal ended it. For ./run's table (run_case.cmake).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: interrupt SECONDS COMMAND...\n");
    return 2;
  }
  pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    setpgid(0, 0);
    signal(SIGINT, SIG_DFL);
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  setpgid(child, child);  // so that the group exists before the signal, however they are scheduled
  std::this_thread::sleep_for(std::chrono::duration<double>(std::atof(argv[1])));
  kill(-child, SIGINT);
  int raw = 0;
  while (waitpid(child, &raw, 0) < 0) {
    if (errno != EINTR) return 2;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
