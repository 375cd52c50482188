#pragma once
// Reads CSV as RFC 4180 writes it, and as spreadsheets and R write it too:
// fields separated by the dialect's separator, records ended by LF, CR LF or
// a CR alone (old Macintosh files), a field in double quotes holding
// separators, quotes (doubled) and line ends; a byte order mark at the start
// is passed over.
//
// One scanner finds where records end (RecordScanner); CsvInput drives it
// over a file, handing out records one at a time (split into fields) or in
// runs of whole records for workers to split side by side. Memory holds one
// run of records: a record is at most kMostRecordBytes, a field at most
// kMostFieldBytes, and a longer one is refused, with its place, as soon as
// it has gone past the limit.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "interchange/csv/csv_dialect.h"

namespace cmndata::csv {

inline constexpr std::size_t kMostRecordBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMostFieldBytes = std::size_t{1} << 16;

struct Field {
  std::string_view text;  // valid until the record's bytes change
  long line = 0;          // 1-based
  long column = 0;        // 1-based byte of that line
  bool quoted = false;
};

// Where records end, across pieces of input: the state of one open record.
class RecordScanner {
 public:
  // Looks through [p, end) for the end of the open record; returns the first
  // byte after its line end, or nullptr when the record is still open at
  // `end` (more input decides).
  const char* find_end(const char* p, const char* end);
  // Line ends passed, those inside quoted fields included.
  long line_ends() const { return line_ends_; }
  // Between records: no quote open, no CR waiting for its LF.
  bool between_records() const { return !in_quote_ && !cr_ended_; }
  // Records the caller found ended by LFs alone, passed over.
  void pass_lines(long count) { line_ends_ += count; }

 private:
  bool in_quote_ = false;
  bool cr_ended_ = false;   // the record ended on a CR that was the last byte seen
  bool quoted_cr_ = false;  // inside quotes, the last byte seen was a CR
  long line_ends_ = 0;
};

// Splits one record (without its line end) into `fields`, unquoting in
// place; `line` is the line it begins on. Throws cmn::Failure naming `name`
// and the place: an unclosed quote, a character after a closing quote, a
// quote inside an unquoted field, a field longer than kMostFieldBytes.
void split_fields(char* record, std::size_t size, long line, const Dialect& dialect, std::string_view name,
                  std::vector<Field>& fields);

// The bytes of a record without its line end: LF, CR LF or CR.
std::size_t without_line_end(const char* record, std::size_t size);

// Runs of whole records, for workers that split them.
struct Records {
  std::string bytes;                // the records, their line ends included
  std::vector<std::uint32_t> ends;  // the offset after each record
  std::vector<long> lines;          // the line each begins on
  // A run from next_block whose records end at each LF and whose ends are
  // still to be found (find_ends): how many there are, and the first's line.
  std::size_t unfound = 0;
  long first_line = 0;
};

// Fills `r.ends` and `r.lines` of a run that next_block left unfound; one
// that has them stays as it is. Made for a worker, off the reading thread.
void find_ends(Records& r);

// Each record of `r`, its line end included, as a view into `r.bytes`.
std::vector<std::string_view> record_views(const Records& r);

class CsvInput {
 public:
  // Opens `path` ("-": standard input); `name` is what messages call it.
  // Throws cmn::Failure, or cmn::StopRequested when a stop ends a wait.
  CsvInput(const std::string& path, std::string name, const Dialect& dialect);
  // Reads from bytes in memory (tests, fuzzers).
  struct InMemory {};
  CsvInput(InMemory, std::string bytes, std::string name, const Dialect& dialect);

  // The next record into `fields` (their texts valid until the next call);
  // false at the end of the input.
  bool next(std::vector<Field>& fields);
  // The line the last record of next() began on.
  long record_line() const { return record_line_; }

  // Up to `wanted` whole records into `out`, fewer once they hold
  // kRunBytes; returns how many, 0 at the end.
  std::size_t next_records(Records& out, std::size_t wanted);
  static constexpr std::size_t kRunBytes = std::size_t{1} << 20;

  // Whole records in up to `most_bytes` (at most kMostRecordBytes) for a
  // worker to find their ends (find_ends): the reading thread only counts
  // the line ends. Where the bytes ahead begin with a record that holds a
  // quote or a CR, or that `most_bytes` cannot hold, it is next_records(out,
  // wanted) instead. Returns how many records, 0 at the end.
  std::size_t next_block(Records& out, std::size_t most_bytes, std::size_t wanted);

  const std::string& name() const { return name_; }
  const Dialect& dialect() const { return dialect_; }

 private:
  bool refill();
  // One record appended to `out`; false at the end of the input.
  bool take_record(std::string& out);
  // Records of the buffer that hold neither quote nor CR, appended to `out`
  // at once; stops at the first that does (the scanner takes it).
  void take_plain_records(Records& out, std::size_t wanted);

  std::string name_;
  Dialect dialect_;
  cmn::UniqueFd fd_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::size_t length_ = 0;
  bool ended_ = false;
  bool started_ = false;
  RecordScanner scanner_;
  std::string record_;
  long record_line_ = 0;
  // buffer_[at_, plain_to_) holds no quote or CR, and buffer_[plain_to_],
  // when plain_to_ < length_, is one; known only while plain_known_.
  std::size_t plain_to_ = 0;
  bool plain_known_ = false;
};

}  // namespace cmndata::csv
