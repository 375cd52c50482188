/*
 * Calls prepare_output_folder on a table of folder names and compares what it says and what it
 * leaves on the disk. Each case gets a fresh temporary folder holding a file, an empty folder and
 * a folder without write permission. A refusal arrives as cmn::Failure, whose text must match
 * exactly; an accepted folder must exist and be empty. The last two tests cover a folder directly
 * under the root and the output paths that output_path_in builds.
 */
#include "interchange/output_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/failure.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct FolderCase {
  const char* name;
  std::string folder;    // "{t}" stands for the test's temporary folder
  std::string expected;  // the message, "{t}" likewise; empty: accepted
  bool made = false;     // accepted by making the folder
};
void PrintTo(const FolderCase& c, std::ostream* os) { *os << c.name; }

std::string with_temp(std::string text, const std::string& temp) {
  // The search starts again at the front after each replacement, so a message naming two paths
  // gets both filled in: with /tmp/x, "{t}/no/new" and the later "{t}/no" both change. The loop
  // ends as long as temp holds no "{t}" itself.
  for (std::size_t at; (at = text.find("{t}")) != std::string::npos;) text.replace(at, 3, temp);
  return text;
}

class OutputFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(OutputFolder, IsMadeUsableOrRefusedWithAMessageNamingIt) {
  const FolderCase& c = GetParam();
  const testkit::TempDir dir;
  const std::string t = dir.path().string();
  dir.write("file", "not a folder");
  fs::create_directory(dir.file("existing"));
  fs::create_directory(dir.file("locked"));
  ::chmod(dir.file("locked").c_str(), 0555);
  // Root passes over the permission bits, so the locked folder would be accepted. The mode goes
  // back first, because GTEST_SKIP returns from the test at once.
  if (c.folder.find("locked") != std::string::npos && ::geteuid() == 0) {
    ::chmod(dir.file("locked").c_str(), 0755);
    GTEST_SKIP() << "permissions refuse nothing to root; the /sys case covers a folder that takes no file";
  }
  const std::string folder = with_temp(c.folder, t);
  // Taken before the call, since afterwards a folder just made looks like one that was there.
  const auto before = fs::exists(folder);

  std::string message;
  try {
    cmndata::prepare_output_folder(folder);
  } catch (const cmn::Failure& e) {
    message = e.what();
  }
  ::chmod(dir.file("locked").c_str(), 0755);

  EXPECT_EQ(message, with_temp(c.expected, t));
  if (c.expected.empty()) {
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(before, !c.made);
    // The check leaves nothing behind.
    EXPECT_TRUE(fs::is_empty(folder));
  } else if (!before) {
    EXPECT_FALSE(fs::exists(folder));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFolder,
    ::testing::Values(
        FolderCase{"existing", "{t}/existing", ""}, FolderCase{"existing_with_a_slash", "{t}/existing/", ""},
        FolderCase{"missing_last_folder_is_made", "{t}/new", "", true},
        FolderCase{"missing_parent", "{t}/no/new",
                   "{t}/no/new: cannot be made: its parent folder {t}/no does not exist"},
        FolderCase{"parent_is_a_file", "{t}/file/new", "{t}/file/new: cannot be made: {t}/file is not a folder"},
        FolderCase{"deeper_under_a_file", "{t}/file/a/b", "{t}/file/a/b: cannot be made: {t}/file/a is not a folder"},
        FolderCase{"is_a_file", "{t}/file", "{t}/file: exists and is not a folder"},
        FolderCase{"takes_no_file", "{t}/locked", "{t}/locked: cannot write in this folder: Permission denied"},
        // A folder whose mode lets root in, where no file can be made all the same.
        FolderCase{"takes_no_file_even_for_root", "/sys", "/sys: cannot write in this folder: Permission denied"},
        FolderCase{"empty_name", "", "the output folder's name is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// Directly under the root, the parent is "/" itself, not an empty name.
TEST(OutputFolderUnderTheRoot, IsMade) {
  const std::string folder = "/cmndata-output-folder-test-" + std::to_string(::getpid());
  if (::access("/", W_OK) != 0) GTEST_SKIP() << "the root folder takes no folder from this user";
  std::string message;
  try {
    cmndata::prepare_output_folder(folder);
  } catch (const cmn::Failure& e) {
    message = e.what();
  }
  const bool made = fs::is_directory(folder);
  // The result is read before this line takes the folder away; remove gives no error where nothing
  // was made.
  fs::remove(folder);
  EXPECT_EQ(message, "");
  EXPECT_TRUE(made);
}

TEST(OutputPath, TakesTheInputsNameWithTheNewExtension) {
  // Only the last extension is exchanged, so CORE.x.SET keeps its .x, while .hidden counts as a
  // name without one and gains .csv. A slash at the end of the folder is not doubled.
  const std::vector<std::vector<std::string>> cases = {
      // folder, input, extension, expected
      {"out", "a/CORE.SET", ".csv", "out/CORE.csv"}, {"out/", "CORE.SET", ".tsv", "out/CORE.tsv"},
      {"out", "/x/y/CORE", ".csv", "out/CORE.csv"},  {"out", "a.b/CORE.x.SET", ".CMN", "out/CORE.x.CMN"},
      {"out", ".hidden", ".csv", "out/.hidden.csv"}, {"/", "CORE.SET", ".pdf", "/CORE.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(cmndata::output_path_in(c[0], c[1], c[2]), c[3]) << c[1];
}

}  // namespace
