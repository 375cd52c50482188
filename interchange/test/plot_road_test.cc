// The road of one data set in one process against the three programs run by
// hand in a folder of their own: the same communications file, plot file and
// drawing, byte for byte; and a road that fails leaves nothing behind.
#include "interchange/plot_road.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "common/stop_signals.h"
#include "common/worker_pool.h"
#include "testkit/dataset_writer.h"
#include "testkit/pdf_bytes.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"
#include "viewer/plot_file.h"
#include "viewer/renderer.h"

namespace cmndata {
namespace {

namespace fs = std::filesystem;
using cmnview::OutputFormat;

// Whole contents, not paths. The order of the members matters, since by_hand and the gap test fill
// them by position.
struct Files {
  std::string communications, plot, drawing;
};

std::string name_of(OutputFormat format) { return std::string(cmnview::format_name(format)); }

// As a person does it: the data set and strat file copied in, the three
// programs run in the folder, the names typed as the road gives them. A
// data set whose name cmnmake does not take is copied to one it takes, and
// the communications file renamed after it (its bytes never hold its name).
Files by_hand(const fs::path& dir, const fs::path& data_set, const fs::path& strat, OutputFormat format,
              bool name_cmnmake_takes = true) {
  fs::create_directory(dir);
  const RoadNames names = road_names(data_set.string(), format);
  const std::string data_set_name = name_cmnmake_takes ? data_set.filename().string() : "TYPED.SET";
  const std::string communications_name = name_cmnmake_takes ? names.communications : "TYPED.CMN";
  // copy_file throws where the target exists, so each call needs a folder not used before.
  fs::copy_file(data_set, dir / data_set_name);
  std::string strat_answer;
  if (!strat.empty()) {
    fs::copy_file(strat, dir / strat.filename());
    strat_answer = strat.filename().string();
  }
  testkit::RunOptions in_dir;
  in_dir.cwd = dir;
  // Two empty lines, which take the default at whatever cmnmake still asks after its command line.
  in_dir.input = "\n\n";
  const auto made = testkit::run_program(CMNMAKE_PATH, {data_set_name + "," + communications_name}, in_dir);
  EXPECT_EQ(made.exit_code, 0) << made.out;
  // The renaming has to come before cmnplot runs: the plot file's title is the communications
  // file's name, so a plot made from TYPED.CMN would differ from the road's.
  if (!name_cmnmake_takes) fs::rename(dir / communications_name, dir / names.communications);
  // One answer a line: communications file, strat file (an empty line for none), plot file, page
  // size. The tests that compare with this leave the request's page size alone, so its default has
  // to give the same bytes as 10,12.
  in_dir.input = names.communications + "\n" + strat_answer + "\n" + names.plot + "\n10,12\n";
  const auto plotted = testkit::run_program(CMNPLOT_PATH, {}, in_dir);
  EXPECT_EQ(plotted.exit_code, 0) << plotted.out;
  // cmnview gets its names as arguments; without this it would be handed cmnplot's answers as its
  // input.
  in_dir.input.clear();
  const auto viewed =
      testkit::run_program(CMNVIEW_PATH, {"-f", name_of(format), "-o", names.drawing, names.plot}, in_dir);
  EXPECT_EQ(viewed.exit_code, 0) << viewed.err;
  return {testkit::read_file(dir / names.communications), testkit::read_file(dir / names.plot),
          testkit::read_file(dir / names.drawing)};
}

// A data set of `columns` columns whose rows lie at the positions given.
std::string generated_data_set(int columns, const std::vector<int>& positions) {
  std::vector<std::string> labels;
  for (int c = 0; c < columns; ++c) labels.push_back("COL" + std::to_string(c + 1));
  testkit::DataSetWriter writer;
  // The header states how many rows and columns follow, so it is written first and its counts must
  // agree with the loops below.
  writer.record(
      testkit::header_record(static_cast<std::int16_t>(positions.size()), static_cast<std::int16_t>(columns), labels));
  for (std::size_t r = 0; r < positions.size(); ++r) {
    char identifier[48];  // room for any numbers; the first 16 are used
    // Four characters, four digits, "ROW " and four digits make 16: position 10 in the third row
    // gives "GEN10010ROW 0003". A position above 9999 would push the row number past the 16 that
    // are kept.
    std::snprintf(identifier, sizeof identifier, "GEN1%04dROW %04zu", positions[r], r + 1);
    testkit::RowRecord row(std::string(identifier, 16), positions[r] * 10, static_cast<std::int32_t>(r));
    for (int c = 0; c < columns; ++c) {
      // Columns 1, 4, 7 and so on climb with the row and the others fall, starting over after
      // seven rows. In the third row (r = 2) column 1 gives 1.5 + 4.5 = 6 and column 2 gives 3 -
      // 1.5 = 1.5; by the seventh row column 2 is at -1.5, so values below zero occur too.
      const float value = static_cast<float>((c + 1) * 1.5 - static_cast<double>(r % 7) * (c % 3 == 0 ? -2.25 : 0.75));
      // Steps through the eight qualifiers along both rows and columns, so that neighbouring cells
      // differ: r = 1, c = 2 takes character 3, the N.
      row.value(value, " BLNGTH*"[(r + static_cast<std::size_t>(c)) % 8]);
    }
    writer.record(row.bytes());
  }
  writer.final_mark();
  return writer.str();
}

// Rows at the positions given; the qualifier of column c in row r is
// character r of qualifiers[c].
std::string qualified_set(const std::vector<int>& positions, const std::vector<std::string>& qualifiers) {
  std::vector<std::string> labels;
  for (std::size_t c = 0; c < qualifiers.size(); ++c) labels.push_back("Q" + std::to_string(c + 1));
  testkit::DataSetWriter writer;
  // Each string in qualifiers must be as long as positions, since the loop below reads one
  // character of it for each row.
  writer.record(testkit::header_record(static_cast<std::int16_t>(positions.size()),
                                       static_cast<std::int16_t>(qualifiers.size()), labels));
  for (std::size_t r = 0; r < positions.size(); ++r) {
    char identifier[48];
    std::snprintf(identifier, sizeof identifier, "GAP1%04dROW %04zu", positions[r], r + 1);
    // The position goes in through the identifier alone here; generated_data_set hands the row two
    // more numbers.
    testkit::RowRecord row(std::string(identifier, 16));
    for (std::size_t c = 0; c < qualifiers.size(); ++c) {
      // Ten times the column number plus the square of the row index: column 1 runs 10, 11, 14,
      // 19, so its rows all have values of their own.
      row.value(static_cast<float>((c + 1) * 10 + r * r), qualifiers[c][r]);
    }
    writer.record(row.bytes());
  }
  writer.final_mark();
  return writer.str();
}

class PlotRoadTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  // Makes the folder again whenever it is missing, so a test may remove it and call out() for an
  // empty one. GoogleTest builds a new fixture for each test, so nothing carries over from one
  // test to the next.
  fs::path out() {
    fs::path folder = dir.file("out");
    fs::create_directories(folder);
    return folder;
  }
};

TEST_F(PlotRoadTest, GivesWhatTheThreeProgramsGiveByHand) {
  const fs::path samples = SAMPLES_DIR;
  // 32 columns are the most that cmnplot's tables hold, and the uneven positions keep the rows
  // from lying at equal distances.
  const fs::path wide = dir.write("WIDE.SET", generated_data_set(32, {0, 5, 10, 20, 40, 80, 160, 170, 300}));
  const fs::path narrow = dir.write("core7.set", generated_data_set(1, {100, 101, 102}));
  // 9999 is the largest position that fits the four digits of the identifier.
  const fs::path deep = dir.write("DEEP.SET", generated_data_set(5, {9000, 9100, 9999}));
  const fs::path strat = dir.write("GEN.STR", "UPPER,0,50\r\nMIDDLE,50,170\r\nLOWER,170,300\r\n");
  struct Case {
    const char* name;
    fs::path data_set;
    fs::path strat;
    OutputFormat format;
  };
  const Case cases[] = {
      {"the sample to SVG", samples / "CORE.SET", samples / "CORE.STR", OutputFormat::kSvg},
      {"the sample to HP-GL", samples / "CORE.SET", samples / "CORE.STR", OutputFormat::kHpgl},
      {"the sample to PNG", samples / "CORE.SET", samples / "CORE.STR", OutputFormat::kPng},
      {"the sample to PDF", samples / "CORE.SET", samples / "CORE.STR", OutputFormat::kPdf},
      {"the sample without strata", samples / "CORE.SET", {}, OutputFormat::kSvg},
      {"32 columns with strata", wide, strat, OutputFormat::kSvg},
      {"32 columns to HP-GL", wide, strat, OutputFormat::kHpgl},
      {"one column, a lower-case name", narrow, {}, OutputFormat::kHpgl},
      {"the deepest positions", deep, {}, OutputFormat::kPdf},
  };
  // Numbers the folders, since both ways of working write files of the same names and the sample
  // comes up in several cases.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path hand_dir = dir.file("hand" + std::to_string(n));
    const fs::path road_dir = dir.file("road" + std::to_string(n));
    ++n;
    const Files hand = by_hand(hand_dir, c.data_set, c.strat, c.format);

    fs::create_directory(road_dir);
    RoadRequest request;
    request.data_set = c.data_set.string();
    request.strat_file = c.strat.string();
    request.format = c.format;
    request.output_folder = road_dir.string();
    // Without keep the communications and plot files would not be left to compare.
    request.keep = true;
    const RoadResult result = plot_road(request);
    // Ends the whole test, not just this case: the files read below exist only after a road that
    // succeeded.
    ASSERT_TRUE(result.ok()) << result.message;
    const RoadNames names = road_names(request.data_set, c.format);
    // The result has to list its files in the order of the steps: communications file, plot file,
    // drawing.
    const std::vector<std::string> written = {(road_dir / names.communications).string(),
                                              (road_dir / names.plot).string(), (road_dir / names.drawing).string()};
    EXPECT_EQ(result.written, written);
    // Compares everything in the folder, so a working file left beside the three outputs fails the
    // case as well.
    EXPECT_EQ(testkit::names_in(road_dir), (std::vector<std::string>{names.communications, names.plot, names.drawing}));
    EXPECT_EQ(testkit::read_file(written[0]), hand.communications);
    EXPECT_EQ(testkit::read_file(written[1]), hand.plot);
    // A PDF carries the time it was made, which can differ between the two runs; the rest must
    // still agree byte for byte.
    if (c.format == OutputFormat::kPdf) {
      EXPECT_EQ(testkit::without_creation_date(testkit::read_file(written[2])),
                testkit::without_creation_date(hand.drawing));
    } else {
      EXPECT_EQ(testkit::read_file(written[2]), hand.drawing);
    }
  }
}

