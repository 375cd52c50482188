#include "file_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/stop_signals.h"
#include "run_stopped.h"
#include "testkit/temp_dir.h"

namespace cmnview {
namespace {

namespace fs = std::filesystem;

// A stop requested while the drawing is written, up to the moment the new
// file would take the old one's place: the old file stays as it was, a new
// name stays free, and nothing is left beside them.
TEST(FileAccessTest, AStopBeforeTheNewFileIsInPlaceKeepsTheOld) {
  cmn::install_stop_handlers();
  struct Case {
    const char* name;
    bool old_file;
    int signal;
  };
  const std::vector<Case> cases = {
      {"an old drawing, Ctrl-C", true, SIGINT},
      {"an old drawing, SIGTERM", true, SIGTERM},
      {"no drawing yet, SIGHUP", false, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    if (c.old_file) dir.write("t.svg", "an older drawing");
    std::raise(c.signal);
    EXPECT_THROW(replace_file(dir.file("t.svg"), "<svg/>"), RunStopped);
    EXPECT_EQ(cmn::stop_signal(), c.signal);
    cmn::clear_stop_request();
    if (c.old_file) {
      EXPECT_EQ(testkit::read_file(dir.file("t.svg")), "an older drawing");
      EXPECT_EQ(testkit::names_in(dir.path()), std::vector<std::string>{"t.svg"});
    } else {
      EXPECT_TRUE(testkit::names_in(dir.path()).empty());
    }
    replace_file(dir.file("t.svg"), "<svg/>");
    EXPECT_EQ(testkit::read_file(dir.file("t.svg")), "<svg/>");
  }
}

}  // namespace
}  // namespace cmnview
