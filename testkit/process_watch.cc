#include "testkit/process_watch.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace testkit {
namespace {

long first_number(const std::string& path) {
  std::ifstream in(path);
  std::string first;
  in >> first;
  if (first.empty() || first == "running") return -1;
  char* end = nullptr;
  const long value = std::strtol(first.c_str(), &end, 10);
  return end == first.c_str() ? -1 : value;
}

// Whether `signal` is in the signal set shown after `key` in /proc/PID/status.
bool in_status_set(pid_t pid, const std::string& key, int signal) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return (std::stoull(line.substr(key.size()), nullptr, 16) >> (signal - 1)) & 1;
  }
  return false;
}

}  // namespace

bool catches_signal(pid_t pid, int signal) { return in_status_set(pid, "SigCgt:", signal); }

bool signal_pending(pid_t pid, int signal) {
  return in_status_set(pid, "SigPnd:", signal) || in_status_set(pid, "ShdPnd:", signal);
}

bool left_waiting(pid_t pid) {
  // First the kill: once it has been taken the process only ends, so a state
  // read after it cannot be a sleep from before.
  if (signal_pending(pid, SIGKILL)) return false;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  // The state follows the command name, which is in parentheses and may hold any byte.
  const std::size_t after_name = text.rfind(')');
  const char state = after_name + 2 < text.size() ? text[after_name + 2] : '?';
  return state == 'S' || state == 'T' || state == 't';
}

long system_call_of_thread(pid_t tid) { return first_number("/proc/self/task/" + std::to_string(tid) + "/syscall"); }

long system_call_of_process(pid_t pid) { return first_number("/proc/" + std::to_string(pid) + "/syscall"); }

long proc_number(pid_t pid, const char* file, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t at = key.empty() ? 0 : text.find(key);
  if (at == std::string::npos) return -1;
  char* end = nullptr;
  const long value = std::strtol(text.c_str() + at + key.size(), &end, 10);
  return end == text.c_str() + at + key.size() ? -1 : value;
}

}  // namespace testkit