TEST_F(PlotRoadTest, NamesItsFilesAfterTheDataSet) {
  // The folders in front of the name are dropped, and the drawing takes the format's own name as
  // its extension, in lower case.
  const RoadNames names = road_names("some/where/CORE.SET", OutputFormat::kHpgl);
  EXPECT_EQ(names.communications, "CORE.CMN");
  EXPECT_EQ(names.plot, "CORE.PLT");
  EXPECT_EQ(names.drawing, "CORE.hpgl");
}

TEST_F(PlotRoadTest, LeavesOnlyTheDrawingUnlessAskedToKeep) {
  RoadRequest request;
  request.data_set = std::string(SAMPLES_DIR) + "/CORE.SET";
  request.output_folder = out().string();
  const RoadResult result = plot_road(request);
  ASSERT_TRUE(result.ok()) << result.message;
  // The request sets neither keep nor format, so this also holds the defaults to one drawing, in
  // SVG.
  EXPECT_EQ(result.written, std::vector<std::string>{(out() / "CORE.svg").string()});
  EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{"CORE.svg"});
}

TEST_F(PlotRoadTest, AFailureSaysWhyAndLeavesNothing) {
  const std::string good = generated_data_set(3, {0, 10, 20, 30});
  // Cut inside the last row record: the rows before it are read, then the damage.
  const fs::path damaged = dir.write("DAMAGED.SET", good.substr(0, good.size() - 20));
  // One column more than cmnplot holds. cmnmake still converts it, so the road fails at its second
  // step, with a communications file already made.
  const fs::path over_wide = dir.write("WIDE.SET", generated_data_set(33, {0, 10, 20}));
  fs::create_directory(dir.file("FOLDER.SET"));
  const fs::path sample = fs::path(SAMPLES_DIR) / "CORE.SET";
  // The members with a default stand last, so that most rows of the table can leave them out.
  struct Case {
    const char* name;
    fs::path data_set;
    fs::path strat;
    float page_width;
    std::string message;
    float page_height = 12.0f;
    OutputFormat format = OutputFormat::kSvg;
  };
  // The word before the colon tells how far the road came: cmnmake, cmnplot or cmnview. A data set
  // is named without its folder, a strat file by its path as given. For the PNG, 300 inches and
  // the 3 added make 303, which is 30300 dots a side at 100 dpi.
  const Case cases[] = {
      {"a damaged data set", damaged, {}, 10.0f, "cmnmake: UNEXPECTED END-OF-FILE"},
      {"too many columns for the plotter",
       over_wide,
       {},
       10.0f,
       "cmnplot: Subscript out of range in WIDE.CMN, line 1, reading the header, 33 columns, the tables hold 32"},
      {"a missing data set",
       dir.file("NONE.SET"),
       {},
       10.0f,
       "cmnmake: ? Error: File not found error in file NONE.SET; Error Code 1032, Status  000A; PC = OPEN"},
      {"a folder for a data set",
       dir.file("FOLDER.SET"),
       {},
       10.0f,
       "cmnmake: ? Error: Protected file error in file FOLDER.SET; Error Code 1035, Status  000B; PC = OPEN"},
      {"a missing strat file", sample, dir.file("NONE.STR"), 10.0f,
       "cmnplot: File not found opening strat file " + dir.file("NONE.STR").string()},
      {"a page without width", sample, {}, 0.0f, "cmnplot: BOTH MUST BE POSITIVE"},
      // Named in cmndata's options, which have no --dpi.
      {"a page too large for a PNG",
       sample,
       {},
       300.0f,
       "cmnview: a page of 303 by 303 inches at 100 dpi is too large for a PNG; give a smaller --page (the page "
       "is 3 inches wider and taller than it), or another -f",
       300.0f,
       OutputFormat::kPng},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadRequest request;
    request.data_set = c.data_set.string();
    request.strat_file = c.strat.string();
    request.page_width = c.page_width;
    request.page_height = c.page_height;
    request.format = c.format;
    request.output_folder = out().string();
    // Asks for all three files, so that one finished before the failure would show if it were left
    // behind.
    request.keep = true;
    const RoadResult result = plot_road(request);
    // Looks at the outcome itself, because a road can also end as stopped, which is not a failure.
    EXPECT_EQ(result.outcome, RoadResult::Outcome::failed);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(result.written.empty());
    // All cases share this folder, so the check also makes sure that the next one starts with it
    // empty.
    EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{});
  }
}

