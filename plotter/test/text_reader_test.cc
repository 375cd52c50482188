/*
 * Checks how TextFile splits the bytes of a file into numbers, texts and whole lines, and what a
 * Stop reports when a read fails. Each case writes its bytes to a temporary file, opens it and
 * plays a list of Read steps through run_reads. The steps share one file position, so a wrong
 * length in one read shows up in the next. The stop tests play such a list first and then make one
 * more read that has to throw.
 */
#include "plotter/text_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plotter/stop.h"
#include "testkit/temp_dir.h"

namespace cmnplot {
namespace {

using namespace std::string_literals;

// One read and what it must give: 'N' number field, 'T' text field, 'W' whole
// line, 'E' the end-of-data test.
struct Read {
  // Also decides where the expectation is kept: in number for 'N', in text for the others.
  char op;
  std::string text;
  float number = 0.0f;
};
Read N(float value) { return {'N', {}, value}; }
Read T(std::string text) { return {'T', std::move(text)}; }
Read W(std::string text) { return {'W', std::move(text)}; }
Read E(bool at_end) { return {'E', at_end ? "true" : "false"}; }

struct ReaderCase {
  const char* name;
  std::string bytes;
  std::vector<Read> reads;
};

// The file stays where the last step left it, so a caller can go on reading from there. A failed
// expectation does not end the loop, and later steps may then fail as a consequence.
void run_reads(TextFile& file, const std::vector<Read>& reads) {
  for (std::size_t i = 0; i < reads.size(); ++i) {
    SCOPED_TRACE("read " + std::to_string(i + 1));
    const Read& read = reads[i];
    switch (read.op) {
      case 'N': {
        const float got = file.read_number_field();
        // Exact comparison is intended: a decimal has to give the nearest float, not one close to
        // it.
        EXPECT_EQ(got, read.number);
        // 0 and -0 compare equal, so the check above cannot tell them apart. Inputs such as -0 and
        // -1E-60 must give plain 0.
        EXPECT_FALSE(std::signbit(got) && got == 0.0f) << "negative zero";
        break;
      }
      case 'T': EXPECT_EQ(file.read_text_field(), read.text); break;
      case 'W': EXPECT_EQ(file.read_whole_line(), read.text); break;
      case 'E': EXPECT_EQ(file.at_end_of_data() ? "true" : "false", read.text); break;
    }
  }
}

// A field takes its separator with it: in the first case 12 also uses up its line end, so the
// whole-line read starts at the next row. A separator with nothing before it gives an empty field,
// read as 0 or as an empty text.
TEST(TextReader, ItemRules) {
  // 1.000000059604644775390625 lies halfway between 1 and this neighbour and goes to 1, the even
  // one. The longer text is just above halfway and must give the neighbour; going through a double
  // would lose its last digit and give 1.
  const float above_one = std::nextafter(1.0f, 2.0f);
  // Some literals are split so that an escape does not swallow the characters after it: \x1A would
  // take the C and D as hex digits, and \0 would take the 2 as an octal one. The s suffix keeps
  // NULs that a plain C string would end at.
  const std::vector<ReaderCase> cases = {
      {"header and row line", "   60  12\r\n    1 CORE0010\r\n", {N(60), N(12), W("    1 CORE0010"), E(true)}},
      {"qualifier letters and blanks after values",
       "  3.4E+00L -7.0E+00*\r\n  1.2E-01   2.5E+00  \r\nNEXT\r\n",
       {N(3.4f), N(-7.0f), N(0.12f), N(2.5f), W("NEXT")}},
      {"comma, empty field and a field without a number", "1,2,,ABC 3\r\n", {N(1), N(2), N(0), N(0), N(3)}},
      {"exponents with D and in lower case, signs, bare point",
       "1.5D2 2e-1 +3 -.5 1E 7. . -0\r\n",
       {N(150), N(0.2f), N(3), N(-0.5f), N(1), N(7), N(0), N(0)}},
      {"decimals read as the nearest single value, by either way through the reader",
       "8.7 8.7E+00L 87D-1 8.70000000000 8\t.7 0.1\r\n",
       {N(8.7f), N(8.7f), N(8.7f), N(8.7f), N(8.7f), N(0.1f)}},
      {"tabs inside a number are ignored", "1\t2 \t-\t4\r\n", {N(12), N(-4)}},
      {"NUL characters are skipped everywhere",
       "1\0"s
       "2 \0A\0B\r\n\0W\0X\r\n"s,
       {N(12), T("AB"), W("WX")}},
      {"end-of-file mark ends the data",
       "AB\r\n\x1A"
       "CD\r\n",
       {W("AB"), E(true)}},
      {"mark inside a line ends it",
       "AB\x1A"
       "CD\r\n",
       {W("AB"), E(true)}},
      {"lone CR ends a line, a value and a text", "AB\rCD\r5\rX\r", {W("AB"), W("CD"), N(5), T("X"), E(true)}},
      {"lone LF stays in a whole line, with a CR right after it",
       "ab\ncd\r\nef\n\rgh\r\n",
       {W("ab\ncd"), W("ef\n\rgh"), E(true)}},
      {"lone LF is dropped from a text field, with a CR right after it",
       " LAB1\nLAB2\n\rLAB3\r\nX\r\n",
       {T("LAB1LAB2LAB3"), T("X")}},
      {"lone LF separates numbers", "1\n2\n\r3\n", {N(1), N(2), N(3), E(true)}},
      {"comma ends an unquoted text", " A,B C  \r\n", {T("A"), T("B C")}},
      {"quoted text keeps commas, blanks and line ends", " \"A, B\r\nC\"  ,X\r\n", {T("A, B\r\nC"), T("X")}},
      {"a character after the closing quote begins the next read", "\"A\"  B\r\n", {T("A"), T("B")}},
      {"tabs at the start and blanks at the end of a text are removed", "\t\tX\tY  \t  \r\n", {T("X\tY  \t")}},
      {"an empty text field", "  \r\n,\r\n", {T(""), T(""), T("")}},
      {"no final line end", "1 2", {N(1), N(2), E(true)}},
      {"nearest float, not a double rounded again",
       "1.000000059604644775390625000000000001 1.000000059604644775390625 "
       "0.1 16777217 16777219\r\n",
       {N(above_one), N(1.0f), N(0.1f), N(16777216.0f), N(16777220.0f)}},
      {"range ends of single precision",
       "3.4028235E38 1E-50 1.401298E-45 -1E-60\r\n",
       {N(std::numeric_limits<float>::max()), N(0), N(std::numeric_limits<float>::denorm_min()), N(0)}},
      {"exponents past 64 bits below the range", "1E-18446744073709551615 -1D-18446744073709551617\r\n", {N(0), N(0)}},
      {"many leading zeros and digits",
       "0.0000000000000000000000000000000000000000000000000123E52 00000000000000000000000000000000000000042\r\n",
       {N(123.0f), N(42.0f)}},
      {"at end of data on a NUL is false", "\0"s, {E(false)}},
      {"empty file", "", {E(true)}},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file = TextFile::open(dir.write("F.CMN", c.bytes).string());
    run_reads(file, c.reads);
  }
}

// Blanks skipped before a field do not count, and what is cut off stays for the next read: 300
// letters give 255 and then 45. The rest of the quoted text no longer starts with a quote, so it
// is read as plain text and keeps the closing one.
TEST(TextReader, FieldsAndLinesStopAt255Characters) {
  const std::string long_text(300, 'a');
  // "0.1" uses three of the 255 characters, which leaves room for 252 of these 299 zeros.
  const std::string digits = "1" + std::string(299, '0');
  const std::vector<ReaderCase> cases = {
      {"whole line", long_text + "\r\nB\r\n", {W(std::string(255, 'a')), W(std::string(45, 'a')), W("B")}},
      {"text field", " " + long_text + "\r\n", {T(std::string(255, 'a')), T(std::string(45, 'a'))}},
      {"quoted text field", "\"" + long_text + "\"\r\n", {T(std::string(255, 'a')), T(std::string(45, 'a') + "\"")}},
      // The cut leaves the last 47 zeros as a field of their own.
      {"number field", " 0." + digits + "\r\n", {N(0.1f), N(0)}},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextFile file = TextFile::open(dir.write("F.CMN", c.bytes).string());
    run_reads(file, c.reads);
  }
}

struct StopCase {
  const char* name;
  std::string bytes;
  std::vector<Read> reads_before;
  char failing_op;
  std::string message;
  std::string place;  // after the file's path
};

TEST(TextReader, StopsNameTheFileAndLine) {
  const std::vector<StopCase> cases = {
      {"number after the last line", "1 2\r\n3\r\n", {N(1), N(2), N(3)}, 'N', "Input past end", ", line 3"},
      {"number when only blanks remain", "1\r\n   ", {N(1)}, 'N', "Input past end", ", line 2"},
      {"text at the end-of-file mark",
       "A\r\n\x1A"
       "B",
       {T("A")},
       'T',
       "Input past end",
       ", line 2"},
      {"whole line at the end", "A\nB\r\n", {W("A\nB")}, 'W', "Input past end", ", line 3"},
      {"lines ended by LF CR count once", "A\n\rB\n\r", {W("A\n\rB\n\r")}, 'W', "Input past end", ", line 3"},
      {"number too large names its own line", "1\r\n\r\n  1E39\r\n", {N(1), N(0)}, 'N', "Overflow", ", line 3"},
      {"largest decimal that rounds to infinity", "3.4028236E38\r\n", {}, 'N', "Overflow", ", line 1"},
      // Not taken modulo 2^64, which would make it 10.
      {"an exponent past 64 bits", "1E18446744073709551617\r\n", {}, 'N', "Overflow", ", line 1"},
  };
  testkit::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write("F.CMN", c.bytes).string();
    TextFile file = TextFile::open(path);
    // Kept outside the try, so that a stop in these reads is not mistaken for the expected one.
    run_reads(file, c.reads_before);
    try {
      if (c.failing_op == 'N') file.read_number_field();
      if (c.failing_op == 'T') file.read_text_field();
      if (c.failing_op == 'W') file.read_whole_line();
      // Reached only when the read did not throw.
      ADD_FAILURE() << "no stop";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.message(), c.message);
      EXPECT_EQ(stop.place(), "in " + path + c.place);
    }
  }
}

