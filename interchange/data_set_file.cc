/*
 * Reads tables from data sets and communications files through one interface, and writes data
 * sets. open_table() looks at the first byte to choose the source, whose constructor reads the
 * header; next() then gives rows until they are done or the data breaks off, which leaves a Damage
 * to ask for. DataSetSink needs header() first, since rows are written with its column count, then
 * the rows, then finish(), which ends the data and corrects the count in the header.
 */
#include "interchange/data_set_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <limits>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "dataset/dataset_error.h"
#include "dataset/dataset_writer.h"
#include "common/interruptible_io.h"
#include "interchange/failure.h"
#include "interchange/float_text.h"

namespace cmndata {
namespace {

// A stop is thrown from here rather than returned, so that it is not reported as a failure of the
// file. A refused open, read or write gets the system's error text.
Failure failure_of(const dataset::DataSetError& e, const std::string& name) {
  if (e.fault() == dataset::Fault::stopped) throw Stopped();
  switch (e.fault()) {
    case dataset::Fault::open_refused:
    case dataset::Fault::read_refused:
    case dataset::Fault::write_refused: return file_failure(name, std::strerror(e.error_number()));
    default: break;
  }
  return file_failure(name, e.what());
}

}  // namespace

namespace {

std::string damage_text(dataset::ReadStatus status) {
  switch (status) {
    case dataset::ReadStatus::end_of_data: return "the data set ends before the row";
    case dataset::ReadStatus::record_too_short: return "the row's record is shorter than the row needs";
    case dataset::ReadStatus::bad_lead_byte: return "a lead byte of 83 hex or above";
    case dataset::ReadStatus::ok: break;
  }
  return "damage";
}

class DataSetSource : public TableSource {
 public:
  DataSetSource(const std::string& path, const std::string& name) : name_(name) {
    try {
      // The reader is optional so that it can be built inside the try, where its exceptions are
      // translated.
      reader_.emplace(path);
    } catch (const dataset::DataSetError& e) {
      throw failure_of(e, name);
    }
  }
  const TableHeader& header() const override { return reader_->header(); }
  bool next(TableRow& row) override {
    if (reader_->next_row(row)) return true;
    if (reader_->damaged() && !damage_) {
      const auto& d = reader_->damage();
      damage_ = Damage{d.row, d.offset, damage_text(d.status)};
    }
    return false;
  }
  const std::optional<Damage>& damage() const override { return damage_; }
  bool communications_file() const override { return false; }