// Several at once, one per thread, as the batch runs them: each drawing as
// the same road gives it alone.
TEST_F(PlotRoadTest, RoadsAtOnceGiveWhatEachGivesAlone) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i) {
    // Each set differs in columns and positions, so a drawing that ended up under another's name
    // would show: i = 0 has 1 column and rows at 0, 10, 40, 90, while i = 7 has 29 columns and
    // rows at 0, 17, 40, 111.
    const std::vector<int> positions = {0, 10 + i, 40, 90 + 3 * i};
    inputs.push_back(dir.write("SET" + std::to_string(i) + ".SET", generated_data_set(1 + 4 * i, positions)).string());
  }
  // One font serves all the roads, also those running at the same time, so plot_road must not
  // change it or keep anything of one drawing in it.
  const cmnview::StrokeFont font;
  const fs::path alone = dir.file("alone");
  fs::create_directory(alone);
  for (const std::string& input : inputs) {
    RoadRequest request;
    request.data_set = input;
    request.output_folder = alone.string();
    ASSERT_TRUE(plot_road(request, font).ok());
  }
  const std::string folder = out().string();
  cmn::PoolOptions options;
  // Fewer workers than the eight jobs, so that roads overlap and a thread can take a second road
  // after its first.
  options.workers = 4;
  const cmn::PoolResult result = cmn::run_pool(
      inputs.size(),
      [&](std::size_t i, unsigned) {
        // Each job builds its own request; what it shares with the others (inputs, folder, font)
        // is only read.
        RoadRequest request;
        request.data_set = inputs[i];
        request.output_folder = folder;
        const RoadResult road = plot_road(request, font);
        // plot_road reports a failure in its result, which the pool does not see; the exception
        // carries it there, so the job is not counted as succeeded.
        if (!road.ok()) throw cmn::Failure(road.message);
        return cmn::JobOutput{};
      },
      options);
  EXPECT_EQ(result.succeeded, inputs.size());
  EXPECT_EQ(result.workers, 4u);
  EXPECT_EQ(testkit::names_in(out()), testkit::names_in(alone));
  for (const std::string& name : testkit::names_in(alone)) {
    SCOPED_TRACE(name);
    EXPECT_EQ(testkit::read_file(out() / name), testkit::read_file(alone / name));
  }
}

