#include "plotter/plot_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "common/file_identity.h"
#include "common/interruptible_io.h"
#include "common/plot_format.h"
#include "plotter/file_name.h"
#include "plotter/number_text.h"
#include "plotter/stop.h"

namespace cmnplot {
namespace {

constexpr std::size_t kBufferSize = 1 << 16;

// A name that cannot name a new file here: empty, one whose last part names
// a folder ("", "." or ".."), or a typed one with a control character.
bool is_bad_file_name(const std::string& name, NameForm form) {
  if (name.empty()) return true;
  for (const char c : name) {
    if (form == NameForm::typed && (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)) return true;
  }
  const std::size_t slash = name.rfind('/');
  const std::string_view last =
      slash == std::string::npos ? std::string_view(name) : std::string_view(name).substr(slash + 1);
  return last.empty() || last == "." || last == "..";
}

// The name with its folder resolved (links, "." and ".." followed), so that
// two spellings of one name give the same text; nothing when the folder does
// not exist.
std::optional<std::string> resolved_name(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
  char* const resolved = ::realpath(folder.c_str(), nullptr);
  if (resolved == nullptr) return std::nullopt;
  std::string result = resolved;
  std::free(resolved);
  if (result.back() != '/') result += '/';
  return result + name.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Two names for one file: the same name, or the same file reached through a
// link. Either way replacing the plot file would destroy the other.
// `id_a` is null when `a` reaches no file.
bool same_file(const std::optional<std::string>& resolved_a, const cmn::FileIdentity* id_a, const std::string& b) {
  if (resolved_a && resolved_a == resolved_name(b)) return true;
  if (id_a == nullptr) return false;
  const std::optional<cmn::FileIdentity> id_b = cmn::identity_of_path(b);
  return id_b && *id_b == *id_a;
}

cmn::FileIdentity identity_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

PlotWriter::PlotWriter(std::string plot_file_name, std::string folder, NameForm form)
    : plot_file_name_(std::move(plot_file_name)), folder_(std::move(folder)), form_(form) {}

PlotWriter::~PlotWriter() {
  try {
    close();
  } catch (const Stop&) {
    // The run is already ending on another failure or a break; that one is
    // reported.
  } catch (const BreakRequest&) {
  }
}

void PlotWriter::keep_input(std::string input_file_name) {
  if (!input_file_name.empty()) input_file_names_.push_back(std::move(input_file_name));
}

bool PlotWriter::is_open() const { return static_cast<bool>(fd_); }

std::string PlotWriter::place() const { return "in plot file " + plot_file_name_; }

void PlotWriter::open_file() {
  const std::string host_name = host_file_name(plot_file_name_, folder_, form_);
  if (is_bad_file_name(host_name, form_)) throw Stop("Bad file name", place());
  // What the name reaches decides, links followed.
  struct stat info {};
  const bool exists = ::stat(host_name.c_str(), &info) == 0;
  const cmn::FileIdentity identity = identity_of(info);
  const std::optional<std::string> resolved = resolved_name(host_name);
  for (const std::string& input : input_file_names_) {
    if (same_file(resolved, exists ? &identity : nullptr, host_file_name(input, folder_, form_))) {
      throw Stop("File already open", place());
    }
  }
  // Standard output, a device (a plotter port, /dev/null) and a FIFO are
  // written in place: deleting the name would take them away from the whole
  // system. Only a regular file, or nothing, is replaced; a folder is refused
  // by the opening.
  const std::optional<cmn::FileIdentity> standard_output = exists ? cmn::identity_of_fd(STDOUT_FILENO) : std::nullopt;
  int fd = -1;
  if (standard_output && *standard_output == identity) {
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

// The separator and the line end go straight into the buffer: a LINE writes
// them for every point.
void PlotWriter::end_line() {
  constexpr std::size_t size = cmn::kPlotLineEnd.size();
  if (used_ + size > kBufferSize) flush();
  std::memcpy(buffer_.get() + used_, cmn::kPlotLineEnd.data(), size);
  used_ += size;
}

void PlotWriter::put_keyword(cmn::PlotCommandCode code) {
  put(cmn::plot_command_keyword(code));
  put_separator();
}

void PlotWriter::put_separator() {
  if (used_ + 1 > kBufferSize) flush();
  buffer_[used_++] = cmn::kPlotFieldSeparator;
}

void PlotWriter::check_finite(float value, cmn::PlotCommandCode command) const {
  // An infinity or NaN comes only from single-precision overflow on the way;
  // a plotter cannot draw at it.
  if (!std::isfinite(value)) {
    throw Stop("Overflow", place() + ", " + std::string(cmn::plot_command_keyword(command)) + " command");
  }
}

void PlotWriter::plots(float page_width, float page_height) {
  page_width_ = page_width;
  page_height_ = page_height;
  write_plots();
}

void PlotWriter::plot(float x, float y, std::int16_t pen_code) {
  args_.plot_x = x;
  args_.plot_y = y;
  args_.pen_code = pen_code;
  write_plot();
}

void PlotWriter::symbol(float x, float y, float text_height, float text_angle, std::string_view text) {
  args_.symbol_count = 0;
  args_.plot_x = x;
  args_.plot_y = y;
  args_.text_height = text_height;
  args_.text_angle = text_angle;
  args_.plot_text = text;
  write_symbol();
}

void PlotWriter::symbol_marker(std::int16_t symbol_count, float x, float y, float text_height, std::int16_t symbol_code,
                               float text_angle) {
  if (symbol_count >= 0) throw std::invalid_argument("the code form of SYMBOL takes a negative count");
  args_.symbol_count = symbol_count;
  args_.plot_x = x;
  args_.plot_y = y;
  args_.text_height = text_height;
  args_.symbol_code = symbol_code;
  args_.text_angle = text_angle;
  write_symbol();
}

void PlotWriter::number(float x, float y, float text_height, float value, float text_angle, std::int16_t decimals) {
  args_.plot_x = x;
  args_.plot_y = y;
  args_.text_height = text_height;
  args_.number_value = value;
  args_.text_angle = text_angle;
  args_.number_decimals = decimals;
  write_number();
}

void PlotWriter::line(std::span<const float> x_points, std::span<const float> y_points, float text_height,
                      std::int16_t line_option) {
  if (x_points.size() != y_points.size()) throw std::invalid_argument("a LINE needs as many x as y values");
  if (x_points.size() > static_cast<std::size_t>(kMaxRows)) {
    throw Stop("Subscript out of range", place() + ", LINE of " + std::to_string(x_points.size()) +
                                             " points (at most " + std::to_string(kMaxRows) + ")");
  }
  args_.point_count = static_cast<std::int16_t>(x_points.size());
  std::copy(x_points.begin(), x_points.end(), args_.x_points.begin() + 1);
  std::copy(y_points.begin(), y_points.end(), args_.y_points.begin() + 1);
  args_.text_height = text_height;
  args_.line_option = line_option;
  write_line();
}

void PlotWriter::factor(float scale_factor) {
  args_.scale_factor = scale_factor;
  write_factor();
}

void PlotWriter::write_plot_command(int command_code) {
  if (command_code < 0 || command_code > 255) {
    throw Stop("Illegal function call", "in plot command writer, command code " + std::to_string(command_code));
  }
  if (command_code < cmn::kFirstPlotCommandCode || command_code > cmn::kLastPlotCommandCode) {
    throw Stop("STOP", "in plot command writer, command code " + std::to_string(command_code), "ERROR");
  }
  switch (static_cast<cmn::PlotCommandCode>(command_code)) {
    case cmn::PlotCommandCode::kPlots: return write_plots();
    case cmn::PlotCommandCode::kPlot: return write_plot();
    case cmn::PlotCommandCode::kSymbol: return write_symbol();
    case cmn::PlotCommandCode::kNumber: return write_number();
    case cmn::PlotCommandCode::kLine: return write_line();
    case cmn::PlotCommandCode::kFactor: return write_factor();
  }
}

void PlotWriter::require_open() const {
  if (!is_open()) throw Stop("Bad file number", place() + ", a command before PLOTS");
}

void PlotWriter::write_plots() {
  check_finite(page_width_, cmn::PlotCommandCode::kPlots);
  check_finite(page_height_, cmn::PlotCommandCode::kPlots);
  if (!is_open()) open_file();
  put_keyword(cmn::PlotCommandCode::kPlots);
  put_real(page_width_);
  put_separator();
  put_real(page_height_);
  end_line();
}

void PlotWriter::write_plot() {
  require_open();
  check_finite(args_.plot_x, cmn::PlotCommandCode::kPlot);
  check_finite(args_.plot_y, cmn::PlotCommandCode::kPlot);
  put_keyword(cmn::PlotCommandCode::kPlot);
  put_real(args_.plot_x);
  put_separator();
  put_real(args_.plot_y);
  put_separator();
  put_integer(args_.pen_code);
  end_line();
}

void PlotWriter::write_symbol() {
  require_open();
  for (const float v : {args_.plot_x, args_.plot_y, args_.text_height, args_.text_angle}) {
    check_finite(v, cmn::PlotCommandCode::kSymbol);
  }
  put_keyword(cmn::PlotCommandCode::kSymbol);
  put_integer(args_.symbol_count);
  put_separator();
  put_real(args_.plot_x);
  put_separator();
  put_real(args_.plot_y);
  put_separator();
  put_real(args_.text_height);
  put_separator();
  if (args_.symbol_count >= 0) {
    put_real(args_.text_angle);
    put_separator();
    put_text(args_.plot_text);
  } else {
    put_integer(args_.symbol_code);
    put_separator();
    put_real(args_.text_angle);
  }
  end_line();
}

void PlotWriter::write_number() {
  require_open();
  for (const float v : {args_.plot_x, args_.plot_y, args_.text_height, args_.number_value, args_.text_angle}) {
    check_finite(v, cmn::PlotCommandCode::kNumber);
  }
  put_keyword(cmn::PlotCommandCode::kNumber);
  put_real(args_.plot_x);
  put_separator();
  put_real(args_.plot_y);
  put_separator();
  put_real(args_.text_height);
  put_separator();
  put_real(args_.number_value);
  put_separator();
  put_real(args_.text_angle);
  put_separator();
  put_integer(args_.number_decimals);
  end_line();
}

void PlotWriter::write_line() {
  require_open();
  if (args_.point_count > kMaxRows) {
    throw Stop("Subscript out of range", place() + ", LINE of " + std::to_string(args_.point_count) +
                                             " points (at most " + std::to_string(kMaxRows) + ")");
  }
  check_finite(args_.text_height, cmn::PlotCommandCode::kLine);
  for (int i = 1; i <= args_.point_count; ++i) {
    check_finite(args_.x_points[static_cast<std::size_t>(i)], cmn::PlotCommandCode::kLine);
    check_finite(args_.y_points[static_cast<std::size_t>(i)], cmn::PlotCommandCode::kLine);
  }
  put_keyword(cmn::PlotCommandCode::kLine);
  put_integer(args_.point_count);
  put_separator();
  put_integer(args_.line_option);
  put_separator();
  put_integer(args_.symbol_code);
  put_separator();
  put_real(args_.text_height);
  end_line();
  if (!y_texts_) y_texts_ = std::make_unique<std::array<KeptText, kMaxRows + 1>>();
  for (int i = 1; i <= args_.point_count; ++i) {
    const auto point = static_cast<std::size_t>(i);
    put_real(args_.x_points[point]);
    put_separator();
    put_kept_real(args_.y_points[point], (*y_texts_)[point]);
    end_line();
  }
}

void PlotWriter::write_factor() {
  require_open();
  check_finite(args_.scale_factor, cmn::PlotCommandCode::kFactor);
  put_keyword(cmn::PlotCommandCode::kFactor);
  put_real(args_.scale_factor);
  end_line();
}

void PlotWriter::put_text(std::string_view text) {
  // A quoted name in a strat or communications file may hold line ends, and
  // a typed name the end mark; written as they are they would cut the
  // command in two or end the file there.
  constexpr char kBreaking[] = {'\r', '\n', cmn::kPlotEndOfFileMark, '\0'};
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find_first_of(kBreaking, at), text.size());
    put(text.substr(at, end - at));
    if (end < text.size()) put(" ");
    at = end + 1;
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
