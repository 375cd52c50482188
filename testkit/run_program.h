#pragma once
// Runs a program as a user's script would: answers on standard input, in a
// given folder, with what it printed and how it ended collected for the test.

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testkit {

struct RunResult {
  int exit_code = -1;  // the status passed to exit, or -1 when a signal ended it
  int signal = 0;      // the signal that ended it, or 0
  bool timed_out = false;
  std::string out;      // everything written to standard output
  std::string err;      // everything written to standard error
  long max_rss_kb = 0;  // the program's peak resident memory
};

// The file-size limit a program runs under unless a test asks for another:
// four times the largest file a test has a program write (a communications
// file of 32767 rows of 60 columns, 22 MB), so that a program writing without
// end fails at once with its own report of a full disk.
inline constexpr rlim_t kFileSizeLimit = rlim_t{96} << 20;

struct RunOptions {
  std::filesystem::path cwd;                 // empty: the test's own folder
  std::string input;                         // standard input, then end of file
  std::chrono::milliseconds timeout{20000};  // killed after this, timed_out set
  int signal_after_output = 0;               // send this signal once `signal_when` was printed
  std::string signal_when;
  // Instead of `signal_when`, for progress that shows outside the output (in
  // /proc, in a FIFO): asked after every piece of output and, until it first
  // returns true, again whenever the program has been quiet for a moment.
  std::function<bool(pid_t pid, const std::string& out)> signal_at;
  bool keep_input_open = false;  // no end of file after `input`: the program waits
  // RLIMIT_FSIZE of the program alone, never above the test's own;
  // RLIM_INFINITY for the test's own alone.
  rlim_t file_size_limit = kFileSizeLimit;
  int stdout_fd = -1;                          // the program's standard output instead of `out`
  int stderr_fd = -1;                          // the program's standard error instead of `err`
  rlim_t address_space_limit = RLIM_INFINITY;  // RLIMIT_AS of the program alone: a machine short of memory
  // Held back in the program from its start, as a parent that blocked them
  // before exec leaves them; every other signal starts unblocked.
  std::vector<int> blocked_signals;
};

// The program runs in a process group of its own, and whatever it or a
// script run as the program leaves running when it ends is killed then: every
// process a test starts ends with the test.
RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const RunOptions& options = {});

// The program run in `cwd` with these options (their own cwd aside): what
// most end-to-end tests need.
RunResult run_in(const std::filesystem::path& cwd, const std::filesystem::path& program,
                 const std::vector<std::string>& args, RunOptions options = {});

}  // namespace testkit