TEST_F(PlotRoadTest, AStopRequestLeavesNothing) {
  // Must come before the raise: without a handler SIGTERM ends the test program. raise returns
  // once the handler has run, so the request can be checked on the next line.
  cmn::install_stop_handlers();
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(cmn::stop_requested());
  RoadRequest request;
  request.data_set = std::string(SAMPLES_DIR) + "/CORE.SET";
  request.output_folder = out().string();
  request.keep = true;
  const RoadResult result = plot_road(request);
  // The request holds for the whole process, so it is cleared before the checks; otherwise roads
  // in later tests would stop too.
  cmn::clear_stop_request();
  EXPECT_EQ(result.outcome, RoadResult::Outcome::stopped);
  EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{});
}

// What a pen draws, stroke by stroke.
class Strokes : public cmnview::DrawingSurface {
 public:
  void begin_page(double, double) override {}
  void move_to(cmnview::Point p) override { at_ = p; }
  // A stroke runs from where the pen stands, and its end is where the next one starts; move_to
  // changes the place without adding a stroke.
  void line_to(cmnview::Point p) override {
    segments_.emplace_back(at_, p);
    at_ = p;
  }
  void end_page() override {}
  // The direction does not count, but the ends must be exactly equal, with no tolerance. One
  // stroke has to join the two points: strokes from a to b and from b to c do not make one from a
  // to c.
  bool drawn(cmnview::Point a, cmnview::Point b) const {
    for (const auto& [from, to] : segments_) {
      if ((from == a && to == b) || (from == b && to == a)) return true;
    }
    return false;
  }

