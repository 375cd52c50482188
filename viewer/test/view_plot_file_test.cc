// One drawing given its choices and a font, as a caller drawing many files in
// one process uses it: the same bytes however many came before, and the
// messages the program would print.
#include <gtest/gtest.h>

#include <string>

#include "testkit/pdf_bytes.h"
#include "testkit/temp_dir.h"
#include "viewer/test/strip_plot_fixture.h"
#include "viewer/viewer_run.h"

namespace cmnview {
namespace {

// A PDF says when it was made; the rest of it must be the same.

TEST(ViewPlotFile, DrawsTheSameBytesEveryTimeInOneProcess) {
  testkit::TempDir dir;
  const auto plot = dir.write("P.PLT", test::strip_plot({}));
  const StrokeFont font;
  for (const OutputFormat format : {OutputFormat::kSvg, OutputFormat::kPdf, OutputFormat::kPng, OutputFormat::kHpgl}) {
    SCOPED_TRACE(std::string(format_name(format)));
    std::string first;
    for (int round = 0; round < 3; ++round) {
      ViewRequest request;
      request.plot_file = plot;
      request.plot_file_name = "P.PLT";
      request.output = dir.file("P.out");
      request.format = format;
      const ViewOutcome outcome = view_plot_file(request, font);
      ASSERT_EQ(outcome.status, 0);
      EXPECT_TRUE(outcome.messages.empty());
      const std::string bytes = testkit::without_creation_date(testkit::read_file(request.output));
      if (round == 0) first = bytes;
      EXPECT_EQ(bytes, first) << "round " << round;
    }
  }
}

TEST(ViewPlotFile, SaysWhatTheProgramSays) {
  testkit::TempDir dir;
  const StrokeFont font;
  ViewRequest request;
  request.plot_file = dir.file("NONE.PLT");
  request.plot_file_name = "NONE.PLT";
  request.output = dir.file("NONE.svg");
  const ViewOutcome outcome = view_plot_file(request, font);
  EXPECT_EQ(outcome.status, 1);
  ASSERT_EQ(outcome.messages.size(), 1u);
  EXPECT_EQ(outcome.messages[0].rfind("cmnview: cannot read ", 0), 0u) << outcome.messages[0];
  EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string>{});
}

}  // namespace
}  // namespace cmnview
