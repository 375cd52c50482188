// Runs the real cmnmake with piped answers on data sets built here, and
// compares the whole console transcript and communications file.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/dataset_writer.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

// Both questions stand on one line because piped answers are not echoed and a prompt has no line
// end. Both are asked before either name is looked at, so the transcript opens with this text even
// when the first name is bad.
const std::string kPrompts = "ENTER NAME OF TESSARA INPUT FILE: ENTER A NAME FOR THE COMMUNICATIONS FILE: ";

// Lines as the files and the console end them.
std::string lines(const std::vector<std::string>& text) {
  // An empty first element yields a bare CR LF, which is how the cases below expect an open line
  // to be closed.
  std::string out;
  for (const std::string& line : text) out += line + "\r\n";
  return out;
}

std::string report(const std::string& kind, const std::string& name, const std::string& numbers,
                   const std::string& place) {
  // Opens with the CR LF that ends the prompt or counter line still standing. `numbers` carries
  // the code and the kind's number in hexadecimal: a missing file is 1030 + 2 = 1032 of kind 10,
  // so " 1032, Status  000A".
  return "\r\n" + lines({"? Error: " + kind + " error in file " + name, "  Error Code" + numbers, "PC = " + place});
}

// R = 1, C = 6: the labels AAAAAAAA to FFFFFFFF and one row of six values.
std::string six_column_set() {
  return DataSetWriter()
      .record(header_record(1, 6, {"AAAAAAAA", "BBBBBBBB", "CCCCCCCC", "DDDDDDDD", "EEEEEEEE", "FFFFFFFF"}))
      .record(RowRecord("PQRSTUVWXYZ01234", 17, -5)
                  .value(1234.5f)
                  .value(-7, 'L')
                  .value(0, 'N')
                  .value(0.0456f, 'G')
                  .value(100)
                  .value(9.96f, '*')
                  .bytes())
      .str();
}

// Each value takes nine places plus its qualifier, four to a line, and a last line of fewer than
// four ends in one more blank. Two digits are kept, so 1234.5 becomes 1.2E+03 and 9.96 rounds up
// to 1.0E+01; zero is printed as .0E+00.
const std::string kSixColumnFile = lines({
    "    1   6",
    " AAAAAAAA BBBBBBBB CCCCCCCC DDDDDDDD",
    " EEEEEEEE FFFFFFFF ",
    "    1 PQRSTUVW XYZ01234      17       -5",
    "  1.2E+03  -7.0E+00L   .0E+00N  4.6E-02G",
    "  1.0E+02   1.0E+01* ",
});

// A data set of `rows` rows (of `records` written) and `columns` columns;
// row r has identifier "BH01" + 10r as four digits and values r + c / 4.
std::string numbered_set(int rows, int columns, int records) {
  std::vector<std::string> labels;
  for (int c = 1; c <= columns; ++c) labels.push_back("COL" + std::to_string(c));
  DataSetWriter set;
  // `rows` is only what the header claims, `records` what is really written: 3 and 2 give a set
  // that ends one row early, 1 and 3 a set with two surplus records.
  set.record(header_record(static_cast<std::int16_t>(rows), static_cast<std::int16_t>(columns), labels));
  for (int r = 1; r <= records; ++r) {
    char id[24];  // RowRecord keeps the first 16
    // From row 1000 on, 10r has more than four digits and the text outgrows 16 characters. Row
    // 10001 gives "BH01100010SEC     ", 18 characters that still fit the array with their
    // terminator; its first eight, BH011000, are what the counter test looks for.
    std::snprintf(id, sizeof id, "BH01%04dSEC     ", 10 * r);
    RowRecord row(id, r, -r);
    // Quarters are exact in binary, so column 1 of row 1 is exactly 1.25, and the expected 1.3E+00
    // shows that such a tie is rounded up. Odd columns get the qualifier B, even ones a blank.
    for (int c = 1; c <= columns; ++c) row.value(static_cast<float>(r) + static_cast<float>(c) / 4, c % 2 ? 'B' : ' ');
    set.record(row.bytes());
  }
  return set.str();
}