 private:
  cmnview::Point at_;
  std::vector<std::pair<cmnview::Point, cmnview::Point>> segments_;
};

// Keeps the order of the file, which the gap test relies on to tell the first column's curve from
// the second's.
std::vector<cmnview::LineCommand> lines_of(const cmnview::PlotFile& plot) {
  std::vector<cmnview::LineCommand> lines;
  for (const cmnview::NumberedCommand& c : plot.commands) {
    if (const auto* line = std::get_if<cmnview::LineCommand>(&c.command)) lines.push_back(*line);
  }
  return lines;
}

std::vector<cmnview::Command> all_but_lines(const cmnview::PlotFile& plot) {
  std::vector<cmnview::Command> others;
  for (const cmnview::NumberedCommand& c : plot.commands) {
    // Takes the command without what a NumberedCommand holds around it. Lifting the pen puts more
    // line commands into the file, so commands after them can stand elsewhere and still be equal.
    if (!std::holds_alternative<cmnview::LineCommand>(c.command)) others.push_back(c.command);
  }
  return others;
}

TEST_F(PlotRoadTest, GapsLiftThePenAcrossTheCellsOfTheQualifierAlone) {
  // Column 1 misses rows 3 and 5; column 2 has every other qualifier, and H nowhere.
  const std::string q1 = "BBNBNBB";
  const fs::path set = dir.write("GAPS.SET", qualified_set({0, 10, 20, 30, 40, 50, 60}, {q1, "BLGT*BL"}));
  const Files hand = by_hand(dir.file("hand"), set, {}, OutputFormat::kSvg);
  const RoadNames names = road_names(set.string(), OutputFormat::kSvg);
  // Runs the road with one gap qualifier in a folder of its own and returns the bytes. It uses
  // EXPECT and not ASSERT, because ASSERT cannot stand in a function that returns a value.
  const auto road = [&](char gap, const std::string& folder) {
    fs::create_directory(dir.file(folder));
    RoadRequest request;
    request.data_set = set.string();
    request.output_folder = dir.file(folder).string();
    request.keep = true;
    request.gap_qualifier = gap;
    const RoadResult result = plot_road(request);
    EXPECT_TRUE(result.ok()) << result.message;
    return Files{testkit::read_file(dir.file(folder) / names.communications),
                 testkit::read_file(dir.file(folder) / names.plot),
                 testkit::read_file(dir.file(folder) / names.drawing)};
  };
  // No cell of the qualifier: the programs' bytes.
  const Files none = road('H', "none");
  EXPECT_EQ(none.communications, hand.communications);
  EXPECT_EQ(none.plot, hand.plot);
  EXPECT_EQ(none.drawing, hand.drawing);

  const Files gapped = road('N', "gapped");
  // The gaps belong to the plotting alone: the conversion keeps every row, also those with the
  // qualifier.
  EXPECT_EQ(gapped.communications, hand.communications);
  const cmnview::PlotFile whole = cmnview::parse_plot_file(hand.plot, "whole");
  const cmnview::PlotFile broken = cmnview::parse_plot_file(gapped.plot, "broken");
  // Frame, title, labels, ranges and ticks as they were.
  EXPECT_EQ(all_but_lines(broken), all_but_lines(whole));
  const std::vector<cmnview::LineCommand> curves = lines_of(whole);
  // One curve for each column. The indexing below depends on it, as it does on the check that
  // column 1 has one point for each character of q1.
  ASSERT_EQ(curves.size(), 2u);
  const std::vector<cmnview::Point>& p = curves[0].points;
  ASSERT_EQ(p.size(), q1.size());
  // Option 0 joins the points, and -1 sets a marker without a line. The 0.1 is the marker's size,
  // the side of the square looked for further down.
  const auto line = [](int option, std::vector<cmnview::Point> points) {
    return cmnview::LineCommand{option, 0, 0.1, std::move(points)};
  };
  // Rows 1-2 and 6-7 as lines, row 4 as its marker alone; column 2 whole.
  const std::vector<cmnview::LineCommand> expected = {line(0, {p[0], p[1]}), line(-1, {p[3]}), line(0, {p[5], p[6]}),
                                                      curves[1]};
  EXPECT_EQ(lines_of(broken), expected);

  // The pen: a stroke between two rows only where neither is a gap, none
  // across a gap, and a square around the row that stands alone.
  Strokes strokes;
  // Runs the plot through the renderer, since equal commands alone do not show where the pen goes.
  cmnview::render_plot(broken, cmnview::StrokeFont(), strokes);
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = i + 1; j < p.size(); ++j) {
      SCOPED_TRACE("rows " + std::to_string(i + 1) + " and " + std::to_string(j + 1));
      // Goes through all 21 pairs of the seven rows. Of the neighbours, 1-2 and 6-7 are joined;
      // 2-3, 3-4, 4-5 and 5-6 each touch an N. Rows 2 and 4 are no neighbours, so a pen drawn
      // straight over the gap at row 3 fails here.
      EXPECT_EQ(strokes.drawn(p[i], p[j]), j == i + 1 && q1[i] != 'N' && q1[j] != 'N');
    }
  }
  // Half of the marker size 0.1, measured from the middle of the square to its sides.
  const double h = 0.05;
  const cmnview::Point c = p[3];
  const cmnview::Point corners[] = {{c.x - h, c.y - h}, {c.x + h, c.y - h}, {c.x + h, c.y + h}, {c.x - h, c.y + h}};
  // The corners are listed going round, so each one and the next make a side; the remainder takes
  // corner 3 back to corner 0 and closes the square.
  for (std::size_t k = 0; k < 4; ++k) EXPECT_TRUE(strokes.drawn(corners[k], corners[(k + 1) % 4])) << k;
  // Column 2 has other qualifiers but no N, so its curve must stay whole, with a stroke between
  // each two rows that follow one another.
  for (std::size_t r = 0; r + 1 < curves[1].points.size(); ++r) {
    EXPECT_TRUE(strokes.drawn(curves[1].points[r], curves[1].points[r + 1])) << r;
  }
}

