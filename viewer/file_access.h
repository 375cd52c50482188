#pragma once
// Reading the plot file and writing the drawing without ever leaving a
// half-written drawing behind. Every wait (a FIFO, a pipe, a stalled device)
// ends on a stop request with RunStopped.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace cmnview {

// Far above the largest plot (about 200 KB); stops a wrong file from eating the memory.
inline constexpr std::size_t kLargestPlotFileBytes = 32u << 20;

// Throw std::runtime_error "cannot read NAME: reason".
std::string read_plot_bytes(int fd, std::string_view name);
std::string read_plot_bytes(const std::filesystem::path& path);

// "-", or a name that reaches the standard output (/dev/stdout), a device or
// a FIFO is written in place. A regular file, or a new one, is replaced at
// once by a complete file written beside it, keeping an existing file's
// permissions; a symlink to a regular file keeps pointing at the new one.
// Throws std::runtime_error "cannot write PATH: reason"; on failure or a stop
// an existing file stays as it was and nothing is left beside it.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace cmnview
