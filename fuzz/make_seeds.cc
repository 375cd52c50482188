// Writes the fuzzers' seed corpora from the fixtures the tests use: data sets
// built with testkit, the bundled sample, and the communications and plot
// files that the converter and the plot builder make of them.
//
//   make_seeds OUTPUT_FOLDER SAMPLES_FOLDER

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/unique_fd.h"
#include "converter/console.h"
#include "converter/conversion.h"
#include "interchange/cmndata_run.h"
#include "plotter/cmnplot_run.h"
#include "plotter/line_input.h"
#include "plotter/screen.h"
#include "testkit/dataset_writer.h"
#include "testkit/memory_screen.h"
#include "testkit/scripted_input.h"
#include "testkit/temp_dir.h"

namespace fs = std::filesystem;
using testkit::DataSetWriter;
using testkit::header_record;
using testkit::RowRecord;

namespace {

// Creates the folder on first use and replaces a seed of the same name, so running the tool again
// into the same folder rewrites its seeds in place.
void put(const fs::path& folder, const std::string& name, const std::string& bytes) {
  fs::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary) << bytes;
}

std::vector<std::string> labels(int n) {
  std::vector<std::string> out;
  for (int c = 0; c < n; ++c) out.push_back("COL" + std::to_string(c + 1));
  return out;
}

// Builds a whole data set: a header record giving the row and column counts, one record per row,
// then the final mark. With 0 columns the label list is empty and the rows carry no values.
std::string rows_set(int columns, int rows) {
  DataSetWriter w;
  w.record(header_record(static_cast<std::int16_t>(rows), static_cast<std::int16_t>(columns), labels(columns)));
  // Eight qualifiers, the first of them a blank; the index modulo 8 keeps clear of the terminating
  // null.
  const char qualifiers[] = " BLNGTH*";
  for (int r = 0; r < rows; ++r) {
    // Room for 16 characters and the null: BH01, four digits, CORE A01. Row 3 gives BH010030CORE
    // A01; from row 1000 on the number takes five digits and the last character is cut off.
    char id[17];
    std::snprintf(id, sizeof id, "BH01%04dCORE A01", r * 10);
    RowRecord row(id, r * 100, -r);
    // Values step by quarters, which a float holds exactly, and the qualifier shifts by one with
    // each row. Row 1, column 2 gets 1.5 - 0.5 = 1.0 with index 3, an N.
    for (int c = 0; c < columns; ++c) row.value(static_cast<float>(r * 1.5 - c * 0.25), qualifiers[(r + c) % 8]);
    w.record(row.bytes());
  }
  return w.final_mark().str();
}

std::vector<std::pair<std::string, std::string>> data_sets(const fs::path& samples) {
  std::vector<std::pair<std::string, std::string>> sets;
  sets.emplace_back("CORE.SET", testkit::read_file(samples / "CORE.SET"));
  sets.emplace_back("C0.SET", rows_set(0, 2));
  sets.emplace_back("C5.SET", rows_set(5, 3));
  sets.emplace_back("C6.SET", rows_set(6, 2));
  sets.emplace_back("C20.SET", rows_set(20, 2));  // the header spans two blocks
  sets.emplace_back("C23.SET", rows_set(23, 2));  // rows of exactly one block
  sets.emplace_back("C60.SET", rows_set(60, 1));
  sets.emplace_back("EMPTYCLOSE.SET",
                    DataSetWriter()
                        .record(header_record(1, 1, {"DEPTH"}))
                        .record_closed_by_empty_block(
                            RowRecord("BH010000A       ").value(1.5f, 'B').extra(std::string(96, 'x')).bytes())
                        .str());
  // The header announces two rows, but a block of 128 x characters stands in their place before
  // the final mark.
  sets.emplace_back(
      "MARKINSIDE.SET",
      DataSetWriter().record(header_record(2, 1, {"DEPTH"})).block(0x81, std::string(128, 'x')).final_mark().str());
  // The header announces a row, yet a single raw byte follows it and the data ends there.
  sets.emplace_back("BADLEAD.SET", DataSetWriter().record(header_record(1, 2, labels(2))).raw("\x90").str());
  // The row is cut to 20 bytes although the header announces three columns, and no final mark
  // follows.
  sets.emplace_back(
      "SHORTROW.SET",
      DataSetWriter().record(header_record(1, 3, labels(3))).record(RowRecord("X").cut_to(20).bytes()).str());
  return sets;
}

// The converter run in-process in `folder` on data set `name`.
std::string communications_file(const fs::path& folder, const std::string& name) {
  {
    // The inner block closes the stream, so the answers are on disk before the file is opened for
    // reading below.
    std::ofstream answers(folder / "ANSWERS", std::ios::binary);
    // Both names are relative, so they resolve in this folder only because main has made it the
    // current one.
    answers << name << "\r\nOUT.CMN\r\n";
  }
  const cmn::UniqueFd answers(open((folder / "ANSWERS").c_str(), O_RDONLY | O_CLOEXEC));
  std::ostringstream out;
  cmnmake::Console console(answers.get(), out, false);
  cmnmake::run_conversion(console, "");
  return testkit::read_file(folder / "OUT.CMN");
}