TEST(TextReader, ActivityIsAddedToThePlace) {
  testkit::TempDir dir;
  const std::string path = dir.write("F.CMN", "1\r\n").string();
  TextFile file = TextFile::open(path);
  file.set_activity("reading row 4");
  file.read_number_field();
  try {
    file.read_number_field();
    ADD_FAILURE() << "no stop";
  } catch (const Stop& stop) {
    EXPECT_EQ(stop.place(), "in " + path + ", line 2, reading row 4");
  }
}

TEST(TextReader, OpenFailuresAndTypedNames) {
  testkit::TempDir dir;
  std::filesystem::create_directory(dir.file("SUB"));
  dir.write("SUB/CORE.CMN", "7\r\n");

  // A backslash separates directories as the slash does; the name stays as typed.
  const std::string typed = dir.path().string() + "/SUB\\CORE.CMN";
  TextFile file = TextFile::open(typed);
  EXPECT_EQ(file.name(), typed);
  EXPECT_EQ(file.read_number_field(), 7.0f);

  struct Failure {
    std::string name;
    std::string message;
  };
  // A missing file and a missing directory give the same message, while naming a directory itself
  // gives another.
  const std::vector<Failure> failures = {
      {dir.file("MISSING.CMN").string(), "File not found"},
      {dir.file("NODIR/X.CMN").string(), "File not found"},
      {dir.file("SUB").string(), "Bad file name"},
      {"", "Bad file name"},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    try {
      // The second argument describes the file's role and appears in the place, before the name as
      // typed.
      TextFile::open(f.name, "strat file");
      ADD_FAILURE() << "opened";
    } catch (const Stop& stop) {
      EXPECT_EQ(stop.message(), f.message);
      EXPECT_EQ(stop.place(), "opening strat file " + f.name);
    }
  }
}

}  // namespace
}  // namespace cmnplot
