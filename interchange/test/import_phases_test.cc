// Each phase of an import on its own: the dialect found from the first
// lines, cells turned into values, and a wide table read whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/failure.h"
#include "interchange/import/cells.h"
#include "interchange/import/dialect_finder.h"
#include "interchange/import/import_table.h"
#include "interchange/import/wide_table.h"
#include "interchange/report.h"
#include "interchange/table_files.h"
#include "testkit/temp_dir.h"

namespace {

using cmndata::import::DialectGiven;
using cmndata::import::DialectRecorded;
using cmndata::import::find_dialect;
using cmndata::import::FoundDialect;
using cmndata::import::Source;

// The records of a table as the scanner hands them out (one a line here).
std::vector<std::string_view> records_of(const std::string& text) {
  // The views point into the caller's text, so that string must outlive the records taken from it.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    // A record keeps its line end, and a last line without one ends at the end of the text: "a\nb"
    // gives "a\n" and "b". An empty text gives no record.
    const std::size_t stop = end == std::string::npos ? text.size() : end + 1;
    out.emplace_back(text.data() + start, stop - start);
    start = stop;
  }
  return out;
}

// Runs find_dialect over small tables in two ways: a case with an error must throw exactly that
// text, the others must give the separator, the decimal mark and the source of the separator. In
// the error cases the two marks are 0 and are not looked at.
TEST(ImportDialect, IsFoundFromTheFirstLinesAndRankedBySource) {
  struct Case {
    const char* name;
    std::string table;
    DialectGiven given;
    std::optional<DialectRecorded> recorded;
    char separator;
    char decimal;
    Source separator_source;
    std::string error;  // empty: found
  };
  DialectGiven semicolon;
  semicolon.separator = ';';
  DialectGiven comma_given;
  comma_given.separator = ',';
  // The code page stays unset here, and the two marks stay unset in cp437_recorded below, so that
  // each recorded dialect can contradict the command line in one point.
  DialectRecorded tsv_recorded{"m.json", '\t', '.', std::nullopt};
  DialectGiven latin1_page;
  latin1_page.code_page = cmn::CodePage::latin1;
  DialectRecorded cp437_recorded{"m.json", std::nullopt, std::nullopt, cmn::CodePage::cp437};
  // In "a,b;c" over "1,2;3" both ',' and ';' cut two fields from each line, so the lines alone
  // cannot decide. Once ';' is given on the command line, the first cell of the second line is
  // "1,2", which makes the decimal mark a comma. That is why the same table is refused in one case
  // and taken in another.
  const std::vector<Case> cases = {
      {"write.csv", "\"\",\"depth\",\"Pinus\"\n\"1\",0.5,12.25\n", {}, {}, ',', '.', Source::sniffed, ""},
      {"write.csv2", "\"\";\"depth\";\"Pinus\"\n\"1\";0,5;12,25\n", {}, {}, ';', ',', Source::sniffed, ""},
      {"tab-separated", "depth\tPinus\tQuercus\n0.5\t1.5\t2\n", {}, {}, '\t', '.', Source::sniffed, ""},
      {"; with a decimal point", "depth;Pinus\n0.5;1.5\n", {}, {}, ';', '.', Source::sniffed, ""},
      {"one column", "depth\n1\n2\n", {}, {}, ',', '.', Source::fallback, ""},
      {"header only", "depth;Pinus;Quercus\n", {}, {}, ';', '.', Source::sniffed, ""},
      {"an empty last line", "depth;Pinus\n1;2\n\n", {}, {}, ';', '.', Source::sniffed, ""},
      {"cut alike by two",
       "a,b;c\n1,2;3\n",
       {},
       {},
       0,
       0,
       Source::sniffed,
       "t.csv:1:1: the first lines are cut alike by ',' and ';': say which with --delimiter ',' or --delimiter ';'"},
      {"both decimal marks",
       "d;v\n1,5;2.5\n",
       {},
       {},
       0,
       0,
       Source::sniffed,
       "t.csv:2:1: the first lines hold numbers with a decimal point and numbers with a decimal comma: say which "
       "with --decimal . or --decimal ,"},
      {"the command line's", "a,b;c\n1,2;3\n", semicolon, {}, ';', ',', Source::command_line, ""},
      {"the descriptor's over the first lines", "a,b\n1,2\n", {}, tsv_recorded, '\t', '.', Source::descriptor, ""},
      {"the command line against the descriptor", "a,b\n1,2\n", comma_given, tsv_recorded, 0, 0, Source::command_line,
       "--delimiter ',' contradicts the descriptor m.json, which records '\\t'; leave the option out"},
      {"a code page against the descriptor's", "a,b\n1,2\n", latin1_page, cp437_recorded, 0, 0, Source::command_line,
       "--encoding latin1 contradicts the descriptor m.json, which records cp437; leave the option out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string_view> sample = records_of(c.table);
    // A null pointer stands for an import without a descriptor; otherwise it points into the case,
    // which outlives the call.
    const DialectRecorded* recorded = c.recorded ? &*c.recorded : nullptr;
    if (!c.error.empty()) {
      try {
        find_dialect(c.given, recorded, sample, "t.csv");
        ADD_FAILURE() << "taken";
      } catch (const std::exception& e) {
        // The whole message is compared, so the place, the cause and the option that cures it are
        // all held to the letter.
        EXPECT_EQ(e.what(), c.error);
      }
      continue;
    }
    const FoundDialect d = find_dialect(c.given, recorded, sample, "t.csv");
    EXPECT_EQ(d.separator.value, c.separator);
    EXPECT_EQ(d.decimal.value, c.decimal);
    EXPECT_EQ(d.separator.source, c.separator_source);
  }
}

TEST(ImportDialect, SaysWhatItFoundWhenNotTheDefault) {
  // The table is a temporary string here. It lives to the end of the full expression, so the views
  // into it are still good while find_dialect runs and note() is called.
  EXPECT_EQ(
      find_dialect({}, nullptr, records_of("a;b\n1,5;2\n"), "t.csv").note(),
      "the delimiter ';' and the decimal mark ',' found in the first lines; --delimiter and --decimal choose others");
  // Comma and decimal point are what the one-column case above falls back to, and finding just
  // these gives an empty note.
  EXPECT_EQ(find_dialect({}, nullptr, records_of("a,b\n1.5,2\n"), "t.csv").note(), "");
}

TEST(ImportCells, DepthsAreScaledAsWrittenAndRoundedHalfAwayFromZero) {
  struct Case {
    const char* text;
    char decimal;
    double scale;
    // The scaled depth rounded to an integer, a tie going away from zero: 17.825 at scale 100 is
    // 1782.5 and gives 1783, and with a minus sign -1783. At scale 0.5 the depth 3 is 1.5 and
    // gives 2.
    long position;
    // Whether the scaled depth was an integer before rounding: 0.05 at scale 100 is 5 and is
    // whole, while -0.4 at scale 1 gives position 0 and is not.
    bool whole;
  };
  const std::vector<Case> cases = {
      {"17.825", '.', 100, 1783, false}, {"-17.825", '.', 100, -1783, false}, {"0.05", '.', 100, 5, true},
      {"1.5", '.', 1, 2, false},         {"2.5", '.', 1, 3, false},           {"12,5", ',', 10, 125, true},
      {"0.15", '.', 10, 2, false},       {"3", '.', 0.5, 2, false},           {"1e2", '.', 10, 1000, true},
      {".5", '.', 1, 1, false},          {"-0.4", '.', 1, 0, false},          {"0.001", '.', 1000, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto s = cmndata::import::scale_depth(c.text, c.decimal, c.scale);
    // The result may be empty, so the test must stop here before the lines below look into it.
    ASSERT_TRUE(s);
    EXPECT_EQ(s->position, c.position);
    EXPECT_EQ(s->whole, c.whole);
  }
  EXPECT_FALSE(cmndata::import::scale_depth("1.234", ',', 1)) << "a thousands mark is no decimal comma";
  // A text that is no finite number gives an empty result, not a position of 0 that would pass for
  // a real depth.
  EXPECT_FALSE(cmndata::import::scale_depth("NaN", '.', 1));
  EXPECT_FALSE(cmndata::import::scale_depth("", '.', 1));
}

TEST(ImportCells, RefusalsNameTheCellAndTheCure) {
  FoundDialect comma;
  comma.separator.value = ';';
  comma.decimal.value = ',';
  FoundDialect plain;
  // A copy of the plain dialect that differs in its input encoding alone, so what the excel reader
  // below does differently comes from that.
  FoundDialect windows = plain;
  windows.input_encoding.value = cmndata::import::InputEncoding::windows1252;
  struct Case {
    const char* name;
    // A reference to one of the dialects above, which must therefore be declared before the cases
    // and outlive them.
    const FoundDialect& dialect;
    std::string text;
    std::string message;  // empty: the value 2.5 taken
  };
  const std::vector<Case> cases = {
      {"a decimal comma", comma, "2,5", ""},
      {"a thousands mark", comma, "1.234",
       "t.csv:3:7: '1.234' in the column 'Pinus' is not a number of single "
       "precision with a decimal comma (the '.' of a thousands mark?)"},
      {"below the least subnormal", plain, "1e-50",
       ""},  // rounds to zero, as the nearest value; the import warns of it
      {"beyond single precision", plain, "1e39",
       "t.csv:3:7: '1e39' in the column 'Pinus' is not a number of single precision"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const cmndata::import::CellReader cells("t.csv", c.dialect, std::nullopt);
    // The 3 and the 7 are the line and column of the cell; they come back in the refusals as
    // t.csv:3:7.
    cmndata::csv::Field f{c.text, 3, 7, false};
    try {
      // Both outcomes are checked against the message. A value returned where a refusal is
      // expected fails on the next line, and a refusal where a value is expected fails in the
      // handler, since its text is not empty.
      const float v = cells.value(f, nullptr, "Pinus");
      EXPECT_TRUE(c.message.empty());
      // The one accepted text that does not stand for 2.5, so it has its own expected value.
      if (c.text == "1e-50") {
        EXPECT_EQ(v, 0.0f);
      } else {
        EXPECT_EQ(v, 2.5f);
      }
    } catch (const cmn::Failure& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  const cmndata::import::CellReader excel("t.csv", windows, std::nullopt);
  std::array<char, 8> label{};
  // Windows-1252's euro sign, which cp437 lacks: named, with its place.
  const std::string text = "Pr\x80is";
  // The field starts at column 10 and the euro sign is its third byte, so the refusal must name
  // column 12: the character's own place, not the start of the field. The message shows the label
  // in UTF-8, though the table holds a single byte for the sign.
  try {
    excel.encode(cmndata::csv::Field{text, 1, 10, false}, label, true, "label");
    ADD_FAILURE() << "taken";
  } catch (const cmn::Failure& e) {
    EXPECT_EQ(std::string(e.what()),
              "t.csv:1:12: the label 'Pr\xE2\x82\xAC"
              "is' holds '\xE2\x82\xAC' (U+20AC), a character that cp437 "
              "does not have; --encoding names another");
  }
  const std::string umlaut = "\xC4rt \xB5m";  // "Ärt µm" as Excel saves it
  // Two of the bytes change on the way: \xC4 becomes \x8E and \xB5 becomes \xE6, the places of the
  // same letters in cp437. The plain ASCII ones stay as they are.
  excel.encode(cmndata::csv::Field{umlaut, 1, 1, false}, label, true, "label");
  EXPECT_EQ(std::string(label.data(), 6), "\x8Ert \xE6m");
  // Starts as false so that the check below proves that the call set it.
  bool blank = false;
  const cmndata::import::CellReader cells("t.csv", plain, std::nullopt);
  EXPECT_EQ(cells.qualifier(cmndata::csv::Field{"NA", 2, 3, false}, &blank), ' ');
  EXPECT_TRUE(blank);
  // "NA" above passes as a blank qualifier, but another text of two characters must throw and not
  // be cut to its first character.
  EXPECT_THROW(cells.qualifier(cmndata::csv::Field{"BX", 2, 3, false}, &blank), cmn::Failure);
}

// Writes each case's table to a file, reads it with read_wide_table and compares names, depths and
// values, or the refusal. Values are compared for equality as doubles: 0.30000000000000004 would
// not survive a detour through single precision.
TEST(ImportWideTable, ReadsAnyWideTableInFullPrecision) {
  struct Case {
    const char* name;
    std::string table;
    cmndata::import::WideTableOptions options;
    std::string depth_name;
    std::vector<std::string> depth_text;
    std::vector<std::string> columns;
    std::vector<std::vector<double>> values;  // by column; NaN a gap
    std::string error;
  };
  // NaN is unequal to itself, so the comparison below has to ask isnan for a gap and cannot use
  // EXPECT_EQ.
  const double gap = std::nan("");
  cmndata::import::WideTableOptions by_name;
  by_name.depth = "cm";
  by_name.columns = "Quercus";
  // Two kinds of missing mark at once: a number compared by value and a text. In the case that
  // uses them, the cells "-1" and "-" both become gaps and 4 stays.
  cmndata::import::WideTableOptions minus_one;
  minus_one.missing_value = -1;
  minus_one.missing = {"-"};
  cmndata::import::WideTableOptions excel;
  excel.input_encoding = cmndata::import::InputEncoding::windows1252;
  // The wide export shows which columns are left out when none is named: position is taken as the
  // depth, A as the single value column, and A_q does not become a column of its own. In the
  // trailing delimiter case the empty last header field makes no column either.
  const std::vector<Case> cases = {
      {"write.csv with row names",
       "\"\",\"depth\",\"Pinus\",\"Quercus\"\n\"1\",0.05,0.1,NA\n\"2\",0.10,0.30000000000000004,2\n",
       {},
       "depth",
       {"0.05", "0.10"},
       {"Pinus", "Quercus"},
       {{0.1, 0.30000000000000004}, {gap, 2}},
       ""},
      {"write.csv2", "\"\";\"depth\";\"Pinus\"\n\"1\";0,5;12,25\n", {}, "depth", {"0,5"}, {"Pinus"}, {{12.25}}, ""},
      {"chosen by name", "cm,Pinus,Quercus\n5,1,2\n", by_name, "cm", {"5"}, {"Quercus"}, {{2}}, ""},
      {"a wide export",
       "row,leading,identifier,position,integer_1,integer_2,A,A_q\n1,0,ID,12,0,0,1.5,B\n",
       {},
       "position",
       {"12"},
       {"A"},
       {{1.5}},
       ""},
      {"missing marks", "d,v\n1,-1\n2,-\n3,4\n", minus_one, "d", {"1", "2", "3"}, {"v"}, {{gap, gap, 4}}, ""},
      {"Windows-1252 names", "d;\xC4rt \xB5m\n1;2\n", excel, "d", {"1"}, {"\xC3\x84rt \xC2\xB5m"}, {{2}}, ""},
      {"a trailing delimiter and an empty last line", "d;v;\n1;2;\n\n", {}, "d", {"1"}, {"v"}, {{2}}, ""},
      {"an empty depth",
       "d,v\n1,2\n,3\n",
       {},
       "",
       {},
       {},
       {},
       "t.csv:3:1: an empty depth in the column 'd': every row needs its depth"},
      {"a text column",
       "d,v,zone\n1,2,Zone 3\n",
       {},
       "",
       {},
       {},
       {},
       "t.csv:2:5: 'Zone 3' in the column 'zone' is not a number: leave the column out with --columns, or name its "
       "missing cells with --missing"},
      {"one field more", "d,v\n1,2,3\n", {}, "", {}, {}, {}, "t.csv:2:1: a row of 3 fields, the header has 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    cmndata::import::WideTableOptions o = c.options;
    o.path = dir.write("t.csv", c.table).string();
    if (!c.error.empty()) {
      try {
        cmndata::import::read_wide_table(o);
        ADD_FAILURE() << "taken";
      } catch (const cmn::Failure& e) {
        // The expected text begins with "t.csv", five characters, but the message carries the full
        // path. Dropping those five leaves ":3:1: ..." to be put after the real path.
        EXPECT_EQ(std::string(e.what()), dir.file("t.csv").string() + c.error.substr(5));
      }
      continue;
    }
    const cmndata::import::WideTable t = cmndata::import::read_wide_table(o);
    EXPECT_EQ(t.depth_name, c.depth_name);
    // The depths are kept as the text of the cell, so "0.10" keeps its last zero and "0,5" its
    // comma.
    EXPECT_EQ(t.depth_text, c.depth_text);
    // The loop indexes both lists by the same number, so a difference in length must end the test
    // first; the sizes of each column are checked likewise.
    ASSERT_EQ(t.columns.size(), c.columns.size());
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_EQ(t.columns[i].name, c.columns[i]);
      ASSERT_EQ(t.columns[i].values.size(), c.values[i].size());
      for (std::size_t r = 0; r < c.values[i].size(); ++r) {
        if (std::isnan(c.values[i][r])) {
          EXPECT_TRUE(std::isnan(t.columns[i].values[r]));
        } else {
          EXPECT_EQ(t.columns[i].values[r], c.values[i][r]);
        }
      }
    }
    EXPECT_EQ(t.lines.size(), c.depth_text.size());
    // The size check above does not stop the test, so an empty list must be kept from place(0).
    if (!t.lines.empty()) {
      EXPECT_EQ(t.place(0), o.path + ":2");
    }
  }
}

}  // namespace

namespace {

// A byte of a table that is no UTF-8 (a Windows-1252 file read as UTF-8)
// reaches the terminal escaped, as a control byte does; UTF-8 goes out whole.
TEST(ImportMessages, ShowBytesThatAreNotUtf8Escaped) {
  struct Case {
    std::string text, shown;
  };
  // The pairs sit on both sides of the limits of UTF-8. \xF0\x90\x80\x80 is U+10000 and passes,
  // while \xF0\x8F\xBF\xBF would be U+FFFF in four bytes where three are enough. \xC0\xAF would be
  // '/' in two bytes, and \xED\xA0\x80 would be U+D800. A refused sequence is escaped byte by
  // byte.
  const std::vector<Case> cases = {
      {"L\xE9man", "L\\xE9man"},
      {"L\xC3\xA9man", "L\xC3\xA9man"},
      {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
      {"\xE2\x82", "\\xE2\\x82"},                    // cut short
      {"\xC0\xAF", "\\xC0\\xAF"},                    // overlong
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},           // a surrogate
      {"\xF5\x80\x80\x80", "\\xF5\\x80\\x80\\x80"},  // beyond U+10FFFF
      {"\xF0\x9F\x8C\xB2", "\xF0\x9F\x8C\xB2"},
      {"\xF0\x90\x80\x80", "\xF0\x90\x80\x80"},      // the first beyond U+FFFF
      {"\xF0\x8F\xBF\xBF", "\\xF0\\x8F\\xBF\\xBF"},  // overlong
      {"a\tb\x7F", "a\\tb\\x7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(cmndata::shown(c.text), c.shown) << c.shown;
}

}  // namespace

namespace long_rows {

// Keeps the header and a copy of each row in memory, in the order they arrive, so that a test can
// compare what an import made without writing a data set. The number given to finish is ignored.
struct MemorySink : cmndata::TableSink {
  cmndata::TableHeader head{};
  std::vector<dataset::Row> rows;
  void header(const cmndata::TableHeader& h) override { head = h; }
  void row(const dataset::Row& r) override { rows.push_back(r); }
  void finish(std::int16_t) override {}
};

// What an import gave: the rows' bytes as export would see them, or the refusal.
std::string imported(const testkit::TempDir& dir, const std::string& table) {
  cmndata::ImportOptions options;
  options.csv = dir.write("t.csv", table).string();
  MemorySink sink;
  try {
    cmndata::import_table(options, sink);
  } catch (const cmn::Failure& e) {
    const std::string what = e.what();
    // The temporary folder differs from run to run, so its path is cut from the front of a
    // refusal, which then begins with "t.csv:". A message that begins otherwise is returned whole.
    const std::string folder = dir.path().string() + "/";
    return what.starts_with(folder) ? what.substr(folder.size()) : what;
  }
  std::string out = std::to_string(sink.head.column_count) + " columns\n";
  for (const dataset::Row& r : sink.rows) {
    out += std::string(r.identifier.data(), r.identifier.size());
    // Goes by the header's column count, not by the size of the row's arrays. Each value is
    // written with six decimals and followed by its qualifier, so 29991 with a blank one gives
    // "29991.000000 ".
    for (int c = 0; c < sink.head.column_count; ++c) {
      const auto i = static_cast<std::size_t>(c);
      out += "," + std::to_string(r.values[i]) + r.qualifiers[i];
    }
    out += "\n";
  }
  return out;
}

}  // namespace long_rows

// Our own long export read a block at a time, its record ends found on the
// workers, must give what the scanner gives record by record: the same rows
// and the same refusal at the same place, with LF line ends (blocks), CR LF
// (the scanner throughout), and a quoted field met mid-file (both in turn).
TEST(ImportLongTable, BlocksGiveWhatTheScannerGives) {
  const std::string header = "row,identifier,position,column,label,value,qualifier\n";
  constexpr int kRows = 3000, kColumns = 5;  // 15000 lines: several blocks and runs
  // The table's lines; `at` changes the line of that number (the header is line 1).
  const auto table = [&](const std::map<int, std::string>& at, const std::string& end, int quoted_line) {
    std::string t = header;
    int line = 1;
    for (int r = 1; r <= kRows; ++r) {
      for (int c = 1; c <= kColumns; ++c) {
        ++line;
        // The value is r * 10 + c, so it tells its own row and column, and a value put in the
        // wrong place shows. On quoted_line the label gets quotes, which change the text but not
        // the meaning; 0 quotes none, as the data lines start at 2.
        std::string l = std::to_string(r) + ",ID" + std::to_string(r) + "," + std::to_string(r) + "," +
                        std::to_string(c) + "," + (line == quoted_line ? "\"L" : "L") + std::to_string(c) +
                        (line == quoted_line ? "\"," : ",") + std::to_string(r * 10 + c) + ",";
        if (const auto it = at.find(line); it != at.end()) l = it->second;
        t += l + end;
      }
    }
    // The number after the last line adds a line at the end, which is how the cases with 15002
    // repeat a value far from its row.
    if (const auto it = at.find(line + 1); it != at.end()) t += it->second + end;
    return t;
  };
  struct Case {
    const char* name;
    std::map<int, std::string> at;
    std::string expected;  // the refusal; empty: rows
  };
  const std::vector<Case> cases = {
      {"every value once", {}, ""},
      {"a value given twice within a row, mid-file",
       {{9003, "1801,ID1801,1801,3,L3,1,"}, {9004, "1801,ID1801,1801,3,L3,2,"}},
       "t.csv:9004:18: the value of column 3 of row 1801 is given twice: on line 9003 and here"},
      {"a value given again far from its row",
       {{15002, "2,ID2,2,4,L4,1,"}},
       "t.csv:15002:9: the value of column 4 of row 2 is given twice: on line 10 and here"},
      {"a first column's value given again far from its row",
       {{15002, "3,ID3,3,1,L1,1,"}},
       "t.csv:15002:9: the value of column 1 of row 3 is given twice: on line 12 and here"},
      {"a row numbered as another, written otherwise, given twice",
       {{12, "01,ID1,1,1,L1,5,"}, {17, "01,ID1,1,1,L1,6,"}},
       "t.csv:17:10: the value of column 1 of row 01 is given twice: on line 12 and here"},
      {"the first row's value given again at the end",
       {{15002, "1,ID1,1,3,L3,1,"}},
       "t.csv:15002:9: the value of column 3 of row 1 is given twice: on line 4 and here"},
      {"a label the code page lacks",
       {{4, "1,ID1,1,3,L\xE2\x82\xAC,13,"}},
       "t.csv:4:12: the label 'L\xE2\x82\xAC' holds '\xE2\x82\xAC' (U+20AC)"},
      {"a value that is no number, mid-block", {{7777, "1556,ID1556,1556,1,L1,x,"}}, "t.csv:7777:"},
      {"a value given twice before a bad number in the same block",
       {{5002, "1001,ID1001,1001,2,L2,1,"}, {5010, "1002,ID1002,1002,1,L1,x,"}},
       "t.csv:5003:18: the value of column 2 of row 1001 is given twice: on line 5002 and here"},
      {"an empty line inside the table", {{12000, ""}}, "t.csv:12000:1: an empty line inside the table"},
      {"a row of too few fields", {{3001, "601,ID601"}}, "t.csv:3001:1: a row of 2 fields, the header has 7"},
  };
  const testkit::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string blocks = long_rows::imported(dir, table(c.at, "\n", 0));
    if (c.expected.empty()) {
      EXPECT_EQ(blocks.substr(0, 10), "5 columns\n");
      // One line for the column count and one for each row, so a lost or doubled row changes the
      // number.
      EXPECT_EQ(std::count(blocks.begin(), blocks.end(), '\n'), kRows + 1);
      EXPECT_NE(
          blocks.find("\nID2999          ,29991.000000 ,29992.000000 ,29993.000000 ,29994.000000 ,29995.000000 \n"),
          std::string::npos);
    } else {
      // Compares the beginning only, since some cases give just the place or the first part of the
      // message. The two comparisons below take the full text.
      EXPECT_EQ(blocks.substr(0, c.expected.size()), c.expected) << blocks.substr(0, 200);
    }
    // The same table with another line end and then with a quoted field must give the same string,
    // be it rows or a refusal. Columns are counted from the start of the line, so the longer line
    // end does not shift them.
    EXPECT_EQ(long_rows::imported(dir, table(c.at, "\r\n", 0)), blocks);
    EXPECT_EQ(long_rows::imported(dir, table(c.at, "\n", 4000)), blocks);
  }
}

// --sort over more rows than the workers' blocks hold at once: each row
// goes to its place with its own values.
TEST(ImportLongTable, SortedRowsKeepTheirValues) {
  constexpr int kRows = 6000;
  std::string t = "depth,taxon,count\n";
  // The rows are written from the deepest to the first, so sorting has to move them, and each
  // count equals its depth. After sorting, the row at index i must hold i + 1; a value that stayed
  // behind when its row moved would show.
  for (int r = kRows; r >= 1; --r) t += std::to_string(r) + ",Pinus," + std::to_string(r) + "\n";
  const testkit::TempDir dir;
  cmndata::ImportOptions options;
  options.csv = dir.write("t.csv", t).string();
  options.long_layout = true;
  // These three name columns of the header written above and must be changed together with it.
  options.depth = "depth";
  options.variable = "taxon";
  options.value = "count";
  options.sort = true;
  long_rows::MemorySink sink;
  cmndata::import_table(options, sink);
  ASSERT_EQ(sink.rows.size(), std::size_t{kRows});
  for (std::size_t i = 0; i < sink.rows.size(); ++i) {
    // Integers up to 6000 are exact in single precision, so plain equality is right. The assertion
    // stops at the first wrong row and does not report thousands.
    ASSERT_EQ(sink.rows[i].values[0], static_cast<float>(i + 1)) << "row " << i + 1;
  }
}

// Rows made into data-set records on the workers, past the blocks the
// workers hold at once, read back as the rows themselves.
TEST(ImportLongTable, RecordsWrittenAreTheRowsMade) {
  std::string t = "row,identifier,position,column,label,value,qualifier\n";
  constexpr int kRows = 6000;
  for (int r = 1; r <= kRows; ++r) {
    for (int c = 1; c <= 2; ++c) {
      t += std::to_string(r) + ",ID" + std::to_string(r) + "," + std::to_string(r) + "," + std::to_string(c) + ",L" +
           std::to_string(c) + "," + std::to_string(r * 10 + c) + ",\n";
    }
  }
  const testkit::TempDir dir;
  cmndata::ImportOptions options;
  options.csv = dir.write("t.csv", t).string();
  long_rows::MemorySink rows;
  // Both imports use the same options and the same file, so the rows kept here are the measure for
  // the data set written below.
  cmndata::import_table(options, rows);
  const std::string set = dir.file("T.SET").string();
  {
    // The inner block ends the life of the sink and then of the file before the data set is opened
    // for reading. The commit must come after import_table, when the sink has been given the rows.
    cmn::OutputFile file(set);
    cmndata::DataSetSink sink(file);
    cmndata::import_table(options, sink);
    file.commit();
  }
  const std::unique_ptr<cmndata::TableSource> back = cmndata::open_table(set, "T.SET");
  // Checked first, as the loop below runs over the rows in memory and asks the data set for as
  // many.
  ASSERT_EQ(back->header().row_count, kRows);
  dataset::Row row;
  for (const dataset::Row& made : rows.rows) {
    ASSERT_TRUE(back->next(row));
    ASSERT_EQ(row.identifier, made.identifier);
    ASSERT_EQ(row.values, made.values);
  }
  // After the last row the source must report its end; a surplus record would otherwise go unseen
  // by the loop.
  EXPECT_FALSE(back->next(row));
}