 private:
  std::string name_;
  std::optional<dataset::DataSetReader> reader_;
  std::optional<Damage> damage_;
};

// The text file cmnmake writes: a header line, the label lines, then per row
// a row line and its value lines, every line ended by CR LF (LF alone is
// taken too). Only the two digits of each value are there to read.
class CommunicationsSource : public TableSource {
 public:
  CommunicationsSource(const std::string& path, const std::string& name) : name_(name) {
    fd_.reset(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_) throw file_failure(name, std::strerror(errno));
    std::string line;
    if (!read_line(line)) throw place_failure(name_, 1, 1, "empty: neither a data set nor a communications file");
    long rows = 0, columns = 0;
    // The limits are checked on the long values, before the casts to 16 bits below could cut them.
    if (!two_numbers(line, rows, columns) || rows < 0 || rows > kMaxRows || columns < 0 || columns > kMaxColumns) {
      throw place_failure(name_, 1, 1,
                          "not a data set (it does not begin with the byte 4B) nor a communications file "
                          "(its first line is not the row and column counts)");
    }
    header_.row_count = static_cast<std::int16_t>(rows);
    header_.column_count = static_cast<std::int16_t>(columns);
    // Four columns go to a line, rounded up: 5 columns give (5 + 3) / 4 = 2 lines. With no columns
    // there is still one line to read past.
    const int groups = columns == 0 ? 1 : static_cast<int>((columns + 3) / 4);
    for (int g = 0; g < groups; ++g) {
      if (!read_line(line)) throw place_failure(name_, line_number_ + 1, 1, "the file ends inside the label lines");
      for (int j = 0; j < 4 && g * 4 + j < columns; ++j) {
        Label& label = header_.labels[static_cast<std::size_t>(g * 4 + j)];
        label.fill(' ');
        // Labels begin at 1, 10, 19 and 28, counted from 0; where the line is too short the label
        // keeps its blanks.
        const std::size_t at = static_cast<std::size_t>(9 * j + 1);
        for (std::size_t k = 0; k < label.size() && at + k < line.size(); ++k) label[k] = line[at + k];
      }
    }
  }
  const TableHeader& header() const override { return header_; }
  bool next(TableRow& row) override {
    if (damage_ || rows_read_ >= header_.row_count) return false;
    // Taken before the row line is read, so that damage met in a later value line still reports
    // where the row begins.
    const std::uint64_t row_start = offset_;
    std::string line;
    if (!read_line(line)) return ended(row_start);
    row = TableRow{};
    row.identifier.fill(' ');
    // The identifier stands in two halves of 8 characters, at 6 to 13 and 15 to 22, counted from
    // 0.
    for (std::size_t k = 0; k < 8; ++k) {
      if (6 + k < line.size()) row.identifier[k] = line[6 + k];
      if (15 + k < line.size()) row.identifier[8 + k] = line[15 + k];
    }
    row.first_integer = integer_field(line, 23);
    row.second_integer = integer_field(line, 32);
    const int columns = header_.column_count;
    const int groups = columns == 0 ? 1 : (columns + 3) / 4;
    for (int g = 0; g < groups; ++g) {
      if (!read_line(line)) return ended(row_start);
      for (int j = 0; j < 4 && g * 4 + j < columns; ++j) {
        // A value takes 8 characters and its qualifier the next one: the second value of a line is
        // at 11 to 18, its qualifier at 19.
        const std::size_t at = static_cast<std::size_t>(10 * j + 1);
        const std::size_t c = static_cast<std::size_t>(g * 4 + j);
        std::string_view field = at < line.size() ? std::string_view(line).substr(at, 8) : std::string_view();
        row.values[c] = value_field(field, static_cast<long>(at + 1));
        // A qualifier beyond the end of the line counts as a blank, so a line without its trailing
        // blanks can be read.
        const char q = at + 8 < line.size() ? line[at + 8] : ' ';
        bool known = false;
        for (char k : kQualifierCharacters) known = known || k == q;
        if (!known) {
          throw place_failure(name_, line_number_, static_cast<long>(at + 9),
                              std::string("the qualifier '") + q + "' is not one of B L N G T H * or a blank");
        }
        row.qualifiers[c] = q;
      }
    }
    // Counted only when the whole row is in, so that ended() can name the row in hand as
    // rows_read_ + 1.
    ++rows_read_;
    return true;
  }
  const std::optional<Damage>& damage() const override { return damage_; }
  bool communications_file() const override { return true; }

 private:
  bool ended(std::uint64_t row_start) {
    damage_ = Damage{rows_read_ + 1, row_start, "the communications file ends before the row"};
    return false;
  }

  // Takes two integers with at least one blank between them and nothing but blanks around: " 12 5
  // " gives 12 and 5, while "12" and "12 5 x" are refused. A minus sign passes here, so the caller
  // must check the range.
  static bool two_numbers(const std::string& line, long& a, long& b) {
    const char* p = line.data();
    const char* end = p + line.size();
    while (p < end && *p == ' ') ++p;
    auto r = std::from_chars(p, end, a);
    if (r.ec != std::errc() || r.ptr == p) return false;
    p = r.ptr;
    const char* gap = p;
    while (p < end && *p == ' ') ++p;
    if (p == gap) return false;
    r = std::from_chars(p, end, b);
    if (r.ec != std::errc() || r.ptr == p) return false;
    p = r.ptr;
    while (p < end && *p == ' ') ++p;
    return p == end;
  }

  std::int32_t integer_field(const std::string& line, std::size_t at) {
    std::string_view field = at < line.size() ? std::string_view(line).substr(at, 8) : std::string_view();
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    std::int32_t v = 0;
    // from_chars skips no blanks, hence the loop above, and it must use up the field: "12 " is
    // refused, as is a field beyond the end of a short line.
    const auto r = std::from_chars(field.data(), field.data() + field.size(), v);
    if (field.empty() || r.ec != std::errc() || r.ptr != field.data() + field.size()) {
      throw place_failure(name_, line_number_, static_cast<long>(at + 1),
                          "the row integer '" + std::string(field) + "' cannot be read (asterisks: it did not fit)");
    }
    return v;
  }

