// The reader against files as they come: as cmnmake writes them, as an
// editor leaves them, and damaged at each field. What it reads is shown as
// text (counts, labels, per row its fields), so that each case states the
// whole outcome.

#include "communications/communications_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/failure.h"
#include "testkit/communications_file.h"
#include "testkit/temp_dir.h"

namespace {

using testkit::CommunicationsRow;

// Labels come from fixed-width fields padded with blanks and carry no terminating zero, so the
// size is passed in. A text of blanks alone gives an empty string.
std::string trimmed(const char* text, std::size_t size) {
  std::string s(text, size);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// "rows R columns C | labels | per row: identifier, integers, value and
// qualifier of each column", or the failure's message; where the rows end
// before the announced ones, where.
std::string read_back(const std::string& bytes) {
  const testkit::TempDir dir;
  dir.write("F.CMN", bytes);
  // Opening and reading share one try, so a refusal from either comes back as its message alone,
  // and whatever `out` held by then is dropped.
  try {
    // The second argument is the name that messages show. Expected texts can therefore begin with
    // F.CMN and do not depend on the temporary directory.
    communications::CommunicationsReader reader(dir.file("F.CMN").string(), "F.CMN");
    const dataset::Header& h = reader.header();
    std::string out = "rows " + std::to_string(h.row_count) + " columns " + std::to_string(h.column_count) + " |";
    for (int c = 0; c < h.column_count; ++c) {
      out += " " + trimmed(h.labels[static_cast<std::size_t>(c)].data(), h.labels[0].size());
    }
    dataset::Row row;
    while (reader.next_row(row)) {
      // The identifier is quoted and left untrimmed, so that its padding is compared too: ROW1
      // must come back with twelve blanks after it.
      out += " | '" + std::string(row.identifier.data(), row.identifier.size()) + "' " +
             std::to_string(row.first_integer) + " " + std::to_string(row.second_integer);
      for (int c = 0; c < h.column_count; ++c) {
        char value[32];
        // The qualifier follows its value directly. 1.5 with B shows as " 1.5B", and -0.2 with a
        // blank qualifier as " -0.2 ", which is why several expected texts end in a blank.
        std::snprintf(value, sizeof value, " %g%c", static_cast<double>(row.values[static_cast<std::size_t>(c)]),
                      row.qualifiers[static_cast<std::size_t>(c)]);
        out += value;
      }
    }
    // Asked only once next_row has returned false, to tell a file that ran out of rows early from
    // one that held all it announced.
    if (reader.ending()) {
      out += " | ends before row " + std::to_string(reader.ending()->row) + " at byte " +
             std::to_string(reader.ending()->offset);
    }
    return out;
  } catch (const cmn::Failure& f) {
    return f.what();
  }
}

// Every line's trailing blanks taken away, as an editor set to strip them does.
std::string stripped(const std::string& file) {
  std::string out;
  std::size_t at = 0;
  while (at < file.size()) {
    std::size_t end = file.find("\r\n", at);
    std::string line = file.substr(at, end - at);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\r\n";
    // Steps over the two bytes of CR LF, so that an empty line is kept as an empty line and line
    // numbers do not shift.
    at = end + 2;
  }
  return out;
}

// Changes the first occurrence only. A pattern that is not there throws, since a case would
// otherwise compare an undamaged file without anyone noticing.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  if (at == std::string::npos) throw std::runtime_error("no " + from);
  return text.replace(at, from.size(), to);
}

TEST(CommunicationsReader, ReadsEveryFieldOrRefusesNamingThePlace) {
  // The sound file from which most cases are made by one replacement. Its qualifiers "B" cover the
  // first column only; the second reads back as a blank.
  const std::string two = testkit::communications_file(
      {"DEPTH", "WATER"}, {{testkit::identifier_at("BH01", 10), {"1.5E+00", "-2.0E-01"}, "B"}});
  const std::string two_read = "rows 1 columns 2 | DEPTH WATER | 'BH010010SECTION1' 10 -1 1.5B -0.2 ";
  const std::vector<std::string> sixty_labels(60, "L");
  std::string sixty_read = "rows 0 columns 60 |";
  for (int c = 0; c < 60; ++c) sixty_read += " L";
  // `read` is either the text of the rows or the failure's message, so one comparison serves
  // accepted and refused files alike.
  struct Case {
    const char* name;
    std::string file;
    std::string read;
  };
  // Replacements inside a line mostly keep its width, so that later fields stay in their columns:
  // "32767   2" is nine characters, like "    1   2". The limits come in pairs, one accepted and
  // one refused: 32767 and 32768 rows, 60 and 61 columns, and first lines of 9 + 151 = 160 and 9 +
  // 152 = 161 characters. The case with LF line ends changes the first two only, so that file
  // mixes both kinds.
  const std::vector<Case> cases = {
      {"as cmnmake writes it", two, two_read},
      {"trailing blanks stripped by an editor", stripped(two), two_read},
      {"no columns, trailing blanks stripped", stripped(testkit::communications_file({}, {{"ROW1", {}, ""}})),
       "rows 1 columns 0 | | 'ROW1            ' 10 -1"},
      {"LF line ends", replaced(replaced(two, "\r\n", "\n"), "\r\n", "\n"), two_read},
      {"infinity and the two NaNs",
       testkit::communications_file({"A", "B", "C"}, {{"R", {"*#INF***", "*#IND***", "*#NAN***"}, "   "}}),
       "rows 1 columns 3 | A B C | 'R               ' 10 -1 inf  nan  nan "},
      {"every qualifier",
       testkit::communications_file({"A", "B", "C", "D", "E", "F", "G"},
                                    {{"R", {"1", "2", "3", "4", "5", "6", "7"}, "BLNGTH*"}}),
       "rows 1 columns 7 | A B C D E F G | 'R               ' 10 -1 1B 2L 3N 4G 5T 6H 7*"},
      {"a qualifier that is none", replaced(two, "1.5E+00B", "1.5E+00X"),
       "F.CMN:4:10: the qualifier 'X' is not one of B L N G T H * or a blank"},
      {"the most rows a data set holds, one present", replaced(two, "    1   2", "32767   2"),
       "rows 32767 columns 2 | DEPTH WATER | 'BH010010SECTION1' 10 -1 1.5B -0.2  | ends before row 2 at byte 97"},
      {"one row more than a data set holds", replaced(two, "    1   2", "32768   2"),
       "F.CMN:1:1: not a data set (it does not begin with the byte 4B) nor a communications file (its first line is "
       "not the row and column counts)"},
      {"the most columns", testkit::communications_file(sixty_labels, {}), sixty_read},
      {"one column more than a data set holds", testkit::communications_file(std::vector<std::string>(61, "L"), {}),
       "F.CMN:1:1: not a data set (it does not begin with the byte 4B) nor a communications file (its first line is "
       "not the row and column counts)"},
      {"a row integer with a letter after it", replaced(two, "      10       -1", "     12x       -1"),
       "F.CMN:3:24: the row integer '12x' cannot be read (asterisks: it did not fit)"},
      {"the second row integer with a letter before it", replaced(two, "      10       -1", "      10      x-1"),
       "F.CMN:3:33: the row integer 'x-1' cannot be read (asterisks: it did not fit)"},
      {"a first line of the longest read, CR LF after it",
       replaced(two, "    1   2\r\n", "    1   2" + std::string(151, ' ') + "\r\n"), two_read},
      {"a first line one longer", replaced(two, "    1   2\r\n", "    1   2" + std::string(152, ' ') + "\n"),
       "F.CMN:1:1: a line longer than 160 characters: not a communications file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // EXPECT rather than ASSERT, so that one wrong case does not hide the outcome of those after
    // it.
    EXPECT_EQ(read_back(c.file), c.read);
  }
}

}  // namespace
