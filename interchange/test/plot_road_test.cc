// The road of one data set in one process against the three programs run by
// hand in a folder of their own: the same communications file, plot file and
// drawing, byte for byte; and a road that fails leaves nothing behind.
#include "interchange/plot_road.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/failure.h"
#include "common/stop_signals.h"
#include "common/worker_pool.h"
#include "testkit/pdf_bytes.h"
#include "testkit/dataset_writer.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace cmndata {
namespace {

namespace fs = std::filesystem;
using cmnview::OutputFormat;

struct Files {
  std::string communications, plot, drawing;
};

std::string name_of(OutputFormat format) { return std::string(cmnview::format_name(format)); }

// As a person does it: the data set and strat file copied in, the three
// programs run in the folder, the names typed as the road gives them.
Files by_hand(const fs::path& dir, const fs::path& data_set, const fs::path& strat, OutputFormat format) {
  fs::create_directory(dir);
  const RoadNames names = road_names(data_set.string(), format);
  fs::copy_file(data_set, dir / data_set.filename());
  std::string strat_answer;
  if (!strat.empty()) {
    fs::copy_file(strat, dir / strat.filename());
    strat_answer = strat.filename().string();
  }
  testkit::RunOptions in_dir;
  in_dir.cwd = dir;
  in_dir.input = "\n\n";
  const auto made = testkit::run_program(CMNMAKE_PATH, {data_set.filename().string() + "," + names.communications},
                                         in_dir);
  EXPECT_EQ(made.exit_code, 0) << made.out;
  in_dir.input = names.communications + "\n" + strat_answer + "\n" + names.plot + "\n10,12\n";
  const auto plotted = testkit::run_program(CMNPLOT_PATH, {}, in_dir);
  EXPECT_EQ(plotted.exit_code, 0) << plotted.out;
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
  writer.record(testkit::header_record(static_cast<std::int16_t>(positions.size()),
                                       static_cast<std::int16_t>(columns), labels));
  for (std::size_t r = 0; r < positions.size(); ++r) {
    char identifier[48];  // room for any numbers; the first 16 are used
    std::snprintf(identifier, sizeof identifier, "GEN1%04dROW %04zu", positions[r], r + 1);
    testkit::RowRecord row(std::string(identifier, 16), positions[r] * 10, static_cast<std::int32_t>(r));
    for (int c = 0; c < columns; ++c) {
      const float value = static_cast<float>((c + 1) * 1.5 - static_cast<double>(r % 7) * (c % 3 == 0 ? -2.25 : 0.75));
      row.value(value, " BLNGTH*"[(r + static_cast<std::size_t>(c)) % 8]);
    }
    writer.record(row.bytes());
  }
  writer.final_mark();
  return writer.str();
}

class PlotRoadTest : public ::testing::Test {
 protected:
  testkit::TempDir dir;
  fs::path out() {
    const fs::path folder = dir.file("out");
    fs::create_directories(folder);
    return folder;
  }
};

TEST_F(PlotRoadTest, GivesWhatTheThreeProgramsGiveByHand) {
  const fs::path samples = SAMPLES_DIR;
  const fs::path wide = dir.write("WIDE.SET", generated_data_set(32, {0, 5, 10, 20, 40, 80, 160, 170, 300}));
  const fs::path narrow = dir.write("core7.set", generated_data_set(1, {100, 101, 102}));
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
    request.keep = true;
    const RoadResult result = plot_road(request);
    ASSERT_TRUE(result.ok()) << result.message;
    const RoadNames names = road_names(request.data_set, c.format);
    const std::vector<std::string> written = {(road_dir / names.communications).string(),
                                              (road_dir / names.plot).string(), (road_dir / names.drawing).string()};
    EXPECT_EQ(result.written, written);
    EXPECT_EQ(testkit::names_in(road_dir),
              (std::vector<std::string>{names.communications, names.plot, names.drawing}));
    EXPECT_EQ(testkit::read_file(written[0]), hand.communications);
    EXPECT_EQ(testkit::read_file(written[1]), hand.plot);
    if (c.format == OutputFormat::kPdf) {
      EXPECT_EQ(testkit::without_creation_date(testkit::read_file(written[2])), testkit::without_creation_date(hand.drawing));
    } else {
      EXPECT_EQ(testkit::read_file(written[2]), hand.drawing);
    }
  }
}

