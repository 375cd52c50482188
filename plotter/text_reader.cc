#include "plotter/text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "common/interruptible_io.h"
#include "common/number_scan.h"
#include "plotter/file_name.h"
#include "plotter/stop.h"

namespace cmnplot {

namespace {

constexpr int kCarriageReturn = 0x0D;
constexpr int kLineFeed = 0x0A;
constexpr int kEndOfFileMark = 0x1A;
constexpr std::size_t kBufferSize = 1 << 16;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string open_failure_message(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "File not found";
    case EACCES:
    case EPERM: return "Permission denied";
    case EMFILE:
    case ENFILE: return "Too many files";
    case ENAMETOOLONG:
    case EISDIR:
    case ELOOP:
    case EINVAL: return "Bad file name";
    default: return "Device I/O error";
  }
}

}  // namespace

namespace {

// A longer exponent is left to the full reading (and cannot overflow here).
constexpr int kQuickExponentLimit = 20;

// The common field, at most 2^24 as digits and a small power of ten, with no
// tab before its end: one single-precision operation on two exact operands
// rounds exactly as the full conversion does. Returns false, having decided
// nothing, for every other field.
bool quick_number_at_start(std::string_view field, float& value) {
  const std::size_t n = field.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (field[i] == '+' || field[i] == '-')) negative = field[i++] == '-';
  std::uint64_t mantissa = 0;
  int power = 0;
  bool point = false;
  for (; i < n; ++i) {
    const char c = field[i];
    if (is_digit(c)) {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
      if (mantissa > (1u << 24)) return false;
      if (point) --power;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i < n && (field[i] == 'E' || field[i] == 'e' || field[i] == 'D' || field[i] == 'd')) {
    ++i;
    bool exponent_negative = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) exponent_negative = field[i++] == '-';
    int exponent = 0;
    for (; i < n && is_digit(field[i]); ++i) {
      exponent = exponent * 10 + (field[i] - '0');
      if (exponent > kQuickExponentLimit) return false;
    }
    power += exponent_negative ? -exponent : exponent;
  }
  // A tab stops the scan above; the full reading passes over it.
  if (i < n && field[i] == '\t') return false;
  if (mantissa == 0) {
    value = 0.0f;  // also for "-0": zero has no sign here
    return true;
  }
  const std::optional<float> magnitude = cmn::exact_float(mantissa, power);
  if (!magnitude) return false;
  value = negative ? -*magnitude : *magnitude;
  return true;
}

}  // namespace

bool number_at_start(std::string_view field, float& value) {
  if (quick_number_at_start(field, value)) return true;
  // Tabs are passed over wherever they stand.
  static constexpr cmn::NumberSyntax kFieldSyntax{"\t", "EeDd"};
  const std::optional<float> nearest = cmn::nearest_float(cmn::scan_number(field, kFieldSyntax));
  if (!nearest) return false;
  value = *nearest == 0.0f ? 0.0f : *nearest;  // zero has no sign here
  return true;
}

TextFile::TextFile(cmn::UniqueFd fd, std::string name) : fd_(std::move(fd)), name_(std::move(name)) {}

TextFile::TextFile(TextFile&& other) noexcept
    : fd_(std::move(other.fd_)),
      name_(std::move(other.name_)),
      activity_(std::move(other.activity_)),
      activity_row_(other.activity_row_),
      activity_column_(other.activity_column_),
      buffer_(std::move(other.buffer_)),
      buffer_pos_(other.buffer_pos_),
      ended_(other.ended_),
      line_(other.line_),
      item_line_(other.item_line_),
      previous_(other.previous_) {}

TextFile& TextFile::operator=(TextFile&& other) noexcept {
  if (this != &other) {
    fd_ = std::move(other.fd_);
    name_ = std::move(other.name_);
    activity_ = std::move(other.activity_);
    activity_row_ = other.activity_row_;
    activity_column_ = other.activity_column_;
    buffer_ = std::move(other.buffer_);
    buffer_pos_ = other.buffer_pos_;
    ended_ = other.ended_;
    line_ = other.line_;
    item_line_ = other.item_line_;
    previous_ = other.previous_;
  }
  return *this;
}

