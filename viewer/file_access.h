#pragma once
// Reading the plot file and writing the drawing without ever leaving a
// half-written drawing behind.

#include <cstddef>
#include <filesystem>
#include <istream>
#include <string>
#include <string_view>

namespace cmnview {

// Far above the largest plot (about 200 KB); stops a wrong file from eating the memory.
inline constexpr std::size_t kLargestPlotFileBytes = 32u << 20;

// Throws std::runtime_error "cannot read NAME: reason".
std::string read_plot_bytes(std::istream& in, std::string_view name);
std::string read_plot_bytes(const std::filesystem::path& path);

// A regular file (or a new one) is replaced at once by a complete file
// written beside it, keeping an existing file's permissions; anything else
// (a device, a pipe) is written in place. Throws std::runtime_error
// "cannot write PATH: reason"; on failure an existing file stays as it was.
void replace_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace cmnview
