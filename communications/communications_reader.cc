#include "communications/communications_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/failure.h"
#include "common/interruptible_io.h"
#include "common/number_scan.h"
#include "common/stop_signals.h"
#include "communications/communications_format.h"
#include "dataset/record_format.h"

namespace communications {
namespace {

// Far longer than any line of the format: a file that is not one (a binary,
// a file of zeros) is refused at its first such line, not read whole.
constexpr std::size_t kLongestLineRead = 4 * kLongestLine;

// True only for two integers with blanks between them and nothing but blanks around: "    3   5"
// passes, "3 5 x" does not. A minus sign is accepted, so the caller checks the ranges.
bool two_numbers(const std::string& line, long& a, long& b) {
  const char* p = line.data();
  const char* end = p + line.size();
  while (p < end && *p == ' ') ++p;
  auto r = std::from_chars(p, end, a);
  if (r.ec != std::errc() || r.ptr == p) return false;
  p = r.ptr;
  const char* gap = p;
  while (p < end && *p == ' ') ++p;
  // Without a required gap, "12-3" would pass as 12 and -3.
  if (p == gap) return false;
  r = std::from_chars(p, end, b);
  if (r.ec != std::errc() || r.ptr == p) return false;
  p = r.ptr;
  while (p < end && *p == ' ') ++p;
  return p == end;
}

// The field of `width` characters at `at`, shorter where the line ends.
std::string_view field_at(const std::string& line, std::size_t at, std::size_t width) {
  // substr throws for a start beyond the end, hence the test first. The view points into `line`
  // and is good only until that changes.
  return at < line.size() ? std::string_view(line).substr(at, width) : std::string_view();
}

}  // namespace

CommunicationsReader::CommunicationsReader(const std::string& path, std::string name) : name_(std::move(name)) {
  fd_.reset(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_) {
    if (errno == EINTR && cmn::stop_requested()) throw cmn::StopRequested();
    throw cmn::file_failure(name_, std::strerror(errno));
  }
  std::string line;
  if (!read_line(line)) throw cmn::place_failure(name_, 1, 1, "empty: neither a data set nor a communications file");
  long rows = 0, columns = 0;
  // A negative row count down to the least std::int16_t is accepted; next_row then returns false
  // at once, as rows_read_ starts at 0. The column bounds also limit the indexes used for labels
  // and values below.
  if (!two_numbers(line, rows, columns) || rows < -32768 || rows > dataset::kMaxRows || columns < 0 ||
      columns > dataset::kMaxColumns) {
    throw cmn::place_failure(name_, 1, 1,
                             "not a data set (it does not begin with the byte 4B) nor a communications file "
                             "(its first line is not the row and column counts)");
  }
  header_.row_count = static_cast<std::int16_t>(rows);
  header_.column_count = static_cast<std::int16_t>(columns);
  const int c = header_.column_count;
  // With 6 columns there are two lines, the second giving labels 4 and 5 only. With none, one line
  // is still read, as group_count never gives less than 1.
  for (int g = 0; g < group_count(c); ++g) {
    if (!read_line(line)) throw cmn::place_failure(name_, line_number_ + 1, 1, "the file ends inside the label lines");
    for (int j = 0; j < kItemsPerLine && g * kItemsPerLine + j < c; ++j) {
      dataset::Label& label = header_.labels[static_cast<std::size_t>(g * kItemsPerLine + j)];
      // Blanks first, since the text copied over them may be shorter than a label.
      label.fill(' ');
      const std::string_view text = field_at(line, label_start(j), kLabelWidth);
      std::memcpy(label.data(), text.data(), text.size());
    }
  }
}

// A row counts in rows_read_ only after its last value line. When the file ends midway, `row` is
// already partly overwritten, so its content means something only after true. Once ending_ is set,
// later calls return false without reading.
bool CommunicationsReader::next_row(dataset::Row& row) {
  if (ending_ || rows_read_ >= header_.row_count) return false;
  // Taken before the row line, so that an end among the value lines still points to where the row
  // began.
  const std::uint64_t row_start = offset_;
  const auto ended = [&] {
    ending_ = Ending{rows_read_ + 1, row_start};
    return false;
  };
  std::string line;
  if (!read_line(line)) return ended();
  row = dataset::Row{};
  row.identifier.fill(' ');
  const std::string_view first = field_at(line, kIdentifierFirstHalfStart, kIdentifierHalfWidth);
  const std::string_view second = field_at(line, kIdentifierSecondHalfStart, kIdentifierHalfWidth);
  // The blank between the halves is left out: columns 6 to 13 fill the first 8 bytes, columns 15
  // to 22 the next 8.
  std::memcpy(row.identifier.data(), first.data(), first.size());
  std::memcpy(row.identifier.data() + kIdentifierHalfWidth, second.data(), second.size());
  row.first_integer = integer_field(line, kFirstIntegerStart);
  row.second_integer = integer_field(line, kSecondIntegerStart);
  const int c = header_.column_count;
  for (int g = 0; g < group_count(c); ++g) {
    if (!read_line(line)) return ended();
    for (int j = 0; j < kItemsPerLine && g * kItemsPerLine + j < c; ++j) {
      const auto column = static_cast<std::size_t>(g * kItemsPerLine + j);
      row.values[column] = value_field(line, value_start(j));
      // A line that stops before this column, its trailing blanks cut off, reads as a blank
      // qualifier. For the second item (j = 1) the column is 19, reported as 20.
      const char q = qualifier_column(j) < line.size() ? line[qualifier_column(j)] : ' ';
      if (!dataset::is_qualifier(q)) {
        throw cmn::place_failure(name_, line_number_, static_cast<long>(qualifier_column(j) + 1),
                                 std::string("the qualifier '") + q + "' is not one of B L N G T H * or a blank");
      }
      row.qualifiers[column] = q;
    }
  }
  ++rows_read_;
  return true;
}

// Leading blanks are removed because from_chars skips none. It must then use up the whole field,
// so an empty field, trailing blanks or asterisks throw, with the field's first column as the
// place.
std::int32_t CommunicationsReader::integer_field(const std::string& line, std::size_t at) const {
  std::string_view field = field_at(line, at, kRowIntegerWidth);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  std::int32_t v = 0;
  const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
  if (field.empty() || r.ec != std::errc() || r.ptr != field.data() + field.size()) {
    throw cmn::place_failure(name_, line_number_, static_cast<long>(at + 1),
                             "the row integer '" + std::string(field) + "' cannot be read (asterisks: it did not fit)");
  }
  return v;
}

float CommunicationsReader::value_field(const std::string& line, std::size_t at) const {
  std::string_view field = field_at(line, at, kValueFieldWidth);
  if (field.size() > kNonFiniteWordLength && field[0] == kNonFiniteMark) {
    const std::string_view word = field.substr(1, kNonFiniteWordLength);
    if (word == kInfinityWord) return std::numeric_limits<float>::infinity();
    if (word == kIndefiniteWord || word == kNanWord) return std::numeric_limits<float>::quiet_NaN();
  }
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  // Two digits and an exponent: the shared number rule, the nearest float.
  const cmn::ScannedNumber scanned = cmn::scan_number(field, {.skipped = {}, .exponent_letters = "Ee"});
  const std::optional<float> v =
      scanned.has_digits && scanned.end == field.size() ? cmn::nearest_float(scanned) : std::nullopt;
  if (!v || std::isinf(*v)) {
    throw cmn::place_failure(name_, line_number_, static_cast<long>(at + 1),
                             "the value '" + std::string(field) + "' cannot be read");
  }
  return *v;
}

bool CommunicationsReader::read_line(std::string& line) {
  const auto too_long = [&] {
    throw cmn::place_failure(
        name_, line_number_ + 1, 1,
        "a line longer than " + std::to_string(kLongestLineRead) + " characters: not a communications file");
  };
  line.clear();
  bool any = false;
  for (;;) {
    if (at_ == length_) {
      const cmn::IoResult r = cmn::read_some(fd_.get(), buffer_, sizeof buffer_);
      if (r.stopped()) throw cmn::StopRequested();
      if (r.error != 0) throw cmn::file_failure(name_, std::strerror(r.error));
      if (r.bytes == 0) break;
      at_ = 0;
      length_ = r.bytes;
    }
    const char c = buffer_[at_++];
    ++offset_;
    any = true;
    if (c == '\n') break;
    line += c;
    // One more for the CR of a CR LF end, which is not part of the line.
    if (line.size() > kLongestLineRead + 1) too_long();
  }
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > kLongestLineRead) too_long();
  ++line_number_;
  return true;
}

}  // namespace communications
