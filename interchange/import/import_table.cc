/*
 * Runs an import from the CSV to a TableSink and reports what was found on the way. import_table
 * samples the first records, settles the dialect from them, reads the header, then converts the
 * rows; a long table goes its own way after the header is split. The sampled records have already
 * left the input, so they are handed on with it or they would be lost. For a wide export or a
 * plain table the sink gets the header first, then the rows, then the announced row count. A
 * descriptor that records a table of your own is first turned into ordinary options by
 * recorded_import, and the import starts again.
 */
#include "interchange/import/import_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/failure.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/import/descriptor_check.h"
#include "interchange/import/long_table.h"
#include "interchange/import/row_converter.h"
#include "interchange/import/row_rules.h"
#include "interchange/report.h"
#include "interchange/sidecar/descriptor_reader.h"
#include "interchange/text_encoding.h"
#include "plotter/loaded_data.h"

namespace cmndata {
namespace {

// The records after the first, as a run of their own.
csv::Records after_first(const csv::Records& r) {
  // `ends` holds offsets into `bytes`, so each is moved back by the length of the first record:
  // ends 10, 25, 40 become 15, 30. The line numbers are kept as they are, for messages must name
  // lines of the whole file. With fewer than two records the result is empty.
  csv::Records rest;
  if (r.ends.size() < 2) return rest;
  const std::uint32_t start = r.ends[0];
  rest.bytes.assign(r.bytes, start, std::string::npos);
  for (std::size_t i = 1; i < r.ends.size(); ++i) {
    rest.ends.push_back(r.ends[i] - start);
    rest.lines.push_back(r.lines[i]);
  }
  return rest;
}

// Two different depths that land on one position: cmnplot could not tell
// their rows apart.
class Landings {
 public:
  // One slot for every position from the least to the most, both included, hence the 1 added.
  explicit Landings(char decimal) : decimal_(decimal), landed_(import::kMostPosition - import::kLeastPosition + 1) {}

  void take(const import::RowFacts& f, long line) {
    if (!f.position) return;
    // A depth that does not read as a number is passed over, and takes no part in the decimals and
    // the largest depth below.
    const std::optional<double> depth = import::decimal_number(f.depth, decimal_);
    if (!depth) return;
    // Both are gathered over every row that has a position, not just the clashing ones, because
    // the scale proposed in the end has to suit the whole table.
    decimals_ = std::max(decimals_, import::decimals_written(f.depth, decimal_));
    largest_ = std::max(largest_, std::fabs(*depth));
    // Positions may start below zero, so the least one is taken off to give an index from 0.
    auto& slot = landed_[static_cast<std::size_t>(*f.position - import::kLeastPosition)];
    // The first row to land keeps the slot. The same depth again is no clash, and only the first
    // clash is kept for the message.
    if (!slot) {
      slot = Landing{*depth, std::string(f.depth), line};
    } else if (slot->depth != *depth && !clash_) {
      clash_ = "the depths " + shown(slot->text) + " (line " + std::to_string(slot->line) + ") and " + shown(f.depth) +
               " both land on the position " + std::to_string(*f.position);
      clash_line_ = line;
    }
  }

  std::optional<std::string> warning(const std::string& name, double scale) const {
    if (!clash_) return std::nullopt;
    // The scale that makes every depth a whole number: with depths 1.25 and 1.3 the most decimals
    // are 2, so it is 100 and they land on 125 and 130.
    const double apart = std::pow(10.0, decimals_);
    std::string cure;
    // The scale is proposed only if the largest depth times it still fits, and only if it is
    // greater than the one in use, as otherwise it would change nothing for the better.
    if (apart * largest_ <= static_cast<double>(import::kMostPosition) && apart > scale) {
      char s[32];
      std::snprintf(s, sizeof s, "%.0f", apart);
      cure = ": --scale " + std::string(s) + " keeps them apart";
    } else {
      cure = ": no --scale keeps every depth apart within " + std::to_string(import::kLeastPosition) + " to " +
             std::to_string(import::kMostPosition);
    }
    return warning_at(name, clash_line_, 1, *clash_ + cure);
  }