// The plot builder run in-process in `folder`.
std::string plot_file(const fs::path& folder, const std::string& cmn, const std::string& strat) {
  testkit::MemoryScreen screen;
  // The answers in the order they are asked for: communications file, strat file, plot file, page
  // size. An empty strat is passed on as an empty answer.
  testkit::ScriptedInput input({cmn, strat, "OUT.PLT", "8,10"});
  cmnplot::run_cmnplot(screen, input);
  std::error_code error;
  // A run that left no plot file yields an empty string, which main takes as no seed.
  return fs::exists(folder / "OUT.PLT", error) ? testkit::read_file(folder / "OUT.PLT") : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds OUTPUT_FOLDER SAMPLES_FOLDER\n");
    return 2;
  }
  // Both paths are made absolute before the chdir below; a relative argument would otherwise be
  // looked up in the temporary folder.
  const fs::path out = fs::absolute(argv[1]);
  const fs::path samples = fs::absolute(argv[2]);
  testkit::TempDir work;
  if (chdir(work.path().c_str()) != 0) return 1;

  const std::string strat = testkit::read_file(samples / "CORE.STR");
  int n = 0;
  for (const auto& [name, bytes] : data_sets(samples)) {
    put(out / "dataset", name, bytes);
    put(out / "export", name, bytes);
    work.write(name, bytes);
    // The wide CSV of each data set, for import: mode byte 0 (commas, wide).
    {
      std::ostringstream out_text, err;
      if (cmndata::run_cmndata({"export", (work.path() / name).string(), "-o", (work.path() / "OUT.csv").string(),
                                "--meta", (work.path() / "OUT.json").string()},
                               out_text, err) == 0) {
        // The mode byte is built as a one-character string because a literal holding only a null
        // would convert to an empty string.
        put(out / "csv_import", name + ".csv", std::string(1, '\0') + testkit::read_file(work.path() / "OUT.csv"));
        put(out / "descriptor", name + ".json", testkit::read_file(work.path() / "OUT.json"));
      }
    }
    const std::string cmn = communications_file(work.path(), name);
    // Without a communications file there is nothing to plot, and the data set is not counted in
    // n.
    if (cmn.empty()) continue;
    put(out / "cmn_loader", name + ".CMN", cmn);
    work.write("IN.CMN", cmn);
    work.write("CORE.STR", strat);
    // The count goes up first, so the first, third and fifth plots are drawn with the strat file
    // and those between without.
    const std::string plot = plot_file(work.path(), "IN.CMN", ++n % 2 ? "CORE.STR" : "");
    if (!plot.empty()) put(out / "plot_file", name + ".PLT", plot);
  }
  // Line feeds alone end these lines, and the second value has no qualifier after it.
  put(out / "cmn_loader", "LFONLY.CMN",
      "    2   1\n DEPTH   \n    1 BH01   0\n  1.0E+00B\n    2 BH01 100\n  2.0E+00\n");
  // Text goes on after the end-of-file mark.
  put(out / "cmn_loader", "MARK.CMN", "    1   1\r\n DEPTH   \r\n    1 BH01   0\r\n  1.0E+00\r\n\x1a    9");

  // Plain tables with a depth column first and an id second: mode 2 | 8 | 16.
  put(out / "csv_import", "PLAIN.csv",
      std::string(1, '\x1a') + "depth,core,WATER,\"CLAY %\"\n0.5,A1,12.5,NA\r\n1.5,A1,,3\n");
  // Quoted fields hold a comma and a doubled quote, and two of the numbers are quoted as well.
  put(out / "csv_import", "QUOTED.csv", std::string(1, '\x02') + "d,\"a,b\",\"q\"\"\"\n1,\"2\",\"3\"\n");

  put(out / "strat", "CORE.STR", strat);
  // A comma inside the quoted name, and blanks around the fields of the second line.
  put(out / "strat", "QUOTED.STR", "\"SAND, FINE\",0,50\r\n \"CLAY\" , 50 , 100 \r\n");
  put(out / "strat", "SPLIT.STR", "PEAT\r\n10\r\n20\r\n\x1a");
  // The file ends where the other strat seeds have their second number.
  put(out / "strat", "SHORT.STR", "PEAT,10\r\n");

  const char* positions[] = {"BH010000", "BH01 590", "BH01&H7F", "BH01&O17", "BH011E+2",
                             "BH01-12.", "BH011D3 ", "BH0112% ", "BH01 . 5", "BH01+.5E"};
  // The text is also the file name, so an entry must not contain a slash.
  for (const char* p : positions) put(out / "position_number", std::string(p) + ".TXT", p);

  // Besides plain sizes there are a missing comma, a missing or third number, and 1E39, which is
  // beyond the largest float of about 3.4E38. The quoted entries suit the text answer, which the
  // same fuzzer checks on every line.
  const char* answers[] = {"8,10", "8 10", " 8 , 1 0 ", "1E39,1",       "\"A,B\"",
                           "-1,5", "5,",   "8,10,12",   "  \"NAME\"  ", ".5D+1,2e-3"};
  int i = 0;
  // Names are numbered by place, so an entry put in the middle renames the seeds after it.
  for (const char* a : answers) put(out / "page_size", "ANSWER" + std::to_string(++i), a);

  // A closed plot written by hand: PLOTS comes first and PLOT 999 last, LINE is followed by its
  // two points on lines of their own, and the text of the last SYMBOL contains a comma.
  put(out / "plot_file", "COMMANDS.PLT",
      "PLOTS, 11 , 13 \r\nFACTOR, .5 \r\nNUMBER, 1 , 1 , .2 , 3.25 , 0 , 2 \r\nSYMBOL,-1 , 2 , 2 , .1 , 3 , 45 \r\n"
      "LINE, 2 , 1 , 4 , .1 \r\n 1 , 12 \r\n 1.45 , 7.25 \r\nPLOT, 2 , 2 ,-3 \r\nPLOT, 1 , 1 ,-2 \r\n"
      "SYMBOL, 0 , 4.5 , .25 , .25 , 90 ,A,B\r\nPLOT, 0 , 0 , 999 \r\n\x1a");
  return 0;
}
