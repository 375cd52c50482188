// A valid data set cut at every byte and, in turn, with each byte flipped,
// converted in-process: every run ends with the status of its message, and
// the communications file holds only complete lines of its layouts.

#include <fcntl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "converter/console.h"
#include "converter/conversion.h"
#include "testkit/dataset_writer.h"
#include "testkit/temp_dir.h"

namespace {

using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

// Rows 2 and 3 get special record shapes in sweep_set, while rows 1, 4 and 5 are plain, so damage
// can fall before, inside and after the unusual ones.
constexpr int kRows = 5;
constexpr int kColumns = 9;     // three label and value lines, the last one short
// Nine columns fill lines of 4, 4 and 1. The header section and each row therefore take 1 + 3 = 4
// lines, the unit in which the tests below count the expected output.
constexpr int kGroupLines = 3;  // lines per group of up to four columns
const std::string kPrompts = "ENTER NAME OF TESSARA INPUT FILE: ENTER A NAME FOR THE COMMUNICATIONS FILE: ";

// The offsets are positions in bytes. Both tests work out what a cut or flip must lead to by
// comparing its position with them, so they have to be recorded while the set is being written.
struct SweepSet {
  std::string bytes;
  std::size_t header_end = 0;         // offset just past the header record
  std::vector<std::size_t> row_ends;  // offset just past each row record
  std::vector<std::size_t> leads;     // offset of every block's lead byte
};

// Records in every shape the container allows: a header over two blocks, a
// row over two blocks, one closed by an empty block, one with bytes to skip.
SweepSet sweep_set() {
  std::vector<std::string> labels;
  for (int c = 1; c <= kColumns; ++c) labels.push_back("LABEL " + std::to_string(c));
  DataSetWriter w;
  SweepSet set;
  w.record(header_record(kRows, kColumns, labels, std::string(60, '\0')));
  set.header_end = w.size();
  const char qualifiers[] = " BLNGTH*";
  for (int r = 1; r <= kRows; ++r) {
    // The identifier must come to 16 characters, as in "BH01" + "1010" + "CORE A01" for row 1. The
    // values are eighths, which a float holds exactly: row 1, column 1 is 11 / 8 = 1.375. Nine
    // columns stepping through eight qualifiers use every one of them in each row.
    RowRecord row("BH01" + std::to_string(1000 + 10 * r) + "CORE A01", 100 * r, -r);
    for (int c = 1; c <= kColumns; ++c) row.value(static_cast<float>(r * 10 + c) / 8.0f, qualifiers[(r + c) % 8]);
    // Taken before any filler is added, so that row 3 is brought to exactly 256 bytes, two full
    // blocks. With no short block to end it, that record needs the empty block written after it.
    const std::size_t size = row.bytes().size();
    if (r == 2) row.extra(std::string(100, 'x'));
    if (r == 3) row.extra(std::string(2 * 128 - size, 'y'));
    if (r == 3)
      w.record_closed_by_empty_block(row.bytes());
    else
      w.record(row.bytes());
    // The last of these offsets lies before the final mark, so a cut there loses the mark but no
    // row.
    set.row_ends.push_back(w.size());
  }
  w.final_mark();
  set.bytes = w.str();
  // The walk starts at 1, past the file mark, and goes from block to block: a lead byte, the data
  // and a closing byte. A lead of 0x81 stands for 128 data bytes, other leads for their own value,
  // so a lead of 10 moves on by 12. The final mark 0x82 is the only stop, which is why it is
  // written first.
  for (std::size_t at = 1; static_cast<std::uint8_t>(set.bytes[at]) != 0x82;) {
    set.leads.push_back(at);
    const auto lead = static_cast<std::uint8_t>(set.bytes[at]);
    at += 2 + (lead == 0x81 ? 128 : lead);
  }
  return set;
}

// An empty file text can mean an empty file or none at all; written tells the two apart.
struct Conversion {
  int status = -1;
  std::string transcript;
  bool written = false;
  std::string file;
};

// Converts in a folder of its own, made the current one so that the names
// stay short whatever the temporary folder is called.
class Converter {
 public:
  // The current folder belongs to the whole process, so the old one is saved before the switch.
  // The destructor body goes back to it before dir_ is destroyed, so the process is not left
  // standing in that folder.
  Converter() : previous_(std::filesystem::current_path()) { std::filesystem::current_path(dir_.path()); }
  ~Converter() { std::filesystem::current_path(previous_); }