TEST_F(PlotRoadTest, NamesItsFilesAfterTheDataSet) {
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
  EXPECT_EQ(result.written, std::vector<std::string>{(out() / "CORE.svg").string()});
  EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{"CORE.svg"});
}

TEST_F(PlotRoadTest, AFailureSaysWhyAndLeavesNothing) {
  const std::string good = generated_data_set(3, {0, 10, 20, 30});
  // Cut inside the last row record: the rows before it are read, then the damage.
  const fs::path damaged = dir.write("DAMAGED.SET", good.substr(0, good.size() - 20));
  const fs::path over_wide = dir.write("WIDE.SET", generated_data_set(33, {0, 10, 20}));
  fs::create_directory(dir.file("FOLDER.SET"));
  const fs::path sample = fs::path(SAMPLES_DIR) / "CORE.SET";
  struct Case {
    const char* name;
    fs::path data_set;
    fs::path strat;
    float page_width;
    std::string message;
  };
  const Case cases[] = {
      {"a damaged data set", damaged, {}, 10.0f, "cmnmake: UNEXPECTED END-OF-FILE"},
      {"too many columns for the plotter", over_wide, {}, 10.0f,
       "cmnplot: Subscript out of range in WIDE.CMN, line 1, reading the header, 33 columns, the tables hold 32"},
      {"a missing data set", dir.file("NONE.SET"), {}, 10.0f,
       "cmnmake: ? Error: File not found error in file NONE.SET; Error Code 1032, Status  000A; PC = OPEN"},
      {"a folder for a data set", dir.file("FOLDER.SET"), {}, 10.0f,
       "cmnmake: ? Error: Protected file error in file FOLDER.SET; Error Code 1035, Status  000B; PC = OPEN"},
      {"a missing strat file", sample, dir.file("NONE.STR"), 10.0f,
       "cmnplot: File not found opening strat file " + dir.file("NONE.STR").string()},
      {"a page without width", sample, {}, 0.0f, "cmnplot: BOTH MUST BE POSITIVE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RoadRequest request;
    request.data_set = c.data_set.string();
    request.strat_file = c.strat.string();
    request.page_width = c.page_width;
    request.output_folder = out().string();
    request.keep = true;
    const RoadResult result = plot_road(request);
    EXPECT_EQ(result.outcome, RoadResult::Outcome::failed);
    EXPECT_EQ(result.message, c.message);
    EXPECT_TRUE(result.written.empty());
    EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{});
  }
}

// Several at once, one per thread, as the batch runs them: each drawing as
// the same road gives it alone.
TEST_F(PlotRoadTest, RoadsAtOnceGiveWhatEachGivesAlone) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 8; ++i) {
    const std::vector<int> positions = {0, 10 + i, 40, 90 + 3 * i};
    inputs.push_back(dir.write("SET" + std::to_string(i) + ".SET", generated_data_set(1 + 4 * i, positions)).string());
  }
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
  options.workers = 4;
  const cmn::PoolResult result = cmn::run_pool(
      inputs.size(),
      [&](std::size_t i, unsigned) {
        RoadRequest request;
        request.data_set = inputs[i];
        request.output_folder = folder;
        const RoadResult road = plot_road(request, font);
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
  cmn::install_stop_handlers();
  ASSERT_EQ(::raise(SIGTERM), 0);
  ASSERT_TRUE(cmn::stop_requested());
  RoadRequest request;
  request.data_set = std::string(SAMPLES_DIR) + "/CORE.SET";
  request.output_folder = out().string();
  request.keep = true;
  const RoadResult result = plot_road(request);
  cmn::clear_stop_request();
  EXPECT_EQ(result.outcome, RoadResult::Outcome::stopped);
  EXPECT_EQ(testkit::names_in(out()), std::vector<std::string>{});
}

}  // namespace
}  // namespace cmndata