struct Outcome {
  std::string transcript;
  int exit_code;
};

// gtest builds a new fixture for each test, so each has a temporary directory of its own. The
// program runs inside it, which is why the answers can use bare names such as IN.SET.
class CmnmakeTest : public ::testing::Test {
 protected:
  // Runs the program with `input` as the whole of its standard input. The checks made here hold
  // for each run that goes through it: no timeout, no death by signal, nothing on standard error.
  // They are EXPECTs, so the result is returned even when one fails and the caller's comparisons
  // still run.
  testkit::RunResult run(const std::string& input, const std::vector<std::string>& args = {}) {
    testkit::RunOptions options;
    options.cwd = dir_.path();
    options.input = input;
    options.timeout = std::chrono::milliseconds(10000);
    testkit::RunResult result = testkit::run_program(CMNMAKE_PATH, args, options);
    EXPECT_FALSE(result.timed_out);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.err, "");
    return result;
  }
  std::string file(const std::string& name) { return testkit::read_file(dir_.file(name)); }
  bool exists(const std::string& name) { return std::filesystem::exists(dir_.file(name)); }

  testkit::TempDir dir_;
};

// Covers how a run ends once both files are open and the header is read: status 0 when the row
// loop completes, 1 when a row is missing or damaged, with the rows before it kept in the file. A
// row count of 0 or -4 skips the loop, yet the run ends normally with the header lines written.
TEST_F(CmnmakeTest, ConvertsWholeDataSets) {
  struct Case {
    const char* name;
    std::string data_set;
    std::string transcript;  // after the prompts
    int exit_code;
    std::string communications_file;
  };
  // The counter moves only after a row's lines are handed to the writer, so a row that could not
  // be read does not show. In the set of unsound values both infinities print as #INF without a
  // sign, a NaN with its sign bit set as #IND and one without as #NAN; the bits 00000001 are the
  // smallest subnormal float, 1.4E-45.
  const std::vector<Case> cases = {
      {"six columns", six_column_set(), lines({"\r   1", "NORMAL END-OF-PROGRAM"}), 0, kSixColumnFile},
      {"no rows", DataSetWriter().record(header_record(0, 2, {"X", "Y"})).str(), lines({"NORMAL END-OF-PROGRAM"}), 0,
       lines({"    0   2", " X        Y        "})},
      {"negative row count", DataSetWriter().record(header_record(-4, 1, {"X"})).str(),
       lines({"NORMAL END-OF-PROGRAM"}), 0, lines({"   -4   1", " X        "})},
      {"no columns", numbered_set(2, 0, 2), lines({"\r   1\r   2", "NORMAL END-OF-PROGRAM"}), 0,
       lines({"    2   0", " ", "    1 BH010010 SEC            1       -1", " ",
              "    2 BH010020 SEC            2       -2", " "})},
      {"four columns fill their lines", numbered_set(1, 4, 1), lines({"\r   1", "NORMAL END-OF-PROGRAM"}), 0,
       lines({"    1   4", " COL1     COL2     COL3     COL4    ", "    1 BH010010 SEC            1       -1",
              "  1.3E+00B  1.5E+00   1.8E+00B  2.0E+00 "})},
      {"five columns", numbered_set(1, 5, 1), lines({"\r   1", "NORMAL END-OF-PROGRAM"}), 0,
       lines({"    1   5", " COL1     COL2     COL3     COL4    ", " COL5     ",
              "    1 BH010010 SEC            1       -1", "  1.3E+00B  1.5E+00   1.8E+00B  2.0E+00 ", "  2.3E+00B "})},
      {"a row missing", numbered_set(3, 1, 2), lines({"\r   1\r   2", "UNEXPECTED END-OF-FILE"}), 1,
       lines({"    3   1", " COL1     ", "    1 BH010010 SEC            1       -1", "  1.3E+00B ",
              "    2 BH010020 SEC            2       -2", "  2.3E+00B "})},
      {"a damaged row record", numbered_set(2, 1, 1) + "\x90", lines({"\r   1", "UNEXPECTED END-OF-FILE"}), 1,
       lines({"    2   1", " COL1     ", "    1 BH010010 SEC            1       -1", "  1.3E+00B "})},
      {"a row cut short by the end of the file", numbered_set(2, 1, 2).substr(0, numbered_set(2, 1, 2).size() - 5),
       lines({"\r   1", "UNEXPECTED END-OF-FILE"}), 1,
       lines({"    2   1", " COL1     ", "    1 BH010010 SEC            1       -1", "  1.3E+00B "})},
      {"more row records than rows", numbered_set(1, 1, 3), lines({"\r   1", "NORMAL END-OF-PROGRAM"}), 0,
       lines({"    1   1", " COL1     ", "    1 BH010010 SEC            1       -1", "  1.3E+00B "})},
      {"values no sound data set holds",
       DataSetWriter()
           .record(header_record(1, 5, {"A", "B", "C", "D", "E"}))
           .record(RowRecord("X", 0, 0)
                       .value_bits(0x7F800000, 'T')
                       .value_bits(0xFF800000)
                       .value_bits(0xFFC00000)
                       .value_bits(0x7FC00000)
                       .value_bits(0x00000001, 'H')
                       .bytes())
           .str(),
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}), 0,
       lines({"    1   5", " A        B        C        D       ", " E        ",
              "    1 X                       0        0", " *#INF***T *#INF***  *#IND***  *#NAN*** ", "  1.4E-45H "})},
      {"no row records at all", DataSetWriter().record(header_record(2, 1, {"X"})).final_mark().str(),
       lines({"UNEXPECTED END-OF-FILE"}), 1, lines({"    2   1", " X        "})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // OUT.CMN of the case before is left in place, so a shorter result, such as "no rows" after
    // "six columns", also shows that the old bytes are gone.
    dir_.write("IN.SET", c.data_set);
    testkit::RunResult result = run("IN.SET\nOUT.CMN\n");
    EXPECT_EQ(result.out, kPrompts + c.transcript);
    EXPECT_EQ(result.exit_code, c.exit_code);
    EXPECT_EQ(file("OUT.CMN"), c.communications_file);
  }
}

