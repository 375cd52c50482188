// The one program of the browser build: the entries of the programs behind
// one main that cmn.run (web/worker.js) starts in a fresh instance for every
// run as
//
//   main("cmnplot", ARGS...)
//
// with the files laid in the working folder /work and the standard input,
// when there is one, in /run/stdin. Standard output and error go to
// /run/stdout and /run/stderr, which the worker reads back as they are: a
// program sees a file on every descriptor, and behind /dev/stdin and the
// like, as when its streams are redirected at a shell.

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "converter/cmnmake_main.h"
#include "interchange/cmndata_main.h"
#include "plotter/cmnplot_main.h"
#include "viewer/cmnview_main.h"

namespace {

struct Program {
  std::string_view name;
  int (*main)(int argc, char** argv);
};

constexpr Program kPrograms[] = {
    {"cmnmake", cmnmake_main},
    {"cmnplot", cmnplot_main},
    {"cmnview", cmnview_main},
    {"cmndata", cmndata_main},
};

const Program* find_program(std::string_view name) {
  for (const Program& program : kPrograms) {
    if (program.name == name) return &program;
  }
  return nullptr;
}

constexpr const char* kWorkingFolder = "/work";
constexpr const char* kStandardInput = "/run/stdin";
constexpr const char* kStandardOutput = "/run/stdout";
constexpr const char* kStandardError = "/run/stderr";

// Opens `path` onto descriptor `fd`.
bool attach(int fd, const char* path, int flags) {
  const int opened = ::open(path, flags, 0644);
  if (opened < 0) return false;
  if (opened == fd) return true;
  const bool moved = ::dup2(opened, fd) == fd;
  ::close(opened);
  return moved;
}

// Points /dev/stdin and the like at what the descriptor holds, as Linux's
// do; emscripten's own lead to its console.
bool name_as(const char* device, const char* target) {
  ::unlink(device);
  return ::symlink(target, device) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  constexpr int kWrite = O_WRONLY | O_CREAT | O_TRUNC;
  const char* input = ::access(kStandardInput, F_OK) == 0 ? kStandardInput : "/dev/null";
  const bool ready = attach(STDIN_FILENO, input, O_RDONLY) && attach(STDOUT_FILENO, kStandardOutput, kWrite) &&
                     attach(STDERR_FILENO, kStandardError, kWrite) && name_as("/dev/stdin", input) &&
                     name_as("/dev/stdout", kStandardOutput) && name_as("/dev/stderr", kStandardError) &&
                     ::chdir(kWorkingFolder) == 0;
  if (!ready) {
    std::perror("cmn: the run's folders are not there");
    return 2;
  }
  const Program* program = argc >= 2 ? find_program(argv[1]) : nullptr;
  if (program == nullptr) {
    std::string names;
    for (const Program& p : kPrograms) names += (names.empty() ? "" : ", ") + std::string(p.name);
    std::fprintf(stderr, "cmn: the program must be one of %s\n", names.c_str());
    return 2;
  }
  // The program's own name comes first on its command line, as a shell puts it.
  return program->main(argc - 1, argv + 1);
}
