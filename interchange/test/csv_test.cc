// The CSV: the one scanner every reader of records drives, the one writer's
// quoting rule, and the names of the wide layout.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/failure.h"
#include "interchange/csv/csv_dialect.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/csv/csv_writer.h"

namespace {

namespace csv = cmndata::csv;
using Records = std::vector<std::vector<std::string>>;

// Every record, through the one-record reader.
Records read_all(const std::string& bytes, char sep = ',') {
  // The InMemory tag makes the input read the bytes given here; t.csv is no file on disk but the
  // name that messages begin with.
  csv::CsvInput input(csv::CsvInput::InMemory{}, bytes, "t.csv", csv::Dialect{sep});
  Records records;
  std::vector<csv::Field> fields;
  while (input.next(fields)) {
    // The texts are copied into strings of their own, because the same fields vector is handed to
    // next() again for the following record.
    records.emplace_back();
    for (const csv::Field& f : fields) records.back().emplace_back(f.text);
  }
  return records;
}

// Every record, through runs of whole records as the workers get them, the
// input fed to the scanner `piece` bytes at a time.
Records read_in_runs(const std::string& bytes, std::size_t piece) {
  // One scanner lives across all pieces, since a piece may end inside quotes or between CR and LF,
  // and what the next byte means depends on what came before.
  csv::RecordScanner scanner;
  // The last element is the record still being put together, so there has to be one from the
  // start.
  std::vector<std::string> records(1);
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    const char* p = bytes.data() + at;
    const char* const end = bytes.data() + std::min(bytes.size(), at + piece);
    while (p < end) {
      // A null result means that the record goes on past this piece, and the rest of the piece is
      // added to it. Otherwise the pointer is where the next record starts, and the inner loop
      // goes on from there.
      const char* record_end = scanner.find_end(p, end);
      const char* taken = record_end != nullptr ? record_end : end;
      records.back().append(p, taken);
      p = taken;
      if (record_end != nullptr) records.emplace_back();
    }
  }
  // After a final line end the newly opened record has received nothing and is dropped. An empty
  // line is not lost by this: its record still holds the line end, as in "a\n\nb\n", which gives
  // three.
  if (records.back().empty()) records.pop_back();
  Records out;
  std::vector<csv::Field> fields;
  for (std::string& r : records) {
    // Records are collected with their line ends, which are taken off the length before the split;
    // line ends inside quotes stay part of the field.
    csv::split_fields(r.data(), csv::without_line_end(r.data(), r.size()), 1, csv::kCommaSeparated, "t.csv", fields);
    out.emplace_back();
    for (const csv::Field& f : fields) out.back().emplace_back(f.text);
  }
  return out;
}