TEST_F(CmnmakeTest, CounterTurnsToAsterisksAtTenThousand) {
  dir_.write("BIG.SET", numbered_set(10001, 0, 10001));
  testkit::RunResult result = run("BIG.SET\nBIG.CMN\n");
  EXPECT_EQ(result.exit_code, 0);
  // The console counter has four places, so 10000 and 10001 both show as ****, while the row
  // number in the file has five and still reads 10001.
  std::string tail = "\r9998\r9999\r****\r****\r\nNORMAL END-OF-PROGRAM\r\n";
  // Without this check a short transcript would make the subtraction below wrap round and substr
  // throw.
  ASSERT_GE(result.out.size(), tail.size());
  EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
  std::string cmn = file("BIG.CMN");
  // The leading CR LF ties the match to the start of a line. The identifier's first eight
  // characters are matched: row 9999 has "BH0199990SEC", of which BH019999 comes before the blank.
  EXPECT_NE(cmn.find("\r\n 9999 BH019999"), std::string::npos);
  EXPECT_NE(cmn.find("\r\n10001 BH011000"), std::string::npos);
}

// Leaves a socket file at `path`, which open() refuses with ENXIO on Linux. The caller owns the
// returned descriptor and closes it; -1 means that the bind failed.
int bind_socket(const std::filesystem::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return fd;
}

