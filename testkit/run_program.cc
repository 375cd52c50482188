#include "testkit/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "testkit/pipe_write.h"

namespace testkit {

namespace {

void set_nonblocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

}  // namespace

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options) {
  int in_pipe[2], out_pipe[2], err_pipe[2];
  if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0)
    throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));

  std::vector<std::string> argv_storage;
  argv_storage.push_back(program.string());
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_storage) argv.push_back(a.data());
  argv.push_back(nullptr);

  sigset_t blocked;
  sigemptyset(&blocked);
  for (const int signal_number : options.blocked_signals) sigaddset(&blocked, signal_number);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
  if (pid == 0) {
    setpgid(0, 0);
    dup2(in_pipe[0], 0);
    dup2(options.stdout_fd >= 0 ? options.stdout_fd : out_pipe[1], 1);
    dup2(options.stderr_fd >= 0 ? options.stderr_fd : err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
    // The program starts with every signal at its default and unblocked,
    // whatever the test itself ignores or holds back, and with the limits it
    // is given.
    for (const int signal_number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) signal(signal_number, SIG_DFL);
    sigprocmask(SIG_SETMASK, &blocked, nullptr);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    if (options.file_size_limit < limit.rlim_cur) {
      limit.rlim_cur = options.file_size_limit;
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (options.address_space_limit != RLIM_INFINITY) {
      rlimit memory{};
      getrlimit(RLIMIT_AS, &memory);
      memory.rlim_cur = options.address_space_limit;
      if (setrlimit(RLIMIT_AS, &memory) != 0) _exit(126);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // Also here, so that the group exists before any signal is sent to it.
  setpgid(pid, pid);
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  set_nonblocking(in_pipe[1]);
  set_nonblocking(out_pipe[0]);
  set_nonblocking(err_pipe[0]);

  RunResult result;
  std::size_t written = 0;
  int in_fd = in_pipe[1];
  int held_input = -1;  // the pipe's end kept open after the input, when asked
  if (options.input.empty() && options.keep_input_open) {
    held_input = in_fd;
    in_fd = -1;
  } else if (options.input.empty()) {
    close(in_fd);
    in_fd = -1;
  }
  int out_fd = out_pipe[0], err_fd = err_pipe[0];
  if (options.stdout_fd >= 0) {
    close(out_fd);
    out_fd = -1;
  }
  if (options.stderr_fd >= 0) {
    close(err_fd);
    err_fd = -1;
  }
  bool signal_sent = false;
  auto deadline = std::chrono::steady_clock::now() + options.timeout;

  // With both outputs elsewhere, the end of the program is waited for with
  // the same poll, on nothing.
  bool ended = false;
  while (out_fd >= 0 || err_fd >= 0 || !ended) {
    if (out_fd < 0 && err_fd < 0) {
      siginfo_t info{};
      if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid == pid) {
        ended = true;
        break;
      }
    }
    pollfd fds[3];
    int n = 0;
    if (in_fd >= 0) fds[n++] = {in_fd, POLLOUT, 0};
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(-pid, SIGKILL);
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    // While a progress condition waits, the program is looked at again after a
    // millisecond of quiet; the condition itself decides when.
    const bool watching = (options.signal_at && !signal_sent) || (out_fd < 0 && err_fd < 0);
    const int wait_ms = watching ? 1 : static_cast<int>(left.count());
    if (poll(fds, n, wait_ms) < 0 && errno != EINTR) break;
    for (int i = 0; i < n; ++i) {
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in_fd) {
        // A program that ends before it has read all its input closes the pipe.
        ssize_t w = write_without_sigpipe(in_fd, options.input.data() + written, options.input.size() - written);
        if (w > 0) written += static_cast<std::size_t>(w);
        if (w < 0 && errno != EAGAIN) written = options.input.size();
        if (written == options.input.size()) {
          if (options.keep_input_open) {
            held_input = in_fd;
          } else {
            close(in_fd);
          }
          in_fd = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      std::string& sink = fds[i].fd == out_fd ? result.out : result.err;
      if (r > 0) {
        sink.append(buf, static_cast<std::size_t>(r));
      } else if (r == 0 || errno != EAGAIN) {
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
    if (options.signal_after_output != 0 && !signal_sent &&
        (options.signal_at ? options.signal_at(pid, result.out)
                           : result.out.find(options.signal_when) != std::string::npos)) {
      kill(pid, options.signal_after_output);
      signal_sent = true;
    }
  }
  if (in_fd >= 0) close(in_fd);
  if (held_input >= 0) close(held_input);
  if (out_fd >= 0) close(out_fd);
  if (err_fd >= 0) close(err_fd);

  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  // A feeder blocked on a FIFO that no one opens any more, a script's
  // process left behind: ended with the program.
  kill(-pid, SIGKILL);
  result.max_rss_kb = usage.ru_maxrss;
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunResult run_in(const std::filesystem::path& cwd, const std::filesystem::path& program,
                 const std::vector<std::string>& args, RunOptions options) {
  options.cwd = cwd;
  return run_program(program, args, options);
}

}  // namespace testkit
