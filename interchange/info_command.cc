#include "interchange/info_command.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <ostream>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "interchange/batch.h"
#include "interchange/failure.h"
#include "common/stop_signals.h"
#include "interchange/data_set_file.h"
#include "interchange/failure.h"
#include "interchange/float_text.h"
#include "interchange/output_file.h"
#include "interchange/text_encoding.h"
#include "interchange/wide_layout.h"

namespace cmndata {
namespace {

struct ColumnStats {
  float min = std::numeric_limits<float>::infinity();
  float max = -std::numeric_limits<float>::infinity();
  double sum = 0;
  long finite = 0, infinite = 0, nan = 0;
  std::array<long, 8> qualifiers{};  // by code
};

struct Summary {
  std::string name;
  bool communications = false;
  const TableHeader* header = nullptr;
  std::vector<std::string> labels;  // UTF-8, trailing blanks removed
  int rows = 0;
  long rows_with_extra = 0;
  std::vector<ColumnStats> columns;
  std::optional<Damage> damage;
};

std::string float_text(float v) {
  char t[kFloatTextMax];
  return std::string(t, write_float(v, t));
}

std::string mean_text(const ColumnStats& s) {
  if (s.finite == 0) return "";
  char t[32];
  const auto r = std::to_chars(t, t + sizeof t, s.sum / static_cast<double>(s.finite));
  return std::string(t, r.ptr);
}

int code_of(char q) {
  for (int i = 0; i < 8; ++i) {
    if (kQualifierCharacters[static_cast<std::size_t>(i)] == q) return i;
  }
  return 0;
}

std::string unused_hex(const TableHeader& h) {
  return hex(std::string_view(reinterpret_cast<const char*>(h.unused.data()), h.unused.size()));
}

std::string as_json(const Summary& s) {
  const TableHeader& h = *s.header;
  std::string o = "{\n  \"file\": ";
  append_json_string(o, s.name);
  o += ",\n  \"kind\": ";
  o += s.communications ? "\"communications file\"" : "\"data set\"";
  o += ",\n  \"rows\": " + std::to_string(s.rows) + ",\n  \"rows_announced\": " + std::to_string(h.row_count);
  o += ",\n  \"columns\": " + std::to_string(h.column_count) + ",\n  \"labels\": [";
  for (std::size_t i = 0; i < s.labels.size(); ++i) {
    if (i > 0) o += ", ";
    append_json_string(o, s.labels[i]);
  }
  o += "],\n  \"header_unused\": \"" + unused_hex(h) + "\"";
  o += ",\n  \"header_bytes_beyond_fields\": " + std::to_string(h.bytes_passed_over);
  o += ",\n  \"rows_with_bytes_beyond_fields\": " + std::to_string(s.rows_with_extra);
  o += ",\n  \"column_summaries\": [";
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    const ColumnStats& st = s.columns[c];
    o += c == 0 ? "\n    {" : ",\n    {";
    o += "\"column\": " + std::to_string(c + 1) + ", \"label\": ";
    append_json_string(o, s.labels[c]);
    if (st.finite > 0) {
      o += ", \"min\": " + float_text(st.min) + ", \"max\": " + float_text(st.max) + ", \"mean\": " + mean_text(st);
    } else {
      o += ", \"min\": null, \"max\": null, \"mean\": null";
    }
    o += ", \"finite\": " + std::to_string(st.finite) + ", \"infinite\": " + std::to_string(st.infinite) +
         ", \"nan\": " + std::to_string(st.nan) + ", \"qualifiers\": {";
    for (std::size_t q = 0; q < 8; ++q) {
      if (q > 0) o += ", ";
      append_json_string(o, std::string(1, kQualifierCharacters[q]));
      o += ": " + std::to_string(st.qualifiers[q]);
    }
    o += "}}";
  }
  o += s.columns.empty() ? "]" : "\n  ]";
  o += ",\n  \"damage\": ";
  if (s.damage) {
    o += "{\"row\": " + std::to_string(s.damage->row) + ", \"offset\": " + std::to_string(s.damage->offset) +
         ", \"what\": ";
    append_json_string(o, s.damage->what);
    o += "}";
  } else {
    o += "null";
  }
  o += "\n}\n";
  return o;
}

std::string as_text(const Summary& s) {
  const TableHeader& h = *s.header;
  std::string o = s.name + ": " + (s.communications ? "communications file" : "data set") + "\n";
  o += "rows:    " + std::to_string(s.rows) + " found, " + std::to_string(h.row_count) + " announced\n";
  o += "columns: " + std::to_string(h.column_count) + "\n";
  o += "header's unused bytes: ";
  for (std::size_t i = 0; i < h.unused.size(); ++i) {
    if (i > 0) o += ' ';
    o += hex(std::string_view(reinterpret_cast<const char*>(&h.unused[i]), 1));
  }
  o += "\n";
  if (h.bytes_passed_over > 0) o += "bytes beyond the header's fields: " + std::to_string(h.bytes_passed_over) + "\n";
  if (s.rows_with_extra > 0) o += "rows with bytes beyond their fields: " + std::to_string(s.rows_with_extra) + "\n";
  for (std::size_t c = 0; c < s.columns.size(); ++c) {
    const ColumnStats& st = s.columns[c];
    o += "column " + std::to_string(c + 1) + " '" + s.labels[c] + "': ";
    if (st.finite > 0) {
      o += "min " + float_text(st.min) + ", max " + float_text(st.max) + ", mean " + mean_text(st);
    } else {
      o += "no finite value";
    }
    if (st.infinite > 0) o += ", " + std::to_string(st.infinite) + " infinite";
    if (st.nan > 0) o += ", " + std::to_string(st.nan) + " NaN";
    std::string qs;
    for (std::size_t q = 1; q < 8; ++q) {
      if (st.qualifiers[q] == 0) continue;
      qs += (qs.empty() ? "" : " ") + std::string(1, kQualifierCharacters[q]) + "=" + std::to_string(st.qualifiers[q]);
    }
    o += qs.empty() ? "; no qualifiers\n" : "; qualifiers " + qs + "\n";
  }
  if (s.damage) {
    o += "damage: row " + std::to_string(s.damage->row) + " at byte " + std::to_string(s.damage->offset) + ": " +
         s.damage->what + "\n";
  }
  return o;
}

// Reads the whole table behind `path` into its summary; throws Failure.
void summarize(const std::string& path, const std::string& name, const ByteDecoder& decoder, Summary& s,
               std::unique_ptr<TableSource>& source) {
  s.name = name;
  source = open_table(path, s.name);
  s.communications = source->communications_file();
  s.header = &source->header();
  const int columns = s.header->column_count;
  for (int c = 0; c < columns; ++c) {
    const Label& l = s.header->labels[static_cast<std::size_t>(c)];
    s.labels.push_back(decoder.decode(trim_trailing_blanks(std::string_view(l.data(), l.size()))));
  }
  s.columns.resize(static_cast<std::size_t>(columns));
  TableRow row;
  while (source->next(row)) {
    if (cmn::stop_requested()) throw Stopped();
    ++s.rows;
    if (row.bytes_passed_over > 0) ++s.rows_with_extra;
    for (int c = 0; c < columns; ++c) {
      ColumnStats& st = s.columns[static_cast<std::size_t>(c)];
      const float v = row.values[static_cast<std::size_t>(c)];
      if (std::isnan(v)) {
        ++st.nan;
      } else if (std::isinf(v)) {
        ++st.infinite;
      } else {
        ++st.finite;
        st.sum += v;
        if (v < st.min) st.min = v;
        if (v > st.max) st.max = v;
      }
      ++st.qualifiers[static_cast<std::size_t>(code_of(row.qualifiers[static_cast<std::size_t>(c)]))];
    }
  }
  s.damage = source->damage();
}

// "A.SET: data set, 2 rows found, 3 announced, 2 columns; damage: row 3 at byte 80: ..."
std::string as_line(const Summary& s) {
  std::string o = s.name + ": " + (s.communications ? "communications file" : "data set") + ", " +
                  std::to_string(s.rows) + " rows found, " + std::to_string(s.header->row_count) + " announced, " +
                  std::to_string(s.header->column_count) + " columns";
  if (s.damage) {
    o += "; damage: row " + std::to_string(s.damage->row) + " at byte " + std::to_string(s.damage->offset) + ": " +
         s.damage->what;
  }
  return o + "\n";
}

// The object of as_json on one line, for JSON Lines. A line end inside a
// string is already written as \n, so every raw one is layout.
std::string as_json_line(const Summary& s) {
  const std::string pretty = as_json(s);
  std::string o;
  o.reserve(pretty.size());
  for (std::size_t i = 0; i < pretty.size(); ++i) {
    if (pretty[i] != '\n') {
      o += pretty[i];
      continue;
    }
    while (i + 1 < pretty.size() && pretty[i + 1] == ' ') ++i;
    if (!o.empty() && o.back() == ',') o += ' ';
  }
  return o + "\n";
}

// Lines of the files of a many-file run, written in the inputs' order as
// they become ready. A line that comes early waits for those before it;
// a worker that has gone too far ahead waits too, so that only a few lines
// per worker are ever held, however many files there are.
class LinesInOrder {
 public:
  LinesInOrder(OutputFile& out, std::size_t most_held) : out_(out), most_held_(most_held) {}