TEST_F(CmnmakeTest, FileErrorsEndTheRunWithTheirReport) {
  std::filesystem::create_directory(dir_.file("DIR"));
  int socket_fd = bind_socket(dir_.file("SOCK"));
  ASSERT_GE(socket_fd, 0);
  const std::string good = six_column_set();
  std::string header60 = header_record(1, 60, std::vector<std::string>(60, "L"));
  struct Case {
    const char* name;
    std::string data_set;  // written as IN.SET
    std::string answers;
    std::string transcript;
    // Follows from the order of the run: the data set is opened and its file mark read, then the
    // communications file is opened, then the header is read. Header faults therefore leave an
    // empty OUT.CMN behind, and earlier refusals leave none.
    bool file_created;
  };
  // Where the system refused, the code is 1030 plus an MS-DOS number: 2 for a missing file, 3 for
  // a missing directory or a file used as one, 5 for denied access, 15 for the socket.
  // "/NOFILE.SET" gets 2 because its directory part is "/", which exists. Byte 132 counts the file
  // mark, a block of 128 with its lead and trail bytes, and the bad lead byte: 1 + 130 + 1. What
  // follows the bad byte does not move that place.
  const std::vector<Case> cases = {
      {"missing data set", good, "NO.SET\nOUT.CMN\n", report("File not found", "NO.SET", " 1032, Status  000A", "OPEN"),
       false},
      {"missing data set directly under the root", good, "/NOFILE.SET\nOUT.CMN\n",
       report("File not found", "/NOFILE.SET", " 1032, Status  000A", "OPEN"), false},
      {"a file used as a folder of the data set", good, "IN.SET/INNER\nOUT.CMN\n",
       report("File not found", "IN.SET/INNER", " 1033, Status  000A", "OPEN"), false},
      {"missing directory of the data set", good, "NODIR/IN.SET\nOUT.CMN\n",
       report("File not found", "NODIR/IN.SET", " 1033, Status  000A", "OPEN"), false},
      {"missing directory of the communications file", good, "IN.SET\nNODIR\\OUT.CMN\n",
       report("File not found", "NODIR\\OUT.CMN", " 1033, Status  000A", "CREATE"), false},
      {"data set is a directory", good, "DIR\nOUT.CMN\n",
       report("Protected file", "DIR", " 1035, Status  000B", "OPEN"), false},
      {"communications file is a directory", good, "IN.SET\nDIR\n",
       report("Protected file", "DIR", " 1035, Status  000B", "CREATE"), false},
      {"communications file is the data set", good, "IN.SET\nIN.SET\n",
       report("Protected file", "IN.SET", " 1035, Status  000B", "CREATE, SAME FILE AS THE DATA SET"), false},
      {"other refusal: a socket", good, "SOCK\nOUT.CMN\n",
       report("Unknown device", "SOCK", " 1045, Status  0009", "OPEN"), false},
      {"forbidden character in the data set name", good, "IN*.SET\nOUT.CMN\n",
       report("File name", "IN*.SET", " 1027, Status  0007", "NAME CHECK"), false},
      {"leading blank in the communications file name", good, "IN.SET\n OUT.CMN\n",
       report("File name", " OUT.CMN", " 1027, Status  0007", "NAME CHECK"), false},
      {"the byte 7F in the communications file name", good, "IN.SET\nOUT\x7F.CMN\n",
       report("File name", "OUT\x7F.CMN", " 1027, Status  0007", "NAME CHECK"), false},
      {"empty data set", "", "IN.SET\nOUT.CMN\n",
       report("Blocking", "IN.SET", " 1263, Status  0012", "OPEN, FILE MARK"), false},
      {"no file mark", "X" + good.substr(1), "IN.SET\nOUT.CMN\n",
       report("Blocking", "IN.SET", " 1263, Status  0012", "OPEN, FILE MARK"), false},
      {"bad lead byte in the header", DataSetWriter().block(0x81, header60.substr(0, 128)).block(0xA0, "").str(),
       "IN.SET\nOUT.CMN\n", report("Blocking", "IN.SET", " 1262, Status  0012", "HEADER, BYTE 132"), true},
      {"bad lead byte 83 in the header's second block, a block's worth after it",
       DataSetWriter().block(0x81, header60.substr(0, 128)).block(0x83, std::string(200, '\x81')).str(),
       "IN.SET\nOUT.CMN\n", report("Blocking", "IN.SET", " 1262, Status  0012", "HEADER, BYTE 132"), true},
      {"header too short", DataSetWriter().record(header_record(1, 2, {"A"})).str(), "IN.SET\nOUT.CMN\n",
       report("Operation", "IN.SET", " 1252, Status  0003", "HEADER, BYTE 23"), true},
      {"data set ends inside the header", DataSetWriter().final_mark().str(), "IN.SET\nOUT.CMN\n",
       report("Operation", "IN.SET", " 1298, Status  0003", "HEADER, BYTE 2"), true},
      {"header cut by the end of the file", DataSetWriter().record(header60).cut(300), "IN.SET\nOUT.CMN\n",
       report("Operation", "IN.SET", " 1298, Status  0003", "HEADER, BYTE 300"), true},
      {"more than 60 columns", DataSetWriter().record(header_record(1, 61, {})).str(), "IN.SET\nOUT.CMN\n",
       report("Data format", "IN.SET", " 1043, Status  000E", "HEADER, COLUMN COUNT 61"), true},
      {"negative column count", DataSetWriter().record(header_record(1, -2, {})).str(), "IN.SET\nOUT.CMN\n",
       report("Data format", "IN.SET", " 1043, Status  000E", "HEADER, COLUMN COUNT -2"), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A file left by an earlier case would hide whether this one created it.
    std::filesystem::remove(dir_.file("OUT.CMN"));
    dir_.write("IN.SET", c.data_set);
    testkit::RunResult result = run(c.answers);
    EXPECT_EQ(result.out, kPrompts + c.transcript);
    EXPECT_EQ(result.exit_code, 2);
    ASSERT_EQ(exists("OUT.CMN"), c.file_created);
    if (c.file_created) {
      EXPECT_EQ(file("OUT.CMN"), "");
    }
    // Matters most where both answers are IN.SET: emptying the file for writing before noticing
    // that the two are the same would destroy the data set.
    EXPECT_EQ(file("IN.SET"), c.data_set);
  }
  close(socket_fd);
}

TEST_F(CmnmakeTest, AccessRefusedIsProtectedFile) {
  // Permissions do not stop root, so as root the program runs as nobody.
  std::vector<std::string> command = {CMNMAKE_PATH};
  if (geteuid() == 0) {
    if (access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "root without setpriv cannot be refused access";
    // Changing the user and group ids alone would keep root's supplementary groups, which could
    // still grant access.
    command = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", CMNMAKE_PATH};
  }
  namespace fs = std::filesystem;
  // The other user must be able to enter this directory and create files in it; otherwise the
  // cases would be refused here and not at the file or folder under test.
  fs::permissions(dir_.path(), fs::perms::all);
  if (geteuid() == 0) {
    // Drops to the same user and asks whether the program can be executed where it lies, as a
    // parent directory closed to others would fail the cases for a reason of its own. With `sh
    // -c`, the word after the script becomes $0.
    testkit::RunResult probe = testkit::run_program(
        command[0], {command[1], command[2], command[3], "/bin/sh", "-c", "test -x \"$0\"", CMNMAKE_PATH});
    if (probe.exit_code != 0) GTEST_SKIP() << "nobody cannot run " << CMNMAKE_PATH << " from its folder";
  }
  dir_.write("LOCKED.SET", six_column_set());
  fs::permissions(dir_.file("LOCKED.SET"), fs::perms::none);
  dir_.write("OPEN.SET", six_column_set());
  // Open to the other user, so that the second case gets past the data set and is refused at RO.
  fs::permissions(dir_.file("OPEN.SET"), fs::perms::all);
  fs::create_directory(dir_.file("RO"));
  // Can be entered but not written, by the owner as by others, so creating a file in it is refused
  // whether or not the test was started as root.
  fs::permissions(dir_.file("RO"),
                  fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read | fs::perms::others_exec);
  struct Case {
    const char* answers;
    std::string transcript;
  };
  const std::vector<Case> cases = {
      {"LOCKED.SET\nOUT.CMN\n", report("Protected file", "LOCKED.SET", " 1035, Status  000B", "OPEN")},
      {"OPEN.SET\nRO/OUT.CMN\n", report("Protected file", "RO/OUT.CMN", " 1035, Status  000B", "CREATE")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    testkit::RunOptions options;
    options.cwd = dir_.path();
    options.input = c.answers;
    // Empty when the program is run directly; under setpriv it holds the options and then the
    // program's path.
    std::vector<std::string> args(command.begin() + 1, command.end());
    testkit::RunResult result = testkit::run_program(command[0], args, options);
    EXPECT_EQ(result.out, kPrompts + c.transcript) << result.err;
    EXPECT_EQ(result.exit_code, 2);
  }
  EXPECT_FALSE(exists("OUT.CMN"));
  EXPECT_FALSE(exists("RO/OUT.CMN"));
}

TEST_F(CmnmakeTest, ExistingCommunicationsFileIsReplaced) {
  dir_.write("IN.SET", six_column_set());
  // Longer than the new file, so a replacement that did not cut the old contents would leave z's
  // at the end.
  dir_.write("OUT.CMN", std::string(5000, 'z'));
  testkit::RunResult result = run("IN.SET\nOUT.CMN\n");
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(file("OUT.CMN"), kSixColumnFile);
}

// Names are resolved after both prompts, so the messages and UNIT questions follow them in the
// transcript. UNIT 10 asks for the data set and UNIT 11 for the communications file; words that
// one answer leaves over serve the next blank one.
TEST_F(CmnmakeTest, BlankAnswersTakeNamesFromTheWordList) {
  const std::string missing = lines({"File name missing or blank - Please enter name"});
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string answers;
    std::string transcript;  // after the prompts
    std::string written;     // the communications file expected
  };
  // Words that are used up or too long lead straight to a UNIT question, whereas an empty command
  // line, an empty answer or an empty word between commas first brings the message. With no
  // arguments, two blank lines answer the prompts, the third answers the first UNIT 10, and the
  // fourth supplies both names. At the length limit, "IN.SET E80.CMN " is 15 characters, so 65 X's
  // make 80 and 66 make 81.
  const std::vector<Case> cases = {
      {"both names from the command line",
       {"IN.SET,OUT.CMN"},
       "\n\n",
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "OUT.CMN"},
      {"command-line words split by blanks",
       {"IN.SET", "OUT.CMN"},
       "\n   \n",
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "OUT.CMN"},
      {"no arguments: the message, then UNIT 10 twice",
       {},
       "\n\n\nIN.SET OTHER.CMN\n",
       missing + "UNIT 10? " + missing + "UNIT 10? " + lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "OTHER.CMN"},
      {"one argument: UNIT 11 asked at once",
       {"IN.SET"},
       "\n\nU11.CMN\n",
       "UNIT 11? " + lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "U11.CMN"},
      {"an empty word between commas",
       {"IN.SET,,B"},
       "\n\nC.CMN\n",
       missing + "UNIT 11? " + lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "C.CMN"},
      {"a typed name leaves the first word for the blank answer",
       {"IGNORED.SET"},
       "IN.SET\n\n",
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "IGNORED.SET"},
      // "IN.SET E80.CMN " and the X's: the words are used or not as a whole.
      {"arguments of exactly 80 characters are used",
       {"IN.SET", "E80.CMN", std::string(65, 'X')},
       "\n\n",
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "E80.CMN"},
      {"arguments of 81 characters are not used",
       {"IN.SET", "E81.CMN", std::string(66, 'X')},
       "\n\nIN.SET,L.CMN\n",
       "UNIT 10? " + lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "L.CMN"},
      {"a typed name is cut to 14 characters",
       {},
       "IN.SET\nFOURTEEN.CHARSAND-MORE\n",
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "FOURTEEN.CHARS"},
      {"answers ended by CR LF", {}, "IN.SET\r\nCRLF.CMN\r\n", lines({"\r   1", "NORMAL END-OF-PROGRAM"}), "CRLF.CMN"},
      {"an answer without a line end", {}, "IN.SET\nLAST.CMN", lines({"\r   1", "NORMAL END-OF-PROGRAM"}), "LAST.CMN"},
      {"old-style directory separator",
       {},
       "IN.SET\nSUB\\OLD.CMN\n",
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "SUB/OLD.CMN"},
      {"slash separates directories",
       {},
       "IN.SET\nSUB/NEW.CMN\n",
       lines({"\r   1", "NORMAL END-OF-PROGRAM"}),
       "SUB/NEW.CMN"},
  };
  std::filesystem::create_directory(dir_.file("SUB"));
  dir_.write("IN.SET", six_column_set());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cases expect OUT.CMN, so the second could pass on the first one's file if it were left.
    std::filesystem::remove(dir_.file(c.written));
    testkit::RunResult result = run(c.answers, c.args);
    EXPECT_EQ(result.out, kPrompts + c.transcript);
    EXPECT_EQ(result.exit_code, 0);
    ASSERT_TRUE(exists(c.written));
    EXPECT_EQ(file(c.written), kSixColumnFile);
  }
}

// The open question line is closed first, hence the empty first element in the expected lines, and
// the question is quoted without its trailing blank.
TEST_F(CmnmakeTest, InputEndingBeforeAnAnswerIsNamed) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string answers;
    std::string transcript;
  };
  const std::vector<Case> cases = {
      {"no input at all",
       {},
       "",
       "ENTER NAME OF TESSARA INPUT FILE: " +
           lines({"", "NO ANSWER TO \"ENTER NAME OF TESSARA INPUT FILE:\" - STANDARD INPUT ENDED"})},
      {"only the first answer",
       {},
       "IN.SET\n",
       kPrompts + lines({"", "NO ANSWER TO \"ENTER A NAME FOR THE COMMUNICATIONS FILE:\" - STANDARD INPUT ENDED"})},
      {"at a UNIT question",
       {},
       "\n\n",
       kPrompts + lines({"File name missing or blank - Please enter name"}) + "UNIT 10? " +
           lines({"", "NO ANSWER TO \"UNIT 10?\" - STANDARD INPUT ENDED"})},
      {"at the second UNIT question",
       {"IN.SET"},
       "\n\n",
       kPrompts + "UNIT 11? " + lines({"", "NO ANSWER TO \"UNIT 11?\" - STANDARD INPUT ENDED"})},
  };
  // The case with one argument needs this file: the data set is opened before UNIT 11 is asked, so
  // without it the run would end on a file error instead.
  dir_.write("IN.SET", six_column_set());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::RunResult result = run(c.answers, c.args);
    EXPECT_EQ(result.out, c.transcript);
    EXPECT_EQ(result.exit_code, 3);
  }
}