 private:
  struct Landing {
    double depth;
    std::string text;
    long line;
  };
  char decimal_;
  // An empty slot means that no row has landed there yet.
  std::vector<std::optional<Landing>> landed_;
  int decimals_ = 0;
  double largest_ = 0;
  std::optional<std::string> clash_;
  long clash_line_ = 0;
};

// The rows the data set announces (what a descriptor's rows say, where one
// is checked), handed to the sink so that it can end the file.
std::int16_t finish_rows(int rows, const import::DescriptorCheck* check, TableSink& sink) {
  // Without a descriptor the count is capped at the most rows a data set holds, which also keeps
  // it within 16 bits. ImportResult::rows keeps the uncapped number.
  const std::int16_t announced =
      check ? check->finish(rows) : static_cast<std::int16_t>(std::min(rows, static_cast<int>(dataset::kMaxRows)));
  sink.finish(announced);
  return announced;
}

}  // namespace

// The import that a --meta-out descriptor records, made again.
ImportOptions recorded_import(const ImportOptions& o, const Descriptor& d) {
  ImportOptions again = o;
  // import_table calls itself with these options; were the descriptor still named, it would be
  // read again and the calls would never end.
  again.meta.clear();
  // Takes the path from `o`, as `again` has just lost it and a contradiction must name the
  // descriptor.
  const import::DialectRecorded recorded{o.meta, d.delimiter, d.decimal, d.code_page};
  // Settled as any descriptor's dialect; nothing is left to find.
  const import::FoundDialect found = import::find_dialect(o.dialect, &recorded, {}, input_name(o.csv));
  again.dialect.separator = found.separator.value;
  again.dialect.decimal = found.decimal.value;
  again.dialect.code_page = found.code_page.value;
  again.choice.position = d.table.position;
  again.choice.id = d.table.id;
  again.scale = d.table.scale;
  again.scale_given = d.table.scale != 1;
  // An empty text records no missing value, and then whatever the command line gave stays in
  // force.
  if (!d.table.missing.empty()) {
    again.missing = import::missing_value(d.table.missing);
    again.missing_text = d.table.missing;
  }
  // The data columns in order, each under its label.
  const ByteDecoder decoder(d.code_page);
  std::string columns;
  std::size_t c = 0;
  for (const std::string& field : d.field_names) {
    // The depth and the identifier are chosen by their own options. They do not advance `c`, since
    // the kept labels are numbered over the data columns alone.
    if (field == d.table.position || field == d.table.id) continue;
    std::string quoted = "\"";
    // Written in the quoted form with quotes doubled, so a name holding ',' or '=' stays one
    // entry: a field Sand, % kept under SAND becomes "Sand, %"=SAND.
    for (char ch : field) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += "\"";
    for (const KeptLabel& l : d.labels) {
      if (l.column == static_cast<int>(c + 1)) {
        quoted += "=" + decoder.decode(trim_trailing_blanks(std::string_view(l.bytes.data(), l.bytes.size())));
      }
    }
    columns += (columns.empty() ? "" : ",") + quoted;
    ++c;
  }
  again.choice.columns = columns;
  return again;
}

ImportResult import_table(const ImportOptions& o, TableSink& sink) {
  const std::string name = input_name(o.csv);
  std::optional<Descriptor> descriptor;
  if (!o.meta.empty()) descriptor = read_descriptor(o.meta);
  // Checked before the CSV is opened, because the second call opens it itself.
  if (descriptor && descriptor->layout == "table") return import_table(recorded_import(o, *descriptor), sink);
  csv::CsvInput csv(o.csv, name, csv::kCommaSeparated);
  csv::Records sample;
  // These records are taken from `csv` for good. Both import paths below get the rest of them
  // through after_first().
  csv.next_records(sample, cmndata::import::kDialectSampleRecords);
  if (sample.ends.empty()) throw cmn::file_failure(name, "empty: no header line");

  // The dialect.
  std::optional<import::DialectRecorded> recorded;
  if (descriptor)
    recorded = import::DialectRecorded{o.meta, descriptor->delimiter, descriptor->decimal, descriptor->code_page};
  const import::FoundDialect found =
      import::find_dialect(o.dialect, recorded ? &*recorded : nullptr, csv::record_views(sample), name);
  const csv::Dialect dialect = found.dialect();
  ImportResult result;
  result.dialect_note = found.note();
  result.code_page = found.code_page.value;
  const import::CellReader cells(name, found, o.missing);

  // The header and its columns.
  std::vector<csv::Field> fields;
  csv::split_fields(sample.bytes.data(), csv::without_line_end(sample.bytes.data(), sample.ends[0]), 1, dialect, name,
                    fields);
  std::optional<import::DescriptorCheck> check;
  if (descriptor) check.emplace(*descriptor, o.meta, name);
  std::vector<std::string> names;
  for (const csv::Field& f : fields) names.push_back(cells.text(f.text));
  // Cmndata's own long export is known by its header even without the option for a long layout.
  if (const bool own = import::is_own_long_header(names); o.long_layout || own) {
    if (!o.meta_out.empty() && own) {
      throw cmn::place_failure(name, 1, 1, "--meta-out describes a table of your own; this one cmndata exported");
    }
    import::refuse_unread_in_long(o.choice, own && o.depth.empty(), name);
    import::LongChoice lc;
    lc.depth = o.depth;
    lc.variable = o.variable;
    lc.value = o.value;
    lc.id = o.choice.id;
    lc.labels.renames = o.choice.renames;
    lc.labels.unique_labels = o.choice.unique_labels;
    lc.scale = o.scale;
    lc.scale_given = o.scale_given;
    lc.sort = o.sort;
    import::LongRows rows =
        import::import_long(csv, dialect, after_first(sample), fields, lc, cells, check ? &*check : nullptr, sink);
    result.warnings = std::move(rows.warnings);
    result.rows = rows.rows;
    rows.header.row_count = finish_rows(rows.rows, check ? &*check : nullptr, sink);
    result.header = rows.header;
    result.described.csv_path = o.csv;
    result.described.dialect = dialect;
    result.described.layout = "table";
    return result;
  }
  import::ChosenHeader h = import::read_header(fields, o.choice, descriptor ? &*descriptor : nullptr, cells);
  // Refused before the sink is given anything.
  if (h.wide && !o.meta_out.empty()) {
    throw cmn::place_failure(name, 1, 1, "--meta-out describes a table of your own; this one cmndata exported");
  }
  // The header is compared with the descriptor first and only then given its kept labels, and both
  // happen before the sink receives it, as take() left those labels unset.
  if (check) {
    check->check_header(h);
    check->restore_header(h.header);
  }
  result.warnings = std::move(h.warnings);
  if (h.header.column_count > cmnplot::kMaxColumns) {
    result.warnings.push_back(warning_at(name, 1, 1,
                                         std::to_string(h.header.column_count) +
                                             " data columns: cmnplot draws at most " +
                                             std::to_string(cmnplot::kMaxColumns) + "; choose them with --columns"));
  }
  // The row count is not known yet; finish_rows() gives it to the sink after the last row.
  sink.header(h.header);

  // The rows.
  std::optional<import::WideRows> wide;
  std::optional<import::PlainRows> plain;
  const import::RowRule* rule = nullptr;
  if (h.wide) {
    rule = &wide.emplace(h, cells, check ? &*check : nullptr);
  } else {
    rule = &plain.emplace(h, cells, o.scale, o.scale_given);
  }
  Landings landings(found.decimal.value);
  // Called with the facts of a row and its line: the descriptor, where there is one, checks the
  // row number, and the depth's landing place is noted.
  const import::RowCheck row_check = [&](const import::RowFacts& f, long line) {
    if (check) check->take_row_number(f.number, line);
    landings.take(f, line);
  };
  import::ConvertedRows rows = import::convert_rows(csv, dialect, after_first(sample), h.fields.size(), *rule,
                                                    h.header.column_count, o.sort, row_check, sink);
  for (std::string& w : rows.warnings) result.warnings.push_back(std::move(w));
  // Asked only after the conversion, when the most decimals and the largest depth of all the rows
  // are known.
  if (auto w = landings.warning(name, o.scale)) result.warnings.push_back(std::move(*w));
  if (rows.rows > cmnplot::kMaxRows) {
    result.warnings.push_back(warning_at(
        name, 1, 1, std::to_string(rows.rows) + " rows: cmnplot draws at most " + std::to_string(cmnplot::kMaxRows)));
  }
  // With a descriptor, the row count is left to its check in finish_rows().
  if (rows.rows == 0 && !check) {
    result.warnings.push_back(warning_at(name, 1, 1, "the table has a header and no rows: the data set holds none"));
  }
  result.rows = rows.rows;
  h.header.row_count = finish_rows(rows.rows, check ? &*check : nullptr, sink);
  result.header = h.header;

  // What --meta-out describes.
  // What --meta-out describes: the columns taken, each by its full name.
  DescribedCsv& d = result.described;
  d.csv_path = o.csv;
  d.dialect = dialect;
  d.layout = "table";
  if (o.missing) d.missing_values = {"", std::string(csv::kNotAvailable)};
  for (std::size_t i = 0; i < h.names.size(); ++i) {
    const bool data = std::find(h.data.begin(), h.data.end(), i) != h.data.end();
    const bool id = h.id && *h.id == i;
    // Columns that were left out are not described. The rest follow in the order of the header,
    // not in that of h.data.
    if (!data && !id && !(h.position && *h.position == i)) continue;
    DescribedField field;
    field.name = h.names[i];
    field.type = id ? FieldType::text : FieldType::number;
    if (data) field.title = h.names[i];
    d.fields.push_back(std::move(field));
  }
  // Stored as full names, not numbers, because recorded_import compares them with the field names
  // to tell these columns from the data.
  if (h.position) result.table.position = h.names[*h.position];
  if (h.id) result.table.id = h.names[*h.id];
  result.table.scale = o.scale;
  result.table.missing = o.missing_text.value_or("");
  // Numbered from 1 over the data columns only, with the bytes as encoded, so that the exact label
  // survives.
  for (std::size_t c = 0; c < h.data.size(); ++c)
    result.labels.push_back({static_cast<int>(c + 1), h.header.labels[c]});
  return result;
}

std::vector<std::string> import_csv(const ImportOptions& options, TableSink& sink) {
  return import_table(options, sink).warnings;
}

}  // namespace cmndata
