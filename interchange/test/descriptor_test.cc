// The descriptor beside a CSV: what the writer writes the reader gives back,
// the sidecars of cmndata 1.0 are read, and every text that is not one, or
// disagrees with itself, is refused naming its place.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/failure.h"
#include "interchange/sidecar/descriptor_reader.h"
#include "interchange/sidecar/descriptor_writer.h"
#include "testkit/temp_dir.h"

namespace {

using cmndata::Descriptor;
using cmndata::parse_descriptor;

// The smallest descriptor of ours, with `own` inside its "cmndata" object.
std::string ours(const std::string& own) {
  return "{\"profile\": \"tabular-data-resource\", \"schema\": {\"fields\": [{\"name\": \"row\"}, {\"name\": \"A\", "
         "\"title\": \"\\ud83d\\ude00\"}]},\n \"cmndata\": {\"version\": 2, " +
         own + "}}";
}

// A text that parses gives "(taken)" instead of a message, so a wrongly accepted case shows up as
// a plain mismatch. Only cmn::Failure is caught; another exception leaves the helper and fails the
// test.
std::string message_of(const std::string& text) {
  try {
    parse_descriptor(text, "d.json");
  } catch (const cmn::Failure& e) {
    return e.what();
  }
  return "(taken)";
}

// Fills a Descriptor with edge values, writes it and compares what the reader returns field by
// field. The CSV at csv_path is never created here, as the descriptor is written and read by
// itself.
TEST(Descriptor, WhatIsWrittenIsReadBack) {
  const testkit::TempDir dir;
  Descriptor d;
  d.code_page = cmn::CodePage::cp850;
  // Bytes from both sides of 0x80, with the zero byte and 0xFF, so that a sign extension or a stop
  // at NUL on the way through hex would change the result.
  d.header_unused = {0, 1, 0x7F, 0x80, 0xFE, 0xFF, 'u', 's'};
  d.rows_announced = -5;
  d.rows = 3;
  d.missing_qualifier = 'N';
  // The NUL inside the label must not end it: the 'B' and the spaces after it belong to the eight
  // bytes compared below.
  d.labels.push_back({2, {'A', '\0', 'B', ' ', ' ', ' ', ' ', ' '}});
  // The kept rows go in rising row order, which the reader insists on. Row 1 has an identifier and
  // a NaN with a payload; row 3 has no identifier and holds -1.0 (0xBF800000) and a NaN with its
  // sign bit set.
  d.kept.push_back({1, dataset::Identifier{'I', '\0'}, {{1, 0x7FC00001}}, std::nullopt});
  d.kept.push_back({3, std::nullopt, {{1, 0xBF800000}, {2, 0xFFC00000}}, std::nullopt});
  cmndata::DescribedCsv csv;
  csv.csv_path = dir.file("t.csv").string();
  csv.layout = "wide";
  csv.fields = {{"row", "", cmndata::FieldType::integer, 0}, {"WATER %", "WATER %", cmndata::FieldType::number, 0}};
  cmndata::write_descriptor(dir.file("t.json").string(), csv, d);
  const Descriptor back = cmndata::read_descriptor(dir.file("t.json").string());
  EXPECT_EQ(back.code_page, d.code_page);
  EXPECT_EQ(back.header_unused, d.header_unused);
  EXPECT_EQ(back.rows_announced, -5);
  EXPECT_EQ(back.rows, 3);
  EXPECT_EQ(back.missing_qualifier, 'N');
  ASSERT_EQ(back.labels.size(), 1u);
  EXPECT_EQ(back.labels[0].column, 2);
  EXPECT_EQ(back.labels[0].bytes, d.labels[0].bytes);
  ASSERT_EQ(back.kept.size(), 2u);
  EXPECT_EQ(back.kept[0].identifier, d.kept[0].identifier);
  EXPECT_EQ(back.kept[1].values.size(), 2u);
  // Compared as bits, since a NaN is unequal even to itself and its sign would go unnoticed.
  EXPECT_EQ(back.kept[1].values[1].bits, 0xFFC00000u);
  // The names come from csv.fields; nothing was set in d.field_names.
  EXPECT_EQ(back.field_names, (std::vector<std::string>{"row", "WATER %"}));
}

// In this form "rows" is the list of kept rows, with their values under "nans", whereas in the
// newer form it is a count. The count therefore stays unset while kept is filled.
TEST(Descriptor, ReadsTheSidecarsOfEarlierVersions) {
  const Descriptor d = parse_descriptor(
      "{\n  \"cmndata_sidecar\": 1,\n  \"encoding\": \"latin1\",\n  \"header_unused\": \"4248303143524535\",\n"
      "  \"rows_announced\": 60,\n  \"labels\": [{\"column\": 3, \"bytes\": \"4142000000000000\"}],\n"
      "  \"rows\": [{\"row\": 5, \"identifier\": \"00000000000000000000000000000041\", "
      "\"nans\": [{\"column\": 2, \"bits\": \"7fc00001\"}]}]\n}\n",
      "old.json");
  EXPECT_EQ(d.code_page, cmn::CodePage::latin1);
  EXPECT_EQ(d.rows_announced, 60);
  EXPECT_FALSE(d.rows.has_value());
  ASSERT_EQ(d.kept.size(), 1u);
  EXPECT_EQ(d.kept[0].row, 5);
  // The 32 hex digits make 16 bytes, and the last pair, 41, is the 'A' at index 15.
  EXPECT_EQ((*d.kept[0].identifier)[15], 'A');
  ASSERT_EQ(d.kept[0].values.size(), 1u);
  EXPECT_EQ(d.kept[0].values[0].bits, 0x7FC00001u);
  ASSERT_EQ(d.labels.size(), 1u);
  EXPECT_EQ(d.labels[0].column, 3);
}

TEST(Descriptor, DecodesStringsAsJsonSays) {
  const Descriptor d = parse_descriptor(ours("\"rows\": 1"), "d.json");
  // The first field has no title but still takes a place, so titles and names share their indexes.
  ASSERT_EQ(d.field_titles.size(), 2u);
  EXPECT_EQ(d.field_titles[1], "\xF0\x9F\x98\x80");  // one character, from its surrogate pair
}

// Gives the entries without the enclosing brackets: many_fields(2) is {"name": "f0"}, {"name":
// "f1"}.
std::string many_fields(int n) {
  std::string list;
  for (int i = 0; i < n; ++i) list += std::string(i == 0 ? "" : ", ") + "{\"name\": \"f" + std::to_string(i) + "\"}";
  return list;
}

TEST(Descriptor, RefusesWhatIsNotOneNamingThePlace) {
  // Several cases sit one step past a rule: 128 fields where 127 are allowed, column 61 of 60, 34
  // hex digits where 32 make an identifier. 7f800000 is refused because it is infinity, not a NaN.
  // "zz" is reported for its length, not its digits. The NUL is added as std::string(1, '\0')
  // because a literal would end there.
  const std::pair<std::string, std::string> cases[] = {
      {ours("\"kept\": [{\"row\": 2}, {\"row\": 2}]"), "row 2 is listed twice"},
      {ours("\"kept\": [{\"row\": 3}, {\"row\": 2}]"), "the rows are not in order"},
      {ours("\"rows\": 60.5"), "a whole number from 0 to 32767 expected"},
      {ours("\"rows\": 1e2"), "a whole number from 0 to 32767 expected"},
      {ours("\"rows\": 40000"), "a whole number from 0 to 32767 expected"},
      {ours("\"rows\": NaN"), "not JSON"},
      {ours("\"rows\": inf"), "not JSON"},
      {ours("\"rows\": 1") + "x", "not JSON"},
      {ours("\"rows\": 1") + std::string(1, '\0') + "x", "not JSON: a NUL byte"},
      {ours("\"code_page\": \"utf-8\""), "unknown code page 'utf-8'"},
      {ours("\"header_unused\": \"0011\""), "8 bytes in hex expected"},
      {ours("\"kept\": [{\"row\": 1, \"values\": [{\"column\": 61, \"bits\": \"7fc00001\"}]}]"),
       "a whole number from 1 to 60 expected"},
      {ours("\"kept\": [{\"row\": 1, \"identifier\": \"zz\"}]"), "16 bytes in hex expected"},
      {ours("\"kept\": [{\"row\": 1, \"identifier\": \"" + std::string(34, '0') + "\"}]"), "16 bytes in hex expected"},
      {ours("\"kept\": [{\"row\": 1, \"identifier\": \"0g" + std::string(30, '0') + "\"}]"), "hex digits expected"},
      {ours("\"header_unused\": \"000000000000000g\""), "hex digits expected"},
      {ours("\"kept\": [{\"row\": 1, \"values\": [{\"bits\": \"7fc00001\"}]}]"), "a kept value without its column"},
      {ours("\"kept\": [{\"identifier\": \"" + std::string(32, '0') + "\"}]"), "a kept row without its row number"},
      {ours("\"labels\": [{\"bytes\": \"4142000000000000\"}]"), "a label without its column"},
      {ours("\"missing_qualifier\": \" \""), "one of B L N G T H * expected"},
      {"{\"cmndata\": {\"version\": 3}}", "a descriptor of another version of cmndata"},
      {"{\"profile\": \"tabular-data-resource\"}", "not a descriptor of cmndata"},
      {"{\"cmndata_sidecar\": 1, \"encoding\": \"cp437\", \"rows\": [{\"row\": 1, \"nans\": [{\"column\": 1, "
       "\"bits\": \"7f800000\"}]}]}",
       "the bits of a NaN other than 7fc00000 expected"},
      {"{\"cmndata_sidecar\": 1, \"encoding\": \"cp437\", \"rows\": [{\"row\": 1, \"nans\": [{\"column\": 1, "
       "\"bits\": \"7fc00000\"}]}]}",
       "the bits of a NaN other than 7fc00000 expected"},
      {"{\"a\": \"\\ud83d\"}", "not JSON"},
      {std::string(20, '[') + std::string(20, ']'), "nested too deeply"},
      // Objects where lists belong, and lists longer than a table can be.
      {"{\"schema\": {\"fields\": {\"a\": {\"name\": \"row\"}}}}", "a list [...] expected, not an object"},
      {ours("\"kept\": [{\"row\": 1, \"values\": {\"a\": {\"column\": 1}}}]"), "a list [...] expected, not an object"},
      {"{\"schema\": {\"fields\": [" + many_fields(128) + "]}}", "a list of more than 127 entries"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string message = message_of(text);
    // rfind with position 0 tests only the start of the message, so it works as a prefix check.
    EXPECT_EQ(message.rfind("d.json:", 0), 0u) << message;
    EXPECT_NE(message.find(": " + expected), std::string::npos) << message << "\nfor " << text.substr(0, 120);
  }
}

// The place is counted over the reads of a file as over text in memory:
// refusals before, at and far past the end of the first read.
TEST(Descriptor, NamesTheSameLineAndColumnFromAFileAsFromText) {
  const testkit::TempDir dir;
  const std::string lines(70000, '\n');
  const std::pair<std::string, std::string> cases[] = {
      {"x", "d.json:1:1: not JSON"},
      {"{\n  x", "d.json:2:3: not JSON"},
      {"{" + lines + std::string(30000, ' ') + "x", "d.json:70001:30001: not JSON"},
      {"{" + lines + std::string(1, '\0'), "d.json:70001:1: not JSON: a NUL byte"},
      {"{" + std::string(65534, ' ') + "\n" + std::string(1, '\0'), "d.json:2:1: not JSON: a NUL byte"},
      {"{" + lines + "}", "d.json:70001:1: not a descriptor of cmndata"},
      {std::string(65536, ' ') + "\n\n  {}", "d.json:3:4: not a descriptor of cmndata"},
  };
  for (const auto& [text, expected] : cases) {
    const std::string file = (dir.path() / "d.json").string();
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is read. Binary mode keeps the byte counts exact.
    std::ofstream(file, std::ios::binary) << text;
    std::string from_file = "(taken)";
    try {
      cmndata::read_descriptor(file);
    } catch (const cmn::Failure& e) {
      from_file = e.what();
    }
    const std::string from_text = message_of(text);
    // Checked as a prefix, since some messages may say more after the expected words.
    EXPECT_EQ(from_text.rfind(expected, 0), 0u) << from_text << "\nfor " << text.substr(0, 40);
    // The file's message names its full path, the text's only "d.json". Cutting those 6 characters
    // off the path and adding the text's message gives what the file must report.
    EXPECT_EQ(from_file, file.substr(0, file.size() - 6) + from_text) << "for " << text.substr(0, 40);
  }
}

}  // namespace