TextFile::~TextFile() { close(); }

void TextFile::close() {
  fd_.reset();
  ended_ = true;
}

TextFile TextFile::open(const std::string& name, std::string_view what, std::string_view folder, NameForm form) {
  std::string place = "opening ";
  if (!what.empty()) {
    place += what;
    place += ' ';
  }
  place += name;
  if (name.empty() || name.find('\0') != std::string::npos) throw Stop("Bad file name", place);
  // Non-blocking so that naming a pipe with no writer cannot hang the open.
  cmn::UniqueFd fd(::open(host_file_name(name, folder, form).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) throw Stop(open_failure_message(errno), place);
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || S_ISDIR(info.st_mode)) throw Stop("Bad file name", place);
  fcntl(fd.get(), F_SETFL, fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
  return TextFile(std::move(fd), name);
}

const std::string& TextFile::name() const { return name_; }
int TextFile::line_number() const { return line_; }
int TextFile::item_line_number() const { return item_line_; }
void TextFile::set_activity(std::string activity) {
  activity_ = std::move(activity);
  activity_row_ = 0;
}

void TextFile::set_value_activity(int row, int column) {
  activity_.clear();
  activity_row_ = row;
  activity_column_ = column;
}

std::string TextFile::place(int line) const {
  std::string text = "in " + name_ + ", line " + std::to_string(line);
  if (activity_row_ != 0) {
    text += ", reading row " + std::to_string(activity_row_) + ", column " + std::to_string(activity_column_);
  } else if (!activity_.empty()) {
    text += ", " + activity_;
  }
  return text;
}

int TextFile::peek_raw() {
  if (ended_) return kEnd;
  if (buffer_pos_ == buffer_.size()) return refill_and_peek();
  const int c = buffer_[buffer_pos_];
  if (c == kEndOfFileMark) {
    ended_ = true;
    return kEnd;
  }
  return c;
}

int TextFile::refill_and_peek() {
  buffer_.resize(kBufferSize);
  // Every loop that reads or skips comes here at least once a buffer, so a
  // break is noticed here however long the file, and ends a wait on a pipe.
  const cmn::IoResult got = cmn::read_some(fd_.get(), buffer_.data(), buffer_.size());
  buffer_.resize(got.bytes);
  buffer_pos_ = 0;
  if (got.stopped()) throw BreakRequest{};
  if (got.error != 0) throw Stop("Device I/O error", place());
  if (got.bytes == 0) {
    ended_ = true;
    return kEnd;
  }
  return peek_raw();
}

int TextFile::peek() {
  const int c = peek_raw();
  return c == 0 ? peek_after_nuls() : c;
}

int TextFile::peek_after_nuls() {
  // A run of NULs (a sparse file, a device of zeros) is passed over a buffer
  // at a time; every refill looks for a break.
  int c = 0;
  while (c == 0) {
    while (buffer_pos_ < buffer_.size() && buffer_[buffer_pos_] == 0) ++buffer_pos_;
    c = peek_raw();
  }
  return c;
}

void TextFile::take() {
  const int c = buffer_[buffer_pos_++];
  // CR LF and LF CR each count as one line end, as do a lone CR and a lone LF.
  if ((c == kCarriageReturn && previous_ != kLineFeed) || (c == kLineFeed && previous_ != kCarriageReturn)) ++line_;
  previous_ =
      (c == kCarriageReturn && previous_ == kLineFeed) || (c == kLineFeed && previous_ == kCarriageReturn) ? kEnd : c;
}

void TextFile::take_line_end_after_cr() {
  take();
  if (peek() == kLineFeed) take();
}

void TextFile::stop_past_end() { throw Stop("Input past end", place()); }

bool TextFile::at_end_of_data() { return peek_raw() == kEnd; }

void TextFile::skip_blanks(bool line_feed_is_blank) {
  for (;;) {
    const int c = peek();
    if (c == ' ') {
      take();
    } else if (c == kLineFeed && line_feed_is_blank) {
      // A line feed of its own is no line end; a CR right after it goes with it.
      take();
      if (peek() == kCarriageReturn) take();
    } else {
      return;
    }
  }
}

void TextFile::finish_field(bool line_feed_is_blank) {
  skip_blanks(line_feed_is_blank);
  const int c = peek();
  if (c == ',') {
    take();
  } else if (c == kCarriageReturn) {
    take_line_end_after_cr();
  }
}

float TextFile::read_number_field() {
  // Files in the documented layout hold no lone line feed; treating one as a
  // blank lets files with bare LF line ends still give their numbers.
  skip_blanks(true);
  if (peek() == kEnd) stop_past_end();
  item_line_ = line_;
  char field[kMaxFieldLength];
  std::size_t length = 0;
  bool ended_by_blank = false;
  while (length < kMaxFieldLength) {
    // Characters that end nothing and count no line are taken straight from
    // the buffer, the few others one at a time below.
    if (!ended_) {
      while (length < kMaxFieldLength && buffer_pos_ < buffer_.size()) {
        const unsigned char c = buffer_[buffer_pos_];
        if (c == ',' || c == ' ' || c == kCarriageReturn || c == kLineFeed || c == 0 || c == kEndOfFileMark) break;
        field[length++] = static_cast<char>(c);
        previous_ = c;
        ++buffer_pos_;
      }
      if (length == kMaxFieldLength) break;
    }
    const int c = peek();
    if (c == kEnd) break;
    if (c == ',') {
      take();
      break;
    }
    if (c == kCarriageReturn) {
      take_line_end_after_cr();
      break;
    }
    if (c == ' ' || c == kLineFeed) {
      ended_by_blank = true;
      break;
    }
    field[length++] = static_cast<char>(c);
    take();
  }
  if (ended_by_blank) finish_field(true);
  float value = 0.0f;
  if (!number_at_start(std::string_view(field, length), value)) throw Stop("Overflow", place(item_line_));
  return value;
}

std::string TextFile::read_text_field() {
  int c;
  for (;;) {
    c = peek();
    if (c == ' ') {
      take();
    } else if (c == kLineFeed) {
      take();
      if (peek() == kCarriageReturn) take();
    } else {
      break;
    }
  }
  if (c == kEnd) stop_past_end();
  item_line_ = line_;
  std::string field;
  if (c == '"') {
    take();
    while (field.size() < kMaxFieldLength) {
      c = peek();
      if (c == kEnd) return field;
      take();
      if (c == '"') {
        finish_field(false);
        return field;
      }
      field.push_back(static_cast<char>(c));
    }
    return field;
  }
  while (field.size() < kMaxFieldLength) {
    c = peek();
    if (c == kEnd) break;
    if (c == ',') {
      take();
      break;
    }
    if (c == kCarriageReturn) {
      take_line_end_after_cr();
      break;
    }
    take();
    if (c == kLineFeed) {
      if (peek() == kCarriageReturn) take();
      continue;
    }
    field.push_back(static_cast<char>(c));
  }
  const auto first = field.find_first_not_of('\t');
  field.erase(0, first == std::string::npos ? field.size() : first);
  const auto last = field.find_last_not_of(' ');
  field.erase(last == std::string::npos ? 0 : last + 1);
  return field;
}

std::string TextFile::read_whole_line() {
  if (peek() == kEnd) stop_past_end();
  item_line_ = line_;
  std::string line;
  while (line.size() < kMaxFieldLength) {
    const int c = peek();
    if (c == kEnd) break;
    if (c == kCarriageReturn) {
      take_line_end_after_cr();
      break;
    }
    take();
    line.push_back(static_cast<char>(c));
    if (c == kLineFeed && line.size() < kMaxFieldLength && peek() == kCarriageReturn) {
      take();
      line.push_back('\r');
    }
  }
  return line;
}

}  // namespace cmnplot
