// A conversion given both names, against cmnmake run with the same names on
// its command line and blank answers: the same communications file, status
// and lines after the prompts (the row counter left out).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "testkit/dataset_writer.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace cmnmake {
namespace {

namespace fs = std::filesystem;
using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

const std::string kPrompts = "ENTER NAME OF TESSARA INPUT FILE: ENTER A NAME FOR THE COMMUNICATIONS FILE: ";

// The transcript after the prompts as lines, without the counter's line.
std::vector<std::string> console_lines(const std::string& out) {
  // The prompts are cut off only where the transcript starts with them; other output is split as
  // it stands.
  std::string rest = out.rfind(kPrompts, 0) == 0 ? out.substr(kPrompts.size()) : out;
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < rest.size()) {
    std::size_t end = rest.find("\r\n", start);
    if (end == std::string::npos) end = rest.size();
    const std::string line = rest.substr(start, end - start);
    // The counter starts with a carriage return and runs up to the first CR LF, so it forms one
    // line that is dropped here. "\r   1\r   2\r\nNORMAL END-OF-PROGRAM\r\n" leaves just the
    // closing message. Empty lines, such as the one ahead of an error report, go too.
    if (!line.empty() && line.front() != '\r') lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

TEST(ConvertNamed, WritesAndSaysWhatCmnmakeDoes) {
  testkit::TempDir dir;
  const std::string good = DataSetWriter()
                               .record(header_record(2, 2, {"DEPTH", "WATER %"}))
                               .record(RowRecord("BH010000CORE A01", 1, 2).value(1.5f, 'B').value(-0.25f).bytes())
                               .record(RowRecord("BH010010CORE A01", 3, 4).value(2.5f).value(7e12f, '*').bytes())
                               .final_mark()
                               .str();
  dir.write("GOOD.SET", good);
  // The 12 bytes taken off are the final mark and the tail of the second row's record, so the
  // header and the first row remain whole.
  dir.write("CUT.SET", good.substr(0, good.size() - 12));
  struct Case {
    const char* name;
    std::string data_set;
    std::string communications;
  };
  const Case cases[] = {
      {"a whole data set", "GOOD.SET", "GOOD.CMN"},
      {"a damaged one", "CUT.SET", "CUT.CMN"},
      {"a missing one", "NONE.SET", "NONE.CMN"},
      {"a name with a character not allowed", "GOOD.SET", "GO+OD.CMN"},
      {"the data set itself as communications file", "GOOD.SET", "GOOD.SET"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunOptions in_dir;
    in_dir.cwd = dir.path();
    // Two blank answers, one for each prompt, since the names themselves go in as a single
    // argument joined by a comma.
    in_dir.input = "\n\n";
    const testkit::RunResult by_hand =
        testkit::run_program(CMNMAKE_PATH, {c.data_set + "," + c.communications}, in_dir);
    const fs::path written = dir.file(c.communications);
    // When both names are the same, the file exists before anything runs, so its presence proves
    // nothing. Removing it would also destroy the input that the check after the loop reads.
    const bool same_file = c.communications == c.data_set;
    const bool hand_wrote = fs::exists(written) && !same_file;
    const std::string hand_file = hand_wrote ? testkit::read_file(written) : "";
    // Removed once its text is kept, so that a file found after convert_named can only be its own
    // work.
    if (hand_wrote) fs::remove(written);

    // Named as typed, opened and written where the caller says.
    NamedConversion request;
    request.data_set_name = c.data_set;
    // The program above ran inside the folder, but this process does not, so the short name alone
    // would not lead to the file.
    request.data_set_path = dir.file(c.data_set).string();
    request.communications_name = c.communications;
    request.communications_path = written.string();
    const ConversionOutcome outcome = convert_named(request);
    EXPECT_EQ(outcome.status, by_hand.exit_code);
    // Keeps the next comparison from passing merely because both sides have no lines.
    EXPECT_FALSE(outcome.messages.empty());
    EXPECT_EQ(outcome.messages, console_lines(by_hand.out));
    if (!same_file) {
      // Either both ways wrote a file or neither did; a refused name must not leave one behind.
      EXPECT_EQ(fs::exists(written), hand_wrote);
    }
    if (hand_wrote) {
      EXPECT_EQ(testkit::read_file(written), hand_file);
      fs::remove(written);
    }
  }
  // The case that names the data set as its own output must be refused before a byte of it is
  // overwritten.
  EXPECT_EQ(testkit::read_file(dir.file("GOOD.SET")), good);
}

// A caller's names are this system's own: a blank and a plus sign, which
// the dialogue refuses, are taken when the caller says so; and the caller
// is shown the header and each row as they are converted.
TEST(ConvertNamed, TakesTheCallersNamesAndShowsWhatItConverts) {
  testkit::TempDir dir;
  const std::string set = DataSetWriter()
                              .record(header_record(2, 1, {"DEPTH"}))
                              .record(RowRecord("BH010000CORE A01").value(1.5f, 'B').bytes())
                              .record(RowRecord("BH010010CORE A02").value(2.5f, 'N').bytes())
                              .final_mark()
                              .str();
  dir.write("GOOD.SET", set);
  dir.write("a b+c.SET", set);
  testkit::RunOptions in_dir;
  in_dir.cwd = dir.path();
  in_dir.input = "\n\n";
  // The reference file is made under plain names the dialogue accepts. It can be compared with the
  // later output because both sets hold the same bytes.
  ASSERT_EQ(testkit::run_program(CMNMAKE_PATH, {"GOOD.SET,GOOD.CMN"}, in_dir).exit_code, 0);

  NamedConversion request;
  request.data_set_name = "a b+c.SET";
  request.data_set_path = dir.file("a b+c.SET").string();
  request.communications_name = "a b+c.CMN";
  request.communications_path = dir.file("a b+c.CMN").string();
  // Name checking is on unless the caller turns it off, so the first attempt fails and must leave
  // no file.
  EXPECT_EQ(convert_named(request).status, kExitFileError);
  EXPECT_FALSE(fs::exists(dir.file("a b+c.CMN")));

  request.check_names = false;
  // Starts at a value no valid header has, so a callback that never ran would show.
  int columns = -1;
  std::vector<std::string> rows;
  request.on_header = [&](const dataset::Header& header) { columns = header.column_count; };
  // Each row is turned into a string of its own inside the call, so nothing here depends on the
  // row afterwards. Row 1 gives its identifier followed by the qualifier B.
  request.on_row = [&](const dataset::Row& row) {
    rows.push_back(std::string(row.identifier.data(), row.identifier.size()) + row.qualifiers[0]);
  };
  const ConversionOutcome outcome = convert_named(request);
  EXPECT_EQ(outcome.status, kExitNormal);
  // The closing line is the only message; the row counter is not among them.
  EXPECT_EQ(outcome.messages, std::vector<std::string>{"NORMAL END-OF-PROGRAM"});
  EXPECT_EQ(testkit::read_file(dir.file("a b+c.CMN")), testkit::read_file(dir.file("GOOD.CMN")));
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, (std::vector<std::string>{"BH010000CORE A01B", "BH010010CORE A02N"}));
}

}  // namespace
}  // namespace cmnmake