TEST_F(PlotRoadTest, WarnsOfWhatTheDrawingCannotShowAsTheDataMeanIt) {
  std::vector<int> deep_rows;
  // Counts from 0 to 200 inclusive, which makes 201 rows, one more than cmnplot draws.
  for (int r = 0; r <= 200; ++r) deep_rows.push_back(r);
  // LOWER starts inside rows that run from 0 to 160 and ends beyond them, so reaching out at one
  // end is enough for a warning. In the next file it ends at 160 exactly, which still counts as
  // inside.
  const fs::path strat = dir.write("S.STR", "UPPER,0,50\r\nLOWER,150,300\r\n");
  const fs::path within = dir.write("IN.STR", "UPPER,0,50\r\nLOWER,50,160\r\n");
  // Against rows from 60 to 100 all five lie outside. The message names the first three and counts
  // the rest, "and 2 more".
  const fs::path many = dir.write("MANY.STR", "A,-10,0\r\nB,0,50\r\nC,150,170\r\nD,170,180\r\nE,200,210\r\n");
  const std::string turn =
      "the positions turn back at row 4 (15 after 20): cmnplot draws the rows in the order "
      "they come, so the curves run back and forth; cmndata import --sort orders the rows "
      "by position";
  // A warning and a failure are separate things: ok turns false only where cmnplot cannot take the
  // data at all, and the warning is expected there as well.
  struct Case {
    const char* name;
    int columns;
    std::vector<int> positions;
    fs::path strat;
    std::vector<std::string> warnings;  // after "FILE: warning: "
    bool ok = true;
  };
  const std::vector<int> rising = {0, 40, 80, 120, 160};
  // Equal positions in a row are no turn, and they do not make the direction forgotten: in 50, 40,
  // 40, 45 the rows are still falling when 45 comes. Only the first turn is reported: 0, 10, 20,
  // 15, 30 turns at row 4 and again at row 5, but gives one warning.
  const Case cases[] = {
      {"rising", 2, {0, 10, 10, 20}, {}, {}},
      {"falling", 2, {50, 40, 30, 30}, {}, {}},
      {"turning back", 2, {0, 10, 20, 15, 30}, {}, {turn}},
      {"turning back after a level stretch",
       1,
       {50, 40, 40, 45},
       {},
       {"the positions turn back at row 4 (45 after 40): cmnplot draws the rows in the order they come, so the "
        "curves run back and forth; cmndata import --sort orders the rows by position"}},
      {"more columns than cmnplot draws",
       33,
       {0, 10},
       {},
       {"33 columns: cmnplot draws at most 32; choose them with cmndata export --columns and import --columns"},
       false},
      {"more rows than cmnplot draws", 1, deep_rows, {}, {"201 rows: cmnplot draws at most 200"}, false},
      {"strata within the rows", 1, rising, within, {}},
      {"a stratum beyond the rows",
       1,
       rising,
       strat,
       {"the stratum 'LOWER' (150 to 300) of " + strat.string() +
        " lies outside the rows' positions, 0 to 160: cmnplot draws it beyond the frame, over the column labels "
        "or the ranges"}},
      {"a stratum beyond the rows of falling positions",
       1,
       {160, 120, 80, 40, 0},
       strat,
       {"the stratum 'LOWER' (150 to 300) of " + strat.string() +
        " lies outside the rows' positions, 0 to 160: cmnplot draws it beyond the frame, over the column labels "
        "or the ranges"}},
      {"more strata beyond the rows than are named",
       1,
       {60, 80, 100},
       many,
       {"the strata 'A' (-10 to 0), 'B' (0 to 50), 'C' (150 to 170) and 2 more of " + many.string() +
        " lie outside the rows' positions, 60 to 100: cmnplot draws them beyond the frame, over the column labels "
        "or the ranges"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new name for each case, as the drawings all go into one folder that is not emptied in
    // between.
    const fs::path set = dir.write("W" + std::to_string(n++) + ".SET", generated_data_set(c.columns, c.positions));
    RoadRequest request;
    request.data_set = set.string();
    request.strat_file = c.strat.string();
    request.output_folder = out().string();
    const RoadResult result = plot_road(request);
    EXPECT_EQ(result.ok(), c.ok) << result.message;
    std::vector<std::string> expected;
    for (const std::string& w : c.warnings) expected.push_back(set.string() + ": warning: " + w);
    // The whole list is compared, so a warning too many fails as well, and a case without warnings
    // must give an empty list.
    EXPECT_EQ(result.warnings, expected);
  }
}

// Names of the system: a blank or a plus sign, which cmnmake's dialogue
// refuses, a backslash, which both dialogues take for a slash, a tab; and
// names up to the longest the folder takes.
TEST_F(PlotRoadTest, TakesAnyNameTheSystemAllows) {
  const fs::path sample = fs::path(SAMPLES_DIR) / "CORE.SET";
  const fs::path strat = fs::path(SAMPLES_DIR) / "CORE.STR";
  for (const std::string name : {"lake core 1.SET", "a+b.SET"}) {
    SCOPED_TRACE(name);
    fs::create_directory(dir.file("in"));
    const fs::path set = dir.file("in") / name;
    fs::copy_file(sample, set, fs::copy_options::overwrite_existing);
    // The last argument has the programs run on TYPED.SET, since cmnmake's dialogue refuses a
    // blank and a plus sign. The road must give the same bytes straight from the name as it is.
    const Files hand = by_hand(dir.file("hand " + name), set, strat, OutputFormat::kSvg, false);
    const fs::path folder = dir.file("road " + name);
    fs::create_directory(folder);
    RoadRequest request;
    request.data_set = set.string();
    request.strat_file = strat.string();
    request.output_folder = folder.string();
    request.keep = true;
    const RoadResult result = plot_road(request);
    ASSERT_TRUE(result.ok()) << result.message;
    const RoadNames names = road_names(set.string(), OutputFormat::kSvg);
    EXPECT_EQ(testkit::read_file(folder / names.communications), hand.communications);
    EXPECT_EQ(testkit::read_file(folder / names.plot), hand.plot);
    EXPECT_EQ(testkit::read_file(folder / names.drawing), hand.drawing);
  }
  // The first name holds a single backslash and the second a real tab. There is no run by hand to
  // compare with here, so the test looks at the names of the outputs and the title in the plot
  // file.
  for (const std::string name : {"back\\slash.SET", "tab\there.SET"}) {
    SCOPED_TRACE(name);
    const fs::path set = dir.file(name);
    fs::copy_file(sample, set);
    RoadRequest request;
    request.data_set = set.string();
    request.output_folder = out().string();
    request.keep = true;
    const RoadResult result = plot_road(request);
    ASSERT_TRUE(result.ok()) << result.message;
    const RoadNames names = road_names(set.string(), OutputFormat::kSvg);
    EXPECT_EQ(testkit::names_in(out()), (std::vector<std::string>{names.communications, names.plot, names.drawing}));
    // The title is the communications file's name, byte for byte.
    EXPECT_NE(testkit::read_file(out() / names.plot).find(" 0 ," + names.communications + "\r\n"), std::string::npos);
    // Empties the folder for the next name; out() makes it again.
    fs::remove_all(out());
  }
  // Kept by the first loop, from the same sample. A communications file does not hold its own
  // name, so these bytes also serve for the long names below.
  const std::string cmn = testkit::read_file(dir.file("road a+b.SET") / "a+b.CMN");
  struct Long {
    std::string name;
    OutputFormat format;
    std::string refusal;  // empty: drawn
  };
  const std::string a251(251, 'A');
  // 251 letters and a four-character extension make 255, which just fits; .hpgl has five and makes
  // 256. The last data set has no extension, so its 255 letters and .CMN make 259, and that first
  // output is the one refused.
  const Long longs[] = {
      {a251 + ".SET", OutputFormat::kSvg, ""},
      {a251 + ".SET", OutputFormat::kHpgl, a251 + ".hpgl: a name of 256 bytes, longer than the 255 the folder takes"},
      {std::string(255, 'A'), OutputFormat::kSvg,
       std::string(255, 'A') + ".CMN: a name of 259 bytes, longer than the 255 the folder takes"},
  };
  for (const Long& l : longs) {
    SCOPED_TRACE(l.name.size());
    const fs::path set = dir.file(l.name);
    // The first two cases use the same data set, and copying it a second time would throw.
    if (!fs::exists(set)) fs::copy_file(sample, set);
    RoadRequest request;
    request.data_set = set.string();
    request.output_folder = out().string();
    request.format = l.format;
    request.keep = true;
    const RoadResult result = plot_road(request);
    const RoadNames names = road_names(set.string(), l.format);
    if (l.refusal.empty()) {
      ASSERT_TRUE(result.ok()) << result.message;
      EXPECT_EQ(testkit::names_in(out()), (std::vector<std::string>{names.communications, names.plot, names.drawing}));
      EXPECT_EQ(testkit::read_file(out() / names.communications), cmn);
    } else {
      EXPECT_EQ(result.outcome, RoadResult::Outcome::failed);
      // The refusal begins with the file's name, so joining it to the folder gives the full path
      // with the rest of the message behind it.
      EXPECT_EQ(result.message, (out() / l.refusal).string());
      // In the .hpgl case the communications and plot files would have fitted, yet they must not
      // be left either.
      EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{});
    }
    fs::remove_all(out());
  }
}

// A folder where an output goes: refused before any output is put in place.
TEST_F(PlotRoadTest, AFolderInAnOutputsPlaceLeavesTheOthersOut) {
  // Takes the place of the second output, so a road that put its files in place one by one would
  // already have left CORE.CMN.
  fs::create_directory(out() / "CORE.PLT");
  RoadRequest request;
  request.data_set = std::string(SAMPLES_DIR) + "/CORE.SET";
  request.output_folder = out().string();
  request.keep = true;
  const RoadResult result = plot_road(request);
  EXPECT_EQ(result.outcome, RoadResult::Outcome::failed);
  EXPECT_EQ(result.message,
            "cannot put " + (out() / "CORE.PLT").string() + " in place: a folder of that name is there");
  EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{"CORE.PLT"});
}

