#include "viewer/file_access.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "common/stop_signals.h"
#include "testkit/temp_dir.h"
#include "viewer/run_stopped.h"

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

// A new drawing gets the mode of any new file under the umask; one that
// replaces a file keeps that file's mode; and the umask is left as it was.
TEST(FileAccessTest, ANewDrawingTakesTheUmaskAndAReplacedOneItsOldMode) {
  testkit::TempDir dir;
  const mode_t before = ::umask(027);
  struct Case {
    const char* name;
    bool old_file;
    mode_t old_mode;
    mode_t mode;
  };
  const Case cases[] = {
      {"a new file", false, 0, 0640},
      {"a file of its own mode", true, 0604, 0604},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = dir.file(std::string(c.name) + ".svg");
    if (c.old_file) {
      dir.write(target.filename().string(), "old");
      ASSERT_EQ(::chmod(target.c_str(), c.old_mode), 0);
    }
    replace_file(target, "new");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.mode);
    EXPECT_EQ(testkit::read_file(target), "new");
  }
  EXPECT_EQ(::umask(before), 027u);
  EXPECT_EQ(testkit::names_in(dir.path()), (std::vector<std::string>{"a file of its own mode.svg", "a new file.svg"}));
}

}  // namespace
}  // namespace cmnview
