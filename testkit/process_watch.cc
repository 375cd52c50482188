#include "testkit/process_watch.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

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

}  // namespace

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
