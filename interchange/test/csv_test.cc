#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interchange/csv_reader.h"
#include "interchange/failure.h"
#include "interchange/text_encoding.h"
#include "interchange/wide_layout.h"

namespace {

using cmndata::CsvField;
using cmndata::CsvReader;

std::vector<std::vector<std::string>> read_all(const std::string& bytes, char sep = ',') {
  CsvReader reader(CsvReader::InMemory{}, bytes, "t.csv", sep);
  std::vector<std::vector<std::string>> records;
  std::vector<CsvField> fields;
  while (reader.next(fields)) {
    records.emplace_back();
    for (const CsvField& f : fields) records.back().push_back(f.text);
  }
  return records;
}

TEST(CsvReader, ReadsFieldsAsTheyWereWritten) {
  using Records = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    std::string bytes;
    char sep;
    Records records;
  };
  const std::vector<Case> cases = {
      {"plain", "a,b\n1,2\n", ',', {{"a", "b"}, {"1", "2"}}},
      {"CR LF and no last line end", "a,b\r\n1,2", ',', {{"a", "b"}, {"1", "2"}}},
      {"quoted separator, quote and line ends", "\"a,b\",\"say \"\"hi\"\"\",\"x\r\ny\"\n", ',',
       {{"a,b", "say \"hi\"", "x\r\ny"}}},
      {"empty fields", ",,\n\"\",x\n", ',', {{"", "", ""}, {"", "x"}}},
      {"byte order mark", "\xEF\xBB\xBFrow,x\n", ',', {{"row", "x"}}},
      {"tabs", "a\tb,c\n", '\t', {{"a", "b,c"}}},
      {"UTF-8 kept", "T\xC3\x96RF\n", ',', {{"T\xC3\x96RF"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_all(c.bytes, c.sep), c.records) << c.name;
  }
}

TEST(CsvReader, RefusesMalformedRecordsNamingThePlace) {
  const std::pair<std::string, std::string> cases[] = {
      {"a,\"bc\n", "t.csv:1:3: a quoted field is not closed"},
      {"a,b\nc,\"d\"e\n", "t.csv:2:6: a character after the closing quote of a field"},
      {"a,b\"c\n", "t.csv:1:4: a double quote inside an unquoted field"},
  };
  for (const auto& [bytes, message] : cases) {
    try {
      read_all(bytes);
      ADD_FAILURE() << "accepted: " << bytes;
    } catch (const cmndata::Failure& e) {
      EXPECT_EQ(e.what(), message);
    }
  }
}

TEST(CsvWriter, QuotesWhatNeedsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "plain"}, {"a,b", "\"a,b\""}, {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"x\ny", "\"x\ny\""}, {"x\ry", "\"x\ry\""}, {"", ""}, {" lead", " lead"}};
  for (const auto& [field, written] : cases) {
    std::string out;
    cmndata::append_csv_field(out, field, ',');
    EXPECT_EQ(out, written);
    // And the reader gives the field back.
    EXPECT_EQ(read_all(out + "\n"), (std::vector<std::vector<std::string>>{{field}})) << field;
  }
}

TEST(WideLayout, NamesEveryColumnOnce) {
  EXPECT_EQ(cmndata::wide_column_names({"DEPTH", "", "DEPTH", "row", "X_q", "X", "DEPTH_2", ""}),
            (std::vector<std::string>{"DEPTH", "column_2", "DEPTH_2", "row_2", "X_q", "X_2", "DEPTH_2_2", "column_8"}));
}

}  // namespace
