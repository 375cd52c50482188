/*
 * Moves whole files between descriptors and memory, turning failures into exceptions that carry a
 * name and a reason. Reading by path opens the file and hands its descriptor to the other
 * overload, which collects blocks until a read returns nothing.
 */
#include "viewer/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string_view>

#include "common/interruptible_io.h"
#include "common/output_file.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "viewer/run_stopped.h"

namespace cmnview {
namespace {

std::runtime_error read_error(std::string_view name, const std::string& reason) {
  return std::runtime_error("cannot read " + std::string(name) + ": " + reason);
}

// What a failed call leaves in errno, or RunStopped when a stop ended its wait.
int error_after(int error) {
  // EINTR without a stop request is passed on as an ordinary error.
  if (error == EINTR && cmn::stop_requested()) throw RunStopped();
  return error;
}

}  // namespace

std::string read_plot_bytes(int fd, std::string_view name) {
  std::string bytes;
  char buffer[1 << 16];
  for (;;) {
    const cmn::IoResult got = cmn::read_some(fd, buffer, sizeof buffer);
    if (got.stopped()) throw RunStopped();
    if (got.error) throw read_error(name, std::strerror(got.error));
    if (got.bytes == 0) return bytes;
    bytes.append(buffer, got.bytes);
    // Tested after each block, so memory use passes the limit by less than one buffer; a file of
    // exactly 32 MiB is accepted.
    if (bytes.size() > kLargestPlotFileBytes) {
      throw read_error(name, "larger than " + std::to_string(kLargestPlotFileBytes >> 20) + " MiB, not a plot file");
    }
  }
}

std::string read_plot_bytes(const std::filesystem::path& path) {
  // A FIFO's open waits for its writer.
  const cmn::UniqueFd fd(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) throw read_error(path.string(), std::strerror(error_after(errno)));
  return read_plot_bytes(fd.get(), path.string());
}

void replace_file(const std::filesystem::path& path, std::string_view bytes) {
  const std::string shown = path == "-" ? "the standard output" : path.string();
  try {
    cmn::OutputFile out(path.string(), shown);
    out.write(bytes);
    // Reached only when the write didn't throw, so incomplete output is never committed.
    out.commit();
  } catch (const cmn::OutputFailure& e) {
    throw std::runtime_error("cannot write " + e.name() + ": " + std::strerror(e.error_number()));
  }
}

}  // namespace cmnview
