#include "plot_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/file_identity.h"
#include "common/interruptible_io.h"
#include "common/plot_format.h"
#include "file_name.h"
#include "number_text.h"
#include "stop.h"

namespace cmnplot {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// A name that cannot name a new file here: empty, with a control character,
// or one whose last part names a folder ("", "." or "..").
bool is_bad_file_name(const std::string& name) {
  if (name.empty()) return true;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return true;
  }
  const std::size_t slash = name.rfind('/');
  const std::string_view last = slash == std::string::npos ? std::string_view(name)
                                                           : std::string_view(name).substr(slash + 1);
  return last.empty() || last == "." || last == "..";
}

// Two names for one file: the same path, or the same file reached through a
// link. Either way replacing the plot file would destroy the other.
bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path path_a = fs::absolute(a, error).lexically_normal();
  const fs::path path_b = fs::absolute(b, error).lexically_normal();
  if (!error && path_a == path_b) return true;
  const std::optional<cmn::FileIdentity> id_a = cmn::identity_of_path(a);
  const std::optional<cmn::FileIdentity> id_b = cmn::identity_of_path(b);
  return id_a && id_b && *id_a == *id_b;
}

}  // namespace

PlotWriter::PlotWriter(std::string plot_file_name, Screen& screen)
    : plot_file_name_(std::move(plot_file_name)), screen_(screen) {}

PlotWriter::~PlotWriter() {
  try {
    close();
  } catch (const Stop&) {
    // The run is already ending on another failure; the first one is reported.
  } catch (const BreakRequest&) {
  }
}

void PlotWriter::keep_input(std::string input_file_name) {
  if (!input_file_name.empty()) input_file_names_.push_back(std::move(input_file_name));
}

bool PlotWriter::is_open() const { return static_cast<bool>(fd_); }

std::string PlotWriter::place() const { return "in plot file " + plot_file_name_; }

void PlotWriter::open_file() {
  const std::string host_name = host_file_name(plot_file_name_);
  if (is_bad_file_name(host_name)) throw Stop("Bad file name", place());
  for (const std::string& input : input_file_names_) {
    if (same_file(host_name, host_file_name(input))) throw Stop("File already open", place());
  }
  // What the name reaches decides, links followed. Standard output, a device
  // (a plotter port, /dev/null) and a FIFO are written in place: deleting the
  // name would take them away from the whole system. Only a regular file, or
  // nothing, is replaced; a folder is refused by the opening.
  struct stat info {};
  const bool exists = ::stat(host_name.c_str(), &info) == 0;
  const std::optional<cmn::FileIdentity> standard_output = cmn::identity_of_fd(STDOUT_FILENO);
  int fd = -1;
  if (exists && standard_output && *standard_output == cmn::identity_of_path(host_name)) {
    fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  } else if (exists && !S_ISREG(info.st_mode)) {
    fd = cmn::open_interruptible(host_name.c_str(), O_WRONLY | O_CLOEXEC);
  } else {
    // The old file goes first; whether that worked shows only in the
    // creation. Exclusive creation never writes through a link that
    // appeared in between.
    ::unlink(host_name.c_str());
    fd = cmn::open_interruptible(host_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    created_ = fd >= 0;
  }
  if (fd < 0) {
    if (errno == EINTR) throw BreakRequest{};
    if (errno == ENAMETOOLONG) throw Stop("Bad file name", place());
    throw Stop("Too many files", place());
  }
  fd_.reset(fd);
  struct stat opened {};
  regular_file_ = ::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode);
  buffer_ = std::make_unique<char[]>(kBufferSize);
  used_ = 0;
  written_ = 0;
  complete_ = 0;
}