TEST(CsvScanner, ReadsFieldsAsTheyWereWritten) {
  struct Case {
    const char* name;
    std::string bytes;
    char sep;
    Records records;
  };
  const std::vector<Case> cases = {
      {"plain", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"CR LF and no last line end", "a,b\r\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"CR alone, as old spreadsheets end lines", "a,b\r1,2\r3,4", ',', {{"a", "b"}, {"1", "2"}, {"3", "4"}}},
      {"quoted separator, quote and line ends",
       "\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\"\n",
       ',',
       {{"a,b", "say \"hi\"", "x\r\ny"}}},
      {"a quoted CR alone", "\"x\ry\",z\n", ',', {{"x\ry", "z"}}},
      {"empty fields", ",,\n\"\",x\n", ',', {{"", "", ""}, {"", "x"}}},
      {"byte order mark", "\xEF\xBB\xBFrow,x\n", ',', {{"row", "x"}}},
      {"tabs", "a\tb,c\n", '\t', {{"a", "b,c"}}},
      {"UTF-8 kept", "T\xC3\x96RF\n", ',', {{"T\xC3\x96RF"}}},
      {"an empty line is a record of one empty field", "a\n\nb\n", ',', {{"a"}, {""}, {"b"}}},
      {"the longest field, quoted and not",
       "\"" + std::string(csv::kMostFieldBytes, 'q') + "\"," + std::string(csv::kMostFieldBytes, 'u') + "\n",
       ',',
       {{std::string(csv::kMostFieldBytes, 'q'), std::string(csv::kMostFieldBytes, 'u')}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_all(c.bytes, c.sep), c.records) << c.name;
    if (c.sep != ',' || c.bytes.starts_with("\xEF") || c.bytes.size() > 100) continue;
    // Cut anywhere, even between the CR and the LF of a line end or inside
    // a quoted one, the runs hold the same records.
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
      EXPECT_EQ(read_in_runs(c.bytes, piece), c.records) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(CsvScanner, RefusesMalformedRecordsNamingThePlace) {
  const std::pair<std::string, std::string> cases[] = {
      {"a,\"bc\n", "t.csv:1:3: a quoted field is not closed"},
      {"a,b\nc,\"d\"e\n", "t.csv:2:6: a character after the closing quote of a field"},
      {"a,b\"c\n", "t.csv:1:4: a double quote inside an unquoted field"},
      // The line of a field after a quoted line end, and a column counted from that line's start.
      {"\"x\ny\",\"\nz\"q\n", "t.csv:3:3: a character after the closing quote of a field"},
      {"a\rb,\"c\"d\r", "t.csv:2:6: a character after the closing quote of a field"},
      // A quoted CR LF is one line end, for the records after it and inside its own.
      {"\"x\r\ny\"\nb\"c\n", "t.csv:3:2: a double quote inside an unquoted field"},
      {"\"x\r\ny\",\"\r\nz\"q\n", "t.csv:3:3: a character after the closing quote of a field"},
      {"x," + std::string(csv::kMostFieldBytes + 1, 'v') + "\n",
       "t.csv:1:3: a field longer than " + std::to_string(csv::kMostFieldBytes) + " bytes"},
      {"h\n" + std::string(csv::kMostRecordBytes + 10, 'v'),
       "t.csv:2:1: a record longer than " + std::to_string(csv::kMostRecordBytes) + " bytes"},
      {"h\n\"" + std::string(csv::kMostRecordBytes + 10, '\n'),
       "t.csv:2:1: a record longer than " + std::to_string(csv::kMostRecordBytes) + " bytes"},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      read_all(bytes);
      ADD_FAILURE() << "accepted: " << bytes.substr(0, 40);
    } catch (const cmn::Failure& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

// Runs for the workers: whole records, up to the count asked for or until
// they hold kRunBytes, each with the line it begins on.
TEST(CsvScanner, HandsOutRunsOfWholeRecords) {
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t wanted;
    std::vector<std::vector<long>> lines;  // per run, the line of each record
  };
  std::string notes;  // a long notes column: 64 rows of 20 000 bytes
  for (int r = 0; r < 64; ++r) notes += std::string(19999, 'n') + "\n";
  std::vector<long> first_run(53), second_run(11);
  for (std::size_t r = 0; r < 53; ++r) first_run[r] = static_cast<long>(r) + 1;
  for (std::size_t r = 0; r < 11; ++r) second_run[r] = static_cast<long>(r) + 54;
  std::string kilobytes;  // 1100 records of 1 KiB: the first 1024 fill a run's bytes exactly
  for (int r = 0; r < 1100; ++r) kilobytes += std::string(1023, 'k') + "\n";
  std::vector<long> full_run(1024), rest_run(76);
  for (std::size_t r = 0; r < 1024; ++r) full_run[r] = static_cast<long>(r) + 1;
  for (std::size_t r = 0; r < 76; ++r) rest_run[r] = static_cast<long>(r) + 1025;
  const std::vector<Case> cases = {
      {"as many as asked", "a\nb\nc\n", 2, {{1, 2}, {3}}},
      {"records that fill the run's bytes exactly", kilobytes, 4096, {full_run, rest_run}},
      {"a record at its limit, its line end counted",
       "h\n" + std::string(csv::kMostRecordBytes - 1, 'v') + "\n",
       4,
       {{1, 2}}},
      {"quoted line ends, CR LF among them", "\"x\r\ny\"\n\"p\nq\"\nz\n", 64, {{1, 3, 5}}},
      {"records together past the run's bytes, each far within its own limit", notes, 64, {first_run, second_run}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    csv::CsvInput input(csv::CsvInput::InMemory{}, c.bytes, "t.csv", csv::kCommaSeparated);
    csv::Records run;
    std::vector<std::vector<long>> lines;
    std::string bytes;
    while (input.next_records(run, c.wanted) > 0) {
      lines.push_back(run.lines);
      bytes += run.bytes;
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(bytes, c.bytes);
  }
  // One byte past the limit is refused in a run as it is alone.
  csv::CsvInput input(csv::CsvInput::InMemory{}, "h\n" + std::string(csv::kMostRecordBytes, 'v') + "\n", "t.csv",
                      csv::kCommaSeparated);
  csv::Records run;
  try {
    input.next_records(run, 4);
    ADD_FAILURE() << "a record past its limit accepted";
  } catch (const cmn::Failure& e) {
    EXPECT_EQ(e.what(), "t.csv:2:1: a record longer than " + std::to_string(csv::kMostRecordBytes) + " bytes");
  }
}

// Blocks at the edges: nothing, one line, no last line end, a quote or a CR
// at once or after plain records, a record longer than the block.
TEST(CsvScanner, HandsOutBlocksOfWholeRecords) {
  struct Case {
    const char* name;
    std::string bytes;  // after the header line "h\n"
    std::size_t block_bytes;
    std::vector<std::vector<long>> lines;  // per block, the line of each record
  };
  const std::vector<Case> cases = {
      {"nothing after the header", "", 64, {}},
      {"one line", "a\n", 64, {{2}}},
      {"no last line end", "a\nb", 64, {{2}, {3}}},
      {"a quote at once: the scanner takes as many as asked", "\"x\ny\"\nb\nc\n", 64, {{2, 4}, {5}}},
      {"a quote after plain records", "a\nb\n\"x\ny\"\nc\n", 64, {{2, 3}, {4, 6}}},
      {"a CR after plain records", "a\nb\r\nc\n", 64, {{2}, {3, 4}}},
      {"a record longer than the block", "a\n" + std::string(100, 'v') + "\nb\n", 64, {{2}, {3, 4}}},
      {"more short records than asked", "a\nb\nc\n", 64, {{2, 3}, {4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    csv::CsvInput input(csv::CsvInput::InMemory{}, "h\n" + c.bytes, "t.csv", csv::kCommaSeparated);
    std::vector<csv::Field> fields;
    ASSERT_TRUE(input.next(fields));
    csv::Records run;
    std::vector<std::vector<long>> lines;
    std::string bytes;
    while (input.next_block(run, c.block_bytes, 2) > 0) {
      csv::find_ends(run);
      lines.push_back(run.lines);
      bytes += run.bytes;
      ASSERT_EQ(run.ends.back(), run.bytes.size());
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(bytes, c.bytes);
  }
}

// A file read in pieces: runs of plain records, found at once, meet quoted
// line ends, CR LFs and records the pieces cut; every run must hold the
// records and lines the one-record reader finds.
TEST(CsvScanner, RunsFromAFileMatchTheRecordsOneByOne) {
  std::string bytes = "h,v\n";
  for (int r = 0; r < 30000; ++r) {
    const std::string n = std::to_string(r);
    switch (r % 997) {
      case 5: bytes += "\"q\n" + n + "\",1\n"; break;
      case 300: bytes += n + ",2\r\n"; break;
      case 301: bytes += n + ",3\r"; break;
      case 600: bytes += "\"" + n + "\",\"\"\"\"\n"; break;
      default: bytes += n + "," + std::string(static_cast<std::size_t>(r % 13), 'x') + "\n";
    }
  }
  bytes += "end,no line end";
  const std::string path = ::testing::TempDir() + "/runs_from_a_file.csv";
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    ASSERT_EQ(std::fclose(f), 0);
  }
  Records expected;
  std::vector<long> expected_lines;
  {
    csv::CsvInput one(path, "t.csv", csv::kCommaSeparated);
    std::vector<csv::Field> fields;
    while (one.next(fields)) {
      expected.emplace_back();
      for (const csv::Field& f : fields) expected.back().emplace_back(f.text);
      expected_lines.push_back(one.record_line());
    }
  }
  // Runs of records as the scanner finds them, and blocks whose ends are
  // found afterwards (of a few bytes, and of many).
  struct Way {
    std::size_t wanted, block_bytes;  // block_bytes 0: next_records
  };
  for (const Way way : {Way{7, 0}, Way{4096, 0}, Way{7, 100}, Way{4096, 1 << 16}, Way{100000, 1 << 20}}) {
    const std::size_t wanted = way.wanted;
    SCOPED_TRACE(testing::Message() << wanted << " records, blocks of " << way.block_bytes);
    csv::CsvInput input(path, "t.csv", csv::kCommaSeparated);
    std::vector<csv::Field> fields;
    ASSERT_TRUE(input.next(fields));
    Records got{{"h", "v"}};
    std::vector<long> lines{1};
    csv::Records run;
    const auto next = [&] {
      const std::size_t n =
          way.block_bytes == 0 ? input.next_records(run, wanted) : input.next_block(run, way.block_bytes, wanted);
      csv::find_ends(run);
      EXPECT_EQ(run.ends.size(), n);
      return n;
    };
    while (next() > 0) {
      ASSERT_LE(run.ends.size(), wanted);
      std::uint32_t start = 0;
      for (std::size_t i = 0; i < run.ends.size(); ++i) {
        char* const record = run.bytes.data() + start;
        csv::split_fields(record, csv::without_line_end(record, run.ends[i] - start), run.lines[i],
                          csv::kCommaSeparated, "t.csv", fields);
        start = run.ends[i];
        got.emplace_back();
        for (const csv::Field& f : fields) got.back().emplace_back(f.text);
        lines.push_back(run.lines[i]);
      }
      ASSERT_EQ(start, run.bytes.size());
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(lines, expected_lines);
  }
  std::remove(path.c_str());
}

TEST(CsvWriter, QuotesWhatNeedsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"},   {"a,b", "\"a,b\""},   {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"x\ny", "\"x\ny\""}, {"x\ry", "\"x\ry\""}, {"", ""},
      {" lead", " lead"}};
  for (const auto& [field, written] : cases) {
    std::string out;
    csv::append_field(out, field, csv::kCommaSeparated);
    EXPECT_EQ(out, written);
    // And the reader gives the field back.
    EXPECT_EQ(read_all(out + "\n"), (Records{{field}})) << field;
  }
  std::string tab;
  csv::append_field(tab, "a,b\tc", csv::kTabSeparated);
  EXPECT_EQ(tab, "\"a,b\tc\"");
}

TEST(WideLayout, NamesEveryColumnOnce) {
  // The second DEPTH becomes DEPTH_2, so the later column really called DEPTH_2 has to move on to
  // DEPTH_2_2. row is taken by the layout's own first column. X gives way because its qualifier
  // column would be X_q, a name already there. Unnamed columns are called by their position, 2 and
  // 8.
  EXPECT_EQ(csv::wide_column_names({"DEPTH", "", "DEPTH", "row", "X_q", "X", "DEPTH_2", ""}),
            (std::vector<std::string>{"DEPTH", "column_2", "DEPTH_2", "row_2", "X_q", "X_2", "DEPTH_2_2", "column_8"}));
  // The result is the number of columns before the value pairs: 6 with position, 5 without it. The
  // columns after them must be pairs of a name and the same name with _q; A followed by B_q, or A
  // alone, gives 0, not a wide layout.
  EXPECT_EQ(csv::wide_fixed_columns({"row", "leading", "identifier", "position", "integer_1", "integer_2", "A", "A_q"}),
            6u);
  EXPECT_EQ(csv::wide_fixed_columns({"row", "leading", "identifier", "integer_1", "integer_2", "A", "A_q"}), 5u);
  EXPECT_EQ(csv::wide_fixed_columns({"row", "leading", "identifier", "integer_1", "integer_2", "A", "B_q"}), 0u);
  EXPECT_EQ(csv::wide_fixed_columns({"row", "leading", "identifier", "integer_1", "integer_2", "A"}), 0u);
}

}  // namespace