  Conversion convert(std::string_view data_set) {
    dir_.write("IN.SET", data_set);
    // The last run's output has to go first, or its presence would pass for a file written by this
    // run.
    std::filesystem::remove(dir_.file("OUT.CMN"));
    // The console is given only the bare descriptor. answers owns it and is declared earlier, so
    // it stays open until the console is gone.
    const cmn::UniqueFd answers(open(dir_.write("ANSWERS", "IN.SET\nOUT.CMN\n").c_str(), O_RDONLY | O_CLOEXEC));
    std::ostringstream out;
    cmnmake::Console console(answers.get(), out, false);
    Conversion run;
    // The command line is empty, so both names are taken from the two lines of ANSWERS.
    run.status = cmnmake::run_conversion(console, "");
    run.transcript = out.str();
    run.written = std::filesystem::exists(dir_.file("OUT.CMN"));
    if (run.written) run.file = testkit::read_file(dir_.file("OUT.CMN"));
    return run;
  }

 private:
  testkit::TempDir dir_;
  std::filesystem::path previous_;
};

// Each row number overwrites the one before it after a carriage return, right-aligned in four
// places: two rows give "\r   1\r   2". The padding is an unsigned difference, so rows must stay
// below 10000.
std::string counters(int rows) {
  std::string text;
  for (int r = 1; r <= rows; ++r) {
    std::string n = std::to_string(r);
    text += "\r" + std::string(4 - n.size(), ' ') + n;
  }
  return text;
}

// Accepts a field filled with asterisks, or blanks, an optional minus directly before the digits,
// and digits without a leading zero. "   -7" and "    0" pass; "   07", "  - 7" and a blank field
// do not.
bool is_integer_field(std::string_view s) {
  if (s.find_first_not_of('*') == std::string_view::npos) return true;
  const std::size_t digits = s.find_first_not_of(" -");
  if (digits == std::string_view::npos || s.substr(digits).find_first_not_of("0123456789") != std::string_view::npos)
    return false;
  const std::string_view lead = s.substr(0, digits);
  const std::size_t minus = lead.find('-');
  return (minus == std::string_view::npos || minus == lead.size() - 1) && (s[digits] != '0' || digits == s.size() - 1);
}

// Zero and the non-finite values have fixed spellings and are matched whole. Other values need a
// first digit from 1 to 9, as in " 1.4E+00" for 1.375. The size is tested before any character is
// indexed, so a shorter view is refused without being read past its end.
bool is_value_field(std::string_view s) {
  if (s == "  .0E+00" || s == "*#INF***" || s == "*#IND***" || s == "*#NAN***") return true;
  auto digit = [&](std::size_t i) { return s[i] >= '0' && s[i] <= '9'; };
  return s.size() == 8 && (s[0] == ' ' || s[0] == '-') && s[1] >= '1' && s[1] <= '9' && s[2] == '.' && digit(3) &&
         s[4] == 'E' && (s[5] == '+' || s[5] == '-') && digit(6) && digit(7);
}

// Reads a communications file by its fixed line lengths (labels and
// identifiers may hold any byte, a CR LF among them), checking every field;
// returns the number of complete row blocks or reports the first misfit.
testing::AssertionResult has_layout(const std::string& file, int* rows) {
  std::size_t at = 0;
  // Takes one line of a known length and moves on only if CR LF stands right behind it. The view
  // points into file, and a failed call leaves at where it was.
  auto line = [&](std::size_t length, std::string_view& text) {
    if (file.size() < at + length + 2 || file.compare(at + length, 2, "\r\n") != 0) return false;
    text = std::string_view(file).substr(at, length);
    at += length + 2;
    return true;
  };
  std::string_view text;
  if (!line(9, text) || !is_integer_field(text.substr(0, 5)) || text[5] != ' ' || !is_integer_field(text.substr(6, 3)))
    return testing::AssertionFailure() << "header line";
  const int columns = std::atoi(std::string(text.substr(6, 3)).c_str());
  if (columns < 0 || columns > 60) return testing::AssertionFailure() << "column count " << columns;
  // With no columns there is still one line per group section, holding a single blank. Otherwise
  // the count is rounded up: 9 columns give (9 + 3) / 4 = 3.
  const int groups = columns == 0 ? 1 : (columns + 3) / 4;
  auto on_line = [&](int g) { return std::min(4, columns - 4 * g); };
  for (int g = 0; g < groups; ++g) {
    const int n = on_line(g);
    // Nine characters per label, and one more on a line with fewer than four: 36, 36 and 10 for
    // nine columns. Value lines follow the same pattern with ten per value: 40, 40 and 11.
    if (!line(9 * static_cast<std::size_t>(n) + (n < 4 ? 1 : 0), text))
      return testing::AssertionFailure() << "label line " << g + 1;
    for (int j = 0; j < n; ++j)
      if (text[9 * static_cast<std::size_t>(j)] != ' ') return testing::AssertionFailure() << "label line blank";
  }
  *rows = 0;
  while (at < file.size()) {
    // The 40 characters are the row number (5), a blank, half the identifier (8), a blank, the
    // other half (8), an integer (8), a blank and an integer (8). The identifier halves go
    // unchecked because they may hold any byte.
    if (!line(40, text) || !is_integer_field(text.substr(0, 5)) || text[5] != ' ' || text[14] != ' ' ||
        !is_integer_field(text.substr(23, 8)) || text[31] != ' ' || !is_integer_field(text.substr(32, 8)))
      return testing::AssertionFailure() << "row line of row " << *rows + 1;
    // Numbers must run 1, 2, 3 without a gap, so a row dropped or written twice is caught even
    // when its own lines are well formed.
    if (std::atoi(std::string(text.substr(0, 5)).c_str()) != *rows + 1)
      return testing::AssertionFailure() << "row number of row " << *rows + 1;
    for (int g = 0; g < groups; ++g) {
      const int n = on_line(g);
      if (!line(10 * static_cast<std::size_t>(n) + (n < 4 ? 1 : 0), text))
        return testing::AssertionFailure() << "value line " << g + 1 << " of row " << *rows + 1;
      for (int j = 0; j < n; ++j) {
        const std::string_view item = text.substr(10 * static_cast<std::size_t>(j), 10);
        if (item[0] != ' ' || !is_value_field(item.substr(1, 8)) ||
            std::string_view(" BLNGTH*").find(item[9]) == std::string_view::npos)
          return testing::AssertionFailure() << "value '" << item << "' of row " << *rows + 1;
      }
      if (n < 4 && text.back() != ' ') return testing::AssertionFailure() << "trailing blank of row " << *rows + 1;
    }
    ++*rows;
  }
  return testing::AssertionSuccess();
}

TEST(CmnmakeSweep, EveryCutEndsAfterTheLastCompleteRow) {
  const SweepSet set = sweep_set();
  Converter converter;
  // The undamaged run is the reference for every cut, so its status, transcript and layout are
  // fatal checks made before the sweep.
  const Conversion full = converter.convert(set.bytes);
  ASSERT_EQ(full.status, cmnmake::kExitNormal);
  ASSERT_EQ(full.transcript, kPrompts + counters(kRows) + "\r\nNORMAL END-OF-PROGRAM\r\n");
  int full_rows = 0;
  ASSERT_TRUE(has_layout(full.file, &full_rows));
  ASSERT_EQ(full_rows, kRows);

  const std::string report_start = "\r\n? Error: ";
  for (std::size_t n = 0; n < set.bytes.size(); ++n) {
    SCOPED_TRACE("cut after " + std::to_string(n) + " bytes");
    const Conversion run = converter.convert(set.bytes.substr(0, n));
    // Without even the file mark the set fails on opening, and no communications file is made. The
    // report is compared only up to "PC = "; rfind with position 0 tests for a prefix.
    if (n == 0) {
      EXPECT_EQ(run.status, cmnmake::kExitFileError);
      EXPECT_EQ(run.transcript.rfind(kPrompts + report_start + "Blocking error in file " + "IN.SET" +
                                         "\r\n  Error Code 1263, Status  0012\r\nPC = ",
                                     0),
                0u);
      EXPECT_FALSE(run.written);
      continue;
    }
    // The mark is there but the header is not complete. By then the communications file has been
    // created, so it exists and stays empty.
    if (n < set.header_end) {
      EXPECT_EQ(run.status, cmnmake::kExitFileError);
      EXPECT_EQ(run.transcript.rfind(kPrompts + report_start + "Operation error in file " + "IN.SET" +
                                         "\r\n  Error Code 1298, Status  0003\r\nPC = ",
                                     0),
                0u);
      EXPECT_TRUE(run.written);
      EXPECT_EQ(run.file, "");
      continue;
    }
    // A cut of n bytes keeps offsets 0 to n - 1, so a row whose end offset equals n is still
    // whole.
    const int complete = static_cast<int>(
        std::count_if(set.row_ends.begin(), set.row_ends.end(), [&](std::size_t end) { return end <= n; }));
    const std::string end = complete == kRows ? "NORMAL END-OF-PROGRAM" : "UNEXPECTED END-OF-FILE";
    EXPECT_EQ(run.status, complete == kRows ? cmnmake::kExitNormal : cmnmake::kExitUnexpectedEnd);
    // The line break after the counter appears only if a row was counted.
    EXPECT_EQ(run.transcript, kPrompts + counters(complete) + (complete > 0 ? "\r\n" : "") + end + "\r\n");
    ASSERT_TRUE(run.written);
    EXPECT_EQ(run.file, testkit::first_lines(
                            full.file, (1 + kGroupLines) + static_cast<std::size_t>(complete) * (1 + kGroupLines)));
  }
}

TEST(CmnmakeSweep, EveryFlippedByteLeavesWholeLinesOfTheLayout) {
  const SweepSet set = sweep_set();
  Converter converter;
  const Conversion full = converter.convert(set.bytes);
  ASSERT_EQ(full.status, cmnmake::kExitNormal);

  for (std::size_t i = 0; i < set.bytes.size(); ++i) {
    SCOPED_TRACE("byte " + std::to_string(i) + " flipped");
    std::string damaged = set.bytes;
    // Inverting all eight bits changes the byte whatever its value, so no run of this sweep
    // repeats the valid set.
    damaged[i] = static_cast<char>(damaged[i] ^ 0xFF);
    const Conversion run = converter.convert(damaged);
    switch (run.status) {
      case cmnmake::kExitNormal: EXPECT_TRUE(run.transcript.ends_with("NORMAL END-OF-PROGRAM\r\n")); break;
      case cmnmake::kExitUnexpectedEnd: EXPECT_TRUE(run.transcript.ends_with("UNEXPECTED END-OF-FILE\r\n")); break;
      case cmnmake::kExitFileError: EXPECT_NE(run.transcript.find("\r\n? Error: "), std::string::npos); break;
      default: ADD_FAILURE() << "exit status " << run.status << " after " << run.transcript;
    }
    if (!run.written) {
      EXPECT_EQ(run.status, cmnmake::kExitFileError);
      continue;
    }
    // A lead byte turned into damage ends the run in the record it opens.
    if (std::find(set.leads.begin(), set.leads.end(), i) != set.leads.end() &&
        static_cast<std::uint8_t>(damaged[i]) >= 0x83) {
      if (i < set.header_end) {
        EXPECT_EQ(run.status, cmnmake::kExitFileError);
        EXPECT_NE(run.transcript.find("Blocking error in file"), std::string::npos);
        EXPECT_NE(run.transcript.find("Error Code 1262, Status  0012"), std::string::npos);
      } else {
        EXPECT_EQ(run.status, cmnmake::kExitUnexpectedEnd);
        // A row's end offset is also the offset of the next lead byte, so <= counts the row that
        // ends right where the damage begins.
        const auto before = static_cast<std::size_t>(
            std::count_if(set.row_ends.begin(), set.row_ends.end(), [&](std::size_t end) { return end <= i; }));
        EXPECT_EQ(run.file, testkit::first_lines(full.file, (1 + kGroupLines) * (1 + before)));
      }
    }
    if (run.file.empty()) continue;  // the header was refused
    int rows = 0;
    EXPECT_TRUE(has_layout(run.file, &rows));
    // Records wholly before the flipped byte convert as they did undamaged.
    if (i >= set.header_end) {
      const int intact = static_cast<int>(
          std::count_if(set.row_ends.begin(), set.row_ends.end(), [&](std::size_t end) { return end <= i; }));
      const std::string same =
          testkit::first_lines(full.file, (1 + kGroupLines) * (1 + static_cast<std::size_t>(intact)));
      // If the output is shorter than the expected part, substr returns less and the comparison
      // fails, so lost rows are noticed too.
      EXPECT_EQ(run.file.substr(0, same.size()), same);
    }
  }
}

}  // namespace