void PlotWriter::flush() {
  if (used_ == 0) return;
  // A regular file never makes us wait, so a stop request must not keep its
  // last lines from it; a FIFO or a stalled device must give way to one.
  const cmn::IoResult result = regular_file_ ? cmn::write_all_to_regular_file(fd_.get(), buffer_.get(), used_)
                                             : cmn::write_all(fd_.get(), buffer_.get(), used_);
  if (const void* last = ::memrchr(buffer_.get(), '\n', result.bytes)) {
    complete_ = written_ + static_cast<std::uint64_t>(static_cast<const char*>(last) - buffer_.get()) + 1;
  }
  written_ += result.bytes;
  used_ = 0;
  if (result.error == 0) return;
  // Nothing more is written, not even the mark; a line cut short would be
  // read as a whole command, so only the complete lines stay.
  write_failed_ = true;
  if (created_) (void)::ftruncate(fd_.get(), static_cast<off_t>(complete_));
  if (result.stopped()) throw BreakRequest{};
  throw Stop("Disk full", place());
}

void PlotWriter::put(std::string_view text) {
  if (used_ + text.size() > kBufferSize) flush();
  if (text.size() > kBufferSize) {
    // Longer than the whole buffer: goes out in buffer-sized pieces.
    for (std::size_t at = 0; at < text.size(); at += kBufferSize) put(text.substr(at, kBufferSize));
    return;
  }
  std::memcpy(buffer_.get() + used_, text.data(), text.size());
  used_ += text.size();
}

void PlotWriter::put_real(float value) {
  if (used_ + number_text_max + 1 > kBufferSize) flush();
  char* out = write_number_text(buffer_.get() + used_, value);
  *out++ = ' ';
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

void PlotWriter::put_kept_real(float value, KeptText& kept) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  if (kept.length == 0 || kept.bits != bits) {
    char* end = write_number_text(kept.text.data(), value);
    kept.bits = bits;
    kept.length = static_cast<std::uint8_t>(end - kept.text.data());
  }
  if (used_ + kept.length + 1 > kBufferSize) flush();
  std::memcpy(buffer_.get() + used_, kept.text.data(), kept.length);
  used_ += kept.length;
  buffer_[used_++] = ' ';
}

void PlotWriter::put_integer(std::int16_t value) {
  if (used_ + number_text_max + 1 > kBufferSize) flush();
  char* out = write_number_text(buffer_.get() + used_, value);
  *out++ = ' ';
  used_ = static_cast<std::size_t>(out - buffer_.get());
}

void PlotWriter::end_line() { put(cmn::kPlotLineEnd); }

void PlotWriter::put_keyword(cmn::PlotCommandCode code) {
  put(cmn::plot_command_keyword(code));
  put_separator();
}

void PlotWriter::put_separator() { put(std::string_view(&cmn::kPlotFieldSeparator, 1)); }

void PlotWriter::check_finite(float value, std::string_view command) const {
  // An infinity or NaN comes only from single-precision overflow on the way;
  // a plotter cannot draw at it.
  if (!std::isfinite(value)) throw Stop("Overflow", place() + ", " + std::string(command) + " command");
}