  // `line` empty: the file failed and has no line.
  void put(std::size_t index, std::string line) {
    std::unique_lock lock(mutex_);
    // A stop request ends the wait: what is held then is not written.
    while (index >= next_ + most_held_ && !cmn::stop_requested()) moved_.wait_for(lock, kLookRound);
    if (cmn::stop_requested()) return;
    held_.emplace(index, std::move(line));
    bool moved = false;
    while (!held_.empty() && held_.begin()->first == next_) {
      if (failure_.empty()) {
        try {
          out_.write(held_.begin()->second);
        } catch (const std::exception& e) {
          failure_ = e.what();
        }
      }
      held_.erase(held_.begin());
      ++next_;
      moved = true;
    }
    if (moved) moved_.notify_all();
  }

  // The failed write, if one failed.
  const std::string& failure() const { return failure_; }

 private:
  // How often a waiting worker looks whether a stop was requested: a signal
  // does not end a wait on a condition.
  static constexpr std::chrono::milliseconds kLookRound{100};

  OutputFile& out_;
  std::size_t most_held_;
  std::mutex mutex_;
  std::condition_variable moved_;
  std::map<std::size_t, std::string> held_;
  std::size_t next_ = 0;
  std::string failure_;
};

int info_of_many(const InfoOptions& options, std::ostream& err) {
  std::optional<OutputFile> out;
  try {
    out.emplace(options.output);
  } catch (const Failure& e) {
    err << "cmndata: " << e.what() << "\n";
    return kExitFailure;
  }
  const ByteDecoder decoder(options.encoding);
  BatchOptions batch;
  batch.workers = options.jobs;
  const unsigned workers = options.jobs == 0 ? default_workers() : options.jobs;
  LinesInOrder lines(*out, 4 * static_cast<std::size_t>(workers));
  const BatchResult result = run_batch(
      options.data_sets,
      [&](const JobContext& job) {
        std::string line;
        try {
          Summary s;
          std::unique_ptr<TableSource> source;
          summarize(job.input(), job.input(), decoder, s, source);
          line = options.json ? as_json_line(s) : as_line(s);
        } catch (...) {
          lines.put(job.index(), "");
          throw;
        }
        lines.put(job.index(), std::move(line));
      },
      batch);
  int status = result.exit_status();
  if (!result.stopped()) {
    try {
      if (!lines.failure().empty()) throw Failure(lines.failure());
      out->commit();
    } catch (const Failure& e) {
      err << "cmndata: " << e.what() << "\n";
      status = kExitFailure;
    }
  }
  write_batch_report(err, result);
  return status;
}

}  // namespace

int run_info(const InfoOptions& options, std::ostream& err) {
  if (options.data_sets.size() > 1) return info_of_many(options, err);
  return report_failures(err, [&] {
    Summary s;
    std::unique_ptr<TableSource> source;
    summarize(options.data_set, options.data_set == "-" ? "standard input" : options.data_set,
              ByteDecoder(options.encoding), s, source);
    OutputFile out(options.output);
    out.write(options.json ? as_json(s) : as_text(s));
    out.commit();
    return 0;
  });
}

}  // namespace cmndata