  float value_field(std::string_view field, long column) {
    // The marks for infinity and NaN are matched before the number is parsed; the size check keeps
    // the four characters after the asterisk inside the field.
    if (field.size() >= 5 && field[0] == '*') {
      const std::string_view word = field.substr(1, 4);
      if (word == "#INF") return std::numeric_limits<float>::infinity();
      if (word == "#IND" || word == "#NAN") return std::numeric_limits<float>::quiet_NaN();
    }
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    const std::optional<float> v = parse_float(field);
    if (!v) throw place_failure(name_, line_number_, column, "the value '" + std::string(field) + "' cannot be read");
    return *v;
  }

  // The next line without its line end; false at the end of the file.
  bool read_line(std::string& line) {
    line.clear();
    // Tells an empty line from the end of the file, and lets a last line without LF be returned.
    bool any = false;
    for (;;) {
      if (at_ == length_) {
        const cmn::IoResult r = cmn::read_some(fd_.get(), buffer_, sizeof buffer_);
        if (r.stopped()) throw Stopped();
        if (r.error != 0) throw file_failure(name_, std::strerror(r.error));
        if (r.bytes == 0) break;
        at_ = 0;
        length_ = r.bytes;
      }
      const char c = buffer_[at_++];
      // Counts bytes taken from the buffer, not bytes read into it, so that between lines it is
      // the file offset of the next line.
      ++offset_;
      any = true;
      if (c == '\n') break;
      line += c;
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ++line_number_;
    return true;
  }

  std::string name_;
  cmn::UniqueFd fd_;
  char buffer_[1 << 16];
  std::size_t at_ = 0, length_ = 0;
  std::uint64_t offset_ = 0;
  long line_number_ = 0;
  TableHeader header_;
  int rows_read_ = 0;
  std::optional<Damage> damage_;
};

}  // namespace

std::unique_ptr<TableSource> open_table(const std::string& path, const std::string& name) {
  // Both sources open their file by path, so standard input needs one too.
  const std::string file = path == "-" ? "/dev/stdin" : path;
  // A data set begins with 4B, a communications file with a blank or a
  // digit. Standard input from a pipe cannot be looked at twice: it is
  // taken as a data set.
  unsigned char first = dataset::kFileMark;
  // Without O_NONBLOCK, opening a named pipe here would wait for a writer.
  cmn::UniqueFd probe(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat st {};
  if (probe && ::fstat(probe.get(), &st) == 0 && S_ISREG(st.st_mode)) {
    // An empty file gives no byte and goes to the data set reader.
    if (::pread(probe.get(), &first, 1, 0) != 1) first = dataset::kFileMark;
  }
  probe.reset();
  if (first != dataset::kFileMark) return std::make_unique<CommunicationsSource>(file, name);
  return std::make_unique<DataSetSource>(file, name);
}

// The data set's pieces from the library's writer; the file is this
// program's, so that it appears only when complete and its row count can be
// set at the end.
void append_row_record(std::string& out, const TableRow& row, int columns, std::string& scratch) {
  // Only the scratch is cleared: `out` keeps what it holds, so the records of several rows can be
  // gathered in one string.
  scratch.clear();
  dataset::append_row_content(scratch, row, columns);
  dataset::append_record(out, scratch);
}

void DataSetSink::header(const TableHeader& header) {
  bytes_.clear();
  record_.clear();
  dataset::append_file_mark(bytes_);
  dataset::append_header_content(record_, header);
  dataset::append_record(bytes_, record_);
  file_.write(bytes_);
  // Kept because row() is not told the column count, and finish() compares the announced rows with
  // those it is given.
  columns_ = header.column_count;
  announced_ = header.row_count;
}

void DataSetSink::row(const TableRow& row) {
  bytes_.clear();
  append_row_record(bytes_, row, columns_, record_);
  file_.write(bytes_);
}

void DataSetSink::finish(std::int16_t rows) {
  bytes_.clear();
  dataset::append_final_mark(bytes_);
  file_.write(bytes_);
  // With 100 rows announced and 98 given, the count is overwritten in place; when the two agree
  // nothing is patched, so a pipe will do as output.
  if (rows == announced_) return;
  std::string count;
  dataset::append_u16(count, static_cast<std::uint16_t>(rows));
  if (!file_.patch(dataset::kRowCountFileOffset, count)) {
    throw file_failure(file_.path(), "the row count cannot be put in the header of a pipe");
  }
}

}  // namespace cmndata