void PlotWriter::write_plot_command(int command_code) {
  if (command_code < 0 || command_code > 255) {
    throw Stop("Illegal function call", "in plot command writer, command code " + std::to_string(command_code));
  }
  if (command_code < cmn::kFirstPlotCommandCode || command_code > cmn::kLastPlotCommandCode) {
    screen_.print_text("ERROR");
    screen_.end_line();
    throw Stop("STOP", "in plot command writer, command code " + std::to_string(command_code));
  }
  if (command_code == static_cast<int>(cmn::PlotCommandCode::kPlots)) {
    check_finite(page_width, "PLOTS");
    check_finite(page_height, "PLOTS");
    if (!is_open()) open_file();
    put_keyword(cmn::PlotCommandCode::kPlots);
    put_real(page_width);
    put_separator();
    put_real(page_height);
    end_line();
    return;
  }
  if (!is_open()) throw Stop("Bad file number", place() + ", a command before PLOTS");

  const PlotArgs& a = args;
  switch (command_code) {
    case static_cast<int>(cmn::PlotCommandCode::kPlot):
      check_finite(a.plot_x, "PLOT");
      check_finite(a.plot_y, "PLOT");
      put_keyword(cmn::PlotCommandCode::kPlot);
      put_real(a.plot_x);
      put_separator();
      put_real(a.plot_y);
      put_separator();
      put_integer(a.pen_code);
      end_line();
      break;
    case static_cast<int>(cmn::PlotCommandCode::kSymbol):
      for (const float v : {a.plot_x, a.plot_y, a.text_height, a.text_angle}) check_finite(v, "SYMBOL");
      put_keyword(cmn::PlotCommandCode::kSymbol);
      put_integer(a.symbol_count);
      put_separator();
      put_real(a.plot_x);
      put_separator();
      put_real(a.plot_y);
      put_separator();
      put_real(a.text_height);
      put_separator();
      if (a.symbol_count >= 0) {
        put_real(a.text_angle);
        put_separator();
        // A quoted name in a strat or communications file may hold line
        // ends, and a typed name the end mark; written as they are they would
        // cut the command in two or end the file there.
        std::string text = a.plot_text;
        for (char& c : text)
          if (c == '\r' || c == '\n' || c == cmn::kPlotEndOfFileMark) c = ' ';
        put(text);
      } else {
        put_integer(a.symbol_code);
        put_separator();
        put_real(a.text_angle);
      }
      end_line();
      break;
    case static_cast<int>(cmn::PlotCommandCode::kNumber):
      for (const float v : {a.plot_x, a.plot_y, a.text_height, a.number_value, a.text_angle}) {
        check_finite(v, "NUMBER");
      }
      put_keyword(cmn::PlotCommandCode::kNumber);
      put_real(a.plot_x);
      put_separator();
      put_real(a.plot_y);
      put_separator();
      put_real(a.text_height);
      put_separator();
      put_real(a.number_value);
      put_separator();
      put_real(a.text_angle);
      put_separator();
      put_integer(a.number_decimals);
      end_line();
      break;
    case static_cast<int>(cmn::PlotCommandCode::kLine): {
      if (a.point_count > kMaxRows) {
        throw Stop("Subscript out of range", place() + ", LINE of " + std::to_string(a.point_count) +
                                                 " points (at most " + std::to_string(kMaxRows) + ")");
      }
      check_finite(a.text_height, "LINE");
      for (int i = 1; i <= a.point_count; ++i) {
        check_finite(a.x_points[static_cast<std::size_t>(i)], "LINE");
        check_finite(a.y_points[static_cast<std::size_t>(i)], "LINE");
      }
      put_keyword(cmn::PlotCommandCode::kLine);
      put_integer(a.point_count);
      put_separator();
      put_integer(a.line_option);
      put_separator();
      put_integer(a.symbol_code);
      put_separator();
      put_real(a.text_height);
      end_line();
      if (!y_texts_) y_texts_ = std::make_unique<std::array<KeptText, kMaxRows + 1>>();
      for (int i = 1; i <= a.point_count; ++i) {
        const auto point = static_cast<std::size_t>(i);
        put_real(a.x_points[point]);
        put_separator();
        put_kept_real(a.y_points[point], (*y_texts_)[point]);
        end_line();
      }
      break;
    }
    case static_cast<int>(cmn::PlotCommandCode::kFactor):
      check_finite(a.scale_factor, "FACTOR");
      put_keyword(cmn::PlotCommandCode::kFactor);
      put_real(a.scale_factor);
      end_line();
      break;
    default:
      break;
  }
}

void PlotWriter::close() {
  if (!is_open()) return;
  if (!write_failed_) {
    try {
      put(std::string_view(&cmn::kPlotEndOfFileMark, 1));
      flush();
    } catch (...) {
      fd_.reset();
      buffer_.reset();
      throw;
    }
  }
  buffer_.reset();
  if (!fd_.close() && !write_failed_) throw Stop("Disk full", place());
}

}  // namespace cmnplot