// Writes to /dev/full fail with ENOSPC. The few lines of this set wait in the writer until the
// close, so the counter already shows row 1 when the report comes. No normal end message appears,
// because the file is closed before that message is printed.
TEST_F(CmnmakeTest, WriteFailureIsReportedAndCompleteLinesStay) {
  dir_.write("IN.SET", six_column_set());
  testkit::RunResult full = run("IN.SET\n/dev/full\n");
  EXPECT_EQ(full.out,
            kPrompts + "\r   1" + report("Device full", "/dev/full", " 1028, Status  0008", "WRITE AT BYTE 0"));
  EXPECT_EQ(full.exit_code, 2);
}

TEST_F(CmnmakeTest, AFileSizeLimitIsAFullDeviceAndCompleteLinesStay) {
  // Past three of the writer's buffers of 256 KiB.
  dir_.write("BIG.SET", numbered_set(7000, 8, 7000));
  // This run without a limit gives the reference; what a limited run keeps is compared with the
  // beginning of it.
  ASSERT_EQ(run("BIG.SET\nWHOLE.CMN\n").exit_code, 0);
  const std::string whole = file("WHOLE.CMN");
  std::vector<std::size_t> line_ends;
  // Collects the offset just past each CR LF, in rising order as the binary search below needs.
  for (std::size_t at = whole.find("\r\n"); at != std::string::npos; at = whole.find("\r\n", at + 2))
    line_ends.push_back(at + 2);
  ASSERT_GT(line_ends.size(), 100u);
  const std::size_t fortieth = line_ends[39];
  // Gives the greatest line end not above `limit`: upper_bound finds the first one beyond it, and
  // the step back its predecessor. Some line end must lie at or below the limit, so the case of 5
  // bytes states its 0 directly: the first line, " 7000   8" with CR LF, is already 11 bytes long.
  const auto line_end_before = [&](std::size_t limit) {
    return *(std::upper_bound(line_ends.begin(), line_ends.end(), limit) - 1);
  };
  // 524288 + 1000 = 525288 bytes, so this limit is met after two whole buffers have gone out.
  const std::size_t beyond_two_buffers = (std::size_t{512} << 10) + 1000;
  // Makes sure that the limit falls short of the whole file; otherwise the limited run would end
  // normally.
  ASSERT_GT(whole.size(), beyond_two_buffers + 1000);
  struct Case {
    const char* name;
    rlim_t limit;
    std::size_t kept;  // the first lines the file keeps, in bytes
  };
  // The report names the byte where writing stopped, which is the limit itself, but the file keeps
  // only complete lines. With the limit one byte past the fortieth line, the report says fortieth
  // + 1 while the file holds `fortieth` bytes.
  const std::vector<Case> cases = {
      {"inside a line", 1024, line_end_before(1024)},
      {"inside a line after the first 512 KiB", beyond_two_buffers, line_end_before(beyond_two_buffers)},
      {"exactly at the end of the fortieth line", fortieth, fortieth},
      {"one byte past it", fortieth + 1, fortieth},
      {"before the first line end", 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SIGXFSZ at its default, as a shell's ulimit leaves it.
    testkit::RunOptions options;
    options.cwd = dir_.path();
    options.input = "BIG.SET\nBIG.CMN\n";
    options.file_size_limit = c.limit;
    const testkit::RunResult limited = testkit::run_program(CMNMAKE_PATH, {}, options);
    // The default action of SIGXFSZ kills the process, so a signal of 0 shows that the program met
    // the limit as a write error it could report.
    EXPECT_EQ(limited.signal, 0);
    EXPECT_EQ(limited.exit_code, 2);
    // The report follows the counter of the last row handed to the writer.
    const std::string device_full =
        report("Device full", "BIG.CMN", " 1028, Status  0008", "WRITE AT BYTE " + std::to_string(c.limit));
    // The five characters are the last counter, a CR and four places. Its number is not compared,
    // since buffering decides how many rows are handed over before a write fails.
    ASSERT_GE(limited.out.size(), kPrompts.size() + 5 + device_full.size());
    EXPECT_EQ(limited.out.substr(limited.out.size() - device_full.size()), device_full);
    EXPECT_EQ(limited.out[limited.out.size() - device_full.size() - 5], '\r');
    // Compared with == inside EXPECT_TRUE so that a failure prints the size and not hundreds of
    // kilobytes of text.
    EXPECT_TRUE(file("BIG.CMN") == whole.substr(0, c.kept)) << file("BIG.CMN").size() << " bytes kept";
  }
}

TEST_F(CmnmakeTest, HelpAndVersionOnlyAsTheSingleArgument) {
  dir_.write("IN.SET", six_column_set());
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string out;
  };
  // The version line ends with a plain LF, unlike the console's CR LF, and no prompt comes before
  // it.
  const std::vector<Case> cases = {
      {{"--version"}, "", "cmnmake " PROJECT_VERSION "\n"},
      // Beside another word it is a word like any other: here the name of
      // the communications file.
      {{"IN.SET", "--help"}, "\n\n", kPrompts + lines({"\r   1", "NORMAL END-OF-PROGRAM"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const testkit::RunResult result = run(c.input, c.args);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.exit_code, 0);
  }
  // The second case above wrote its communications file under the literal name --help.
  EXPECT_EQ(file("--help"), kSixColumnFile);
  // Only the first and last lines of the usage text are compared, so what stands between them can
  // change without touching this test.
  const testkit::RunResult help = run("", {"--help"});
  EXPECT_TRUE(help.out.starts_with("Usage: cmnmake [WORD]...\n")) << help.out;
  EXPECT_TRUE(help.out.ends_with("\nThe manual: man cmnmake\n")) << help.out;
  EXPECT_EQ(help.exit_code, 0);
}

}  // namespace
