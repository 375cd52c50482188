// Runs a program RUNS times and prints the median wall time of one run in
// microseconds. The time runs from just before the spawn to the reaped exit,
// so no shell start-up is in it, and every program is timed the same way.
//
//   time_runs RUNS [--stdin FILE] [--stdout FILE] -- PROGRAM ARG...
//
// Standard input and output default to /dev/null. A run that does not exit
// with status 0 ends everything with status 1.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

int usage() {
  std::fprintf(stderr, "usage: time_runs RUNS [--stdin FILE] [--stdout FILE] -- PROGRAM ARG...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  char* end = nullptr;
  const long runs = std::strtol(argv[1], &end, 10);
  if (end == argv[1] || *end != '\0' || runs < 1 || runs > 100000) return usage();
  std::string input = "/dev/null";
  std::string output = "/dev/null";
  int i = 2;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
    if (i + 1 >= argc) return usage();
    if (std::strcmp(argv[i], "--stdin") == 0) {
      input = argv[i + 1];
    } else if (std::strcmp(argv[i], "--stdout") == 0) {
      output = argv[i + 1];
    } else {
      return usage();
    }
  }
  if (i + 1 >= argc) return usage();
  char** program = argv + i + 1;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);

  std::vector<double> micros;
  for (long run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int error = posix_spawnp(&pid, program[0], &actions, nullptr, program, environ);
    if (error != 0) {
      std::fprintf(stderr, "time_runs: cannot start %s: %s\n", program[0], std::strerror(error));
      return 1;
    }
    int status;
    while (waitpid(pid, &status, 0) < 0) {
      if (errno != EINTR) {
        std::perror("time_runs: waitpid");
        return 1;
      }
    }
    const auto stop = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "time_runs: %s failed (status %d)\n", program[0], status);
      return 1;
    }
    micros.push_back(std::chrono::duration<double, std::micro>(stop - start).count());
  }
  posix_spawn_file_actions_destroy(&actions);
  std::sort(micros.begin(), micros.end());
  const std::size_t n = micros.size();
  const double median = n % 2 == 1 ? micros[n / 2] : (micros[n / 2 - 1] + micros[n / 2]) / 2;
  std::printf("%.1f\n", median);
  return 0;
}
