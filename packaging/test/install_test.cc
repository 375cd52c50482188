// cmake --install into a fresh prefix: the programs, their manuals, the
// README, the licence and the sample in the documentation folder, the bash
// completion of each program, and nothing else; with --strip, programs that
// still run.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Paths come back relative to `root`, with forward slashes and in sorted order, so two installs
// can be compared as whole lists. Directories are skipped, so an empty folder left by an install
// would not show up.
std::vector<std::string> files_under(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.push_back(fs::relative(e.path(), root).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Runs the install step of the finished build tree and returns the result unchecked; the caller
// must test exit_code before it looks at the prefix.
testkit::RunResult install(const fs::path& prefix, bool strip) {
  std::vector<std::string> args = {"--install", BUILD_DIR, "--prefix", prefix.string()};
  if (strip) args.push_back("--strip");
  testkit::RunOptions options;
  options.timeout = std::chrono::minutes(2);
  return testkit::run_program(CMAKE_PATH, args, options);
}

// This list feeds both the expected file names and the runs of the stripped programs, so a program
// added to the install has to be added here too.
std::vector<std::string> programs() {
  std::vector<std::string> p = {"cmnmake", "cmnplot", "cmndata"};
#ifdef CMNVIEW_BUILT
  p.push_back("cmnview");
#endif
  return p;
}

// Both installs in one test: each writes the build tree's install manifest.
TEST(Install, PutsEveryFileInPlace) {
  // The folder macros are joined below a prefix, so they have to be relative: with `/`, an
  // absolute right-hand path would replace the prefix and the test would look outside its
  // temporary folder.
  const fs::path doc = DOC_DIR;
  // Each pair holds the path below the prefix, then the path below SOURCE_DIR. The first halves
  // build the expected list; both are needed to compare contents.
  const std::vector<std::pair<std::string, fs::path>> from_source = {
      {doc / "README.md", "README.md"},
      {doc / "LICENSE", "LICENSE"},
      {doc / "samples/CORE.SET", "samples/CORE.SET"},
      {doc / "samples/CORE.STR", "samples/CORE.STR"},
      {doc / "samples/cores.csv", "samples/cores.csv"},
      {doc / "docs/sample.png", "docs/sample.png"},
  };
  const fs::path man = MAN_DIR;
  const std::vector<std::pair<std::string, fs::path>> manuals = {
      {man / "man1/cmnmake.1", "converter/cmnmake.1"},
      {man / "man1/cmnplot.1", "plotter/cmnplot.1"},
      {man / "man1/cmndata.1", "interchange/cmndata.1"},
#ifdef CMNVIEW_BUILT
      {man / "man1/cmnview.1", "viewer/cmnview.1"},
#endif
  };
  std::vector<std::string> expected;
  for (const auto& [installed, source] : from_source) expected.push_back(installed);
  for (const auto& [installed, source] : manuals) expected.push_back(installed);
  // Each program accounts for two files of the same name, the executable and its completion
  // script.
  for (const std::string& p : programs()) {
    expected.push_back((fs::path(BIN_DIR) / p).generic_string());
    expected.push_back((fs::path(COMPLETIONS_DIR) / p).generic_string());
  }
  // files_under sorts its result and the vectors are compared element by element, so this list
  // needs the same order.
  std::sort(expected.begin(), expected.end());

  // This prefix stays alive to the end of the test, because the stripped programs are measured
  // against the ones in it.
  testkit::TempDir plain;
  const testkit::RunResult r = install(plain.path(), false);
  ASSERT_EQ(r.exit_code, 0) << r.out << r.err;
  // Equality of the full lists fails on a surplus file as well as on a missing one.
  EXPECT_EQ(files_under(plain.path()), expected);
  for (const auto& list : {from_source, manuals}) {
    for (const auto& [installed, source] : list) {
      EXPECT_EQ(testkit::read_file(plain.path() / installed), testkit::read_file(fs::path(SOURCE_DIR) / source))
          << installed;
    }
  }
  // Holds only while the plain install copies the executable unchanged; a step that rewrites it,
  // such as a changed run path, would fail here.
  EXPECT_EQ(testkit::read_file(plain.path() / BIN_DIR / "cmndata"), testkit::read_file(CMNDATA_PATH));

  // The installed completion is the one made from the program, and works
  // where bash-completion would load it from.
  const fs::path completion = plain.path() / COMPLETIONS_DIR / "cmndata";
  // COMP_CWORD counts from 0, so 2 selects `--me`. The argument "bash" fills $0, which leaves the
  // script's path as $1.
  const std::string complete_export_option =
      "source \"$1\" && COMP_WORDS=(cmndata export --me) COMP_CWORD=2 && _cmndata && "
      "printf '%s\\n' \"${COMPREPLY[@]}\"";
  const testkit::RunResult c = testkit::run_program(
      "/bin/bash", {"--norc", "--noprofile", "-c", complete_export_option, "bash", completion.string()});
  EXPECT_EQ(c.out, "--meta\n") << c.err;

  testkit::TempDir stripped;
  const testkit::RunResult s = install(stripped.path(), true);
  ASSERT_EQ(s.exit_code, 0) << s.out << s.err;
  EXPECT_EQ(files_under(stripped.path()), expected);
  for (const std::string& p : programs()) {
    SCOPED_TRACE(p);
    const fs::path program = stripped.path() / BIN_DIR / p;
    // Strictly smaller, so the build must contain symbols that --strip can remove.
    EXPECT_LT(fs::file_size(program), fs::file_size(plain.path() / BIN_DIR / p));
    const testkit::RunResult v = testkit::run_program(program, {"--version"});
    EXPECT_EQ(v.exit_code, 0);
    // With a start position of 0, rfind can match only at the beginning: the output must open with
    // the program name and a blank.
    EXPECT_EQ(v.out.rfind(p + " ", 0), 0u) << v.out;
  }
}

}  // namespace