// A stop after any step, the last one the drawing made in the working
// folder and nothing yet in place: nothing is put in place.
TEST_F(PlotRoadTest, AStopAfterAnyStepLeavesNothing) {
  cmn::install_stop_handlers();
  for (const RoadRequest::Step step :
       {RoadRequest::Step::converted, RoadRequest::Step::plotted, RoadRequest::Step::drawn}) {
    // The cast is needed because the step has no text form of its own to print; the trace shows
    // its number.
    SCOPED_TRACE(static_cast<int>(step));
    RoadRequest request;
    request.data_set = std::string(SAMPLES_DIR) + "/CORE.SET";
    request.output_folder = out().string();
    request.keep = true;
    std::vector<RoadRequest::Step> steps;
    // Called during plot_road, so the signal arrives at a known point. An ASSERT that fails in
    // here leaves the lambda but not the test.
    request.on_step = [&](RoadRequest::Step now) {
      steps.push_back(now);
      if (now == step) {
        ASSERT_EQ(::raise(SIGTERM), 0);
      }
    };
    const RoadResult result = plot_road(request);
    const bool stop_seen = cmn::stop_requested();
    // Cleared in each round, after the flag has been read; otherwise the next road would stop
    // before it reached its own step.
    cmn::clear_stop_request();
    EXPECT_TRUE(stop_seen);
    // No further step may be reported after the signal: stopped at plotted, the list ends there
    // and drawn does not follow.
    EXPECT_EQ(steps.back(), step);
    EXPECT_EQ(result.outcome, RoadResult::Outcome::stopped);
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace cmndata
