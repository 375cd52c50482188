// The bash completion of the four programs, sourced and called as bash calls
// it when Tab is pressed: COMP_WORDS and COMP_CWORD set, the function that
// the script registered for the program run, COMPREPLY read.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Completion {
  std::vector<std::string> words;  // sorted
  std::string err;
  int status = -1;
};

// `line` is the command line up to the cursor, split as bash splits it (the
// last word is the one being completed, "" after a blank).
Completion complete(const fs::path& script, const std::vector<std::string>& line, const fs::path& cwd) {
  static const char kCall[] =
      "source \"$1\" || exit 3\n"
      "shift\n"
      "spec=$(complete -p \"$1\") || exit 4\n"
      "fn=${spec##* -F }; fn=${fn%% *}\n"
      "COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1))\n"
      "COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE}\n"
      "\"$fn\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
      "((${#COMPREPLY[@]} == 0)) || printf '%s\\n' \"${COMPREPLY[@]}\"\n";
  std::vector<std::string> args = {"--norc", "--noprofile", "-c", kCall, "bash", script.string()};
  args.insert(args.end(), line.begin(), line.end());
  testkit::RunOptions options;
  options.cwd = cwd;
  const testkit::RunResult r = testkit::run_program("/bin/bash", args, options);
  Completion c;
  c.status = r.exit_code;
  c.err = r.err;
  std::size_t start = 0;
  while (start < r.out.size()) {
    const std::size_t end = r.out.find('\n', start);
    c.words.push_back(r.out.substr(start, end - start));
    start = end + 1;
  }
  std::sort(c.words.begin(), c.words.end());
  return c;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// The options a --help lists, each line that starts with one giving its
// names: "  -o, --output FILE   ..." gives -o and --output.
std::vector<std::string> help_options(const std::string& help) {
  std::vector<std::string> names;
  std::size_t line = 0;
  while (line < help.size()) {
    const std::size_t end = std::min(help.find('\n', line), help.size());
    std::size_t at = help.find_first_not_of(' ', line);
    while (at < end && help[at] == '-' && at + 1 < end && help[at + 1] != ' ') {
      const std::size_t stop = std::min(help.find_first_of(" ,", at), end);
      names.push_back(help.substr(at, stop - at));
      at = stop < end && help[stop] == ',' ? stop + 2 : end;
    }
    line = end + 1;
  }
  return sorted(names);
}

// A folder to complete names in: a data set whose name has a blank, a folder.
class CompletionFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"CORE.SET", "CORE.STR", "CORE.CMN", "CORE.PLT", "core.json", "lake core 1.SET"}) {
      dir_.write(name, "");
    }
    fs::create_directory(dir_.file("drawings"));
  }
  testkit::TempDir dir_;
};

struct Case {
  const char* name;
  std::vector<std::string> line;
  std::vector<std::string> expected;
};

void check_cases(const fs::path& script, const std::vector<Case>& cases, const fs::path& cwd) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Completion got = complete(script, c.line, cwd);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.err, "");
    EXPECT_EQ(got.words, sorted(c.expected));
  }
}

#ifdef CMNDATA_COMPLETION
TEST_F(CompletionFolder, CmndataSubcommandsOptionsAndValues) {
  const std::vector<Case> cases = {
      {"a subcommand", {"cmndata", "ex"}, {"export"}},
      {"every subcommand", {"cmndata", ""}, {"info", "export", "import", "plot", "zones", "diagram"}},
      {"after an option and its value", {"cmndata", "-j", "4", "i"}, {"info", "import"}},
      {"an option of export", {"cmndata", "export", "--me"}, {"--meta"}},
      {"the same beginning in import", {"cmndata", "import", "a.csv", "--me"}, {"--meta", "--meta-out"}},
      {"an option of another subcommand", {"cmndata", "info", "--la"}, {}},
      {"the options of plot",
       {"cmndata", "plot", "CORE.SET", "-"},
       {"-o", "--output", "-j", "--jobs", "-h", "--help", "--version", "--strat", "--strat-dir", "--page", "-f",
        "--format", "--keep", "--gaps", "--columns"}},
      {"before the subcommand", {"cmndata", "--v"}, {"--version"}},
      {"the layouts", {"cmndata", "export", "--layout", ""}, {"wide", "long"}},
      {"the formats", {"cmndata", "plot", "-f", "p"}, {"pdf", "png"}},
      {"the code pages", {"cmndata", "export", "CORE.SET", "--encoding", "cp"}, {"cp437", "cp850"}},
      {"a data set", {"cmndata", "export", "CO"}, {"CORE.SET", "CORE.STR", "CORE.CMN", "CORE.PLT"}},
      {"a name with a blank", {"cmndata", "info", "la"}, {"lake core 1.SET"}},
      {"the descriptor", {"cmndata", "export", "CORE.SET", "--meta", "c"}, {"core.json"}},
      {"the descriptor after =", {"cmndata", "export", "CORE.SET", "--meta", "=", "c"}, {"core.json"}},
      {"right after =", {"cmndata", "plot", "--strat-dir", "="}, {"drawings"}},
      {"a folder only", {"cmndata", "plot", "CORE.SET", "--strat-dir", ""}, {"drawings"}},
      {"a column name: nothing to offer", {"cmndata", "import", "t.csv", "--position", ""}, {}},
      {"after --, names only", {"cmndata", "export", "--", "-"}, {}},
  };
  check_cases(CMNDATA_COMPLETION, cases, dir_.path());
}

// The option lists come from the program: every option its help shows is
// offered by some subcommand, and each one offered for a subcommand is taken
// there.
TEST_F(CompletionFolder, CmndataOffersWhatTheProgramTakes) {
  const testkit::RunResult help = testkit::run_program(CMNDATA_PATH, {"--help"});
  ASSERT_EQ(help.exit_code, 0);
  std::vector<std::string> offered;
  for (const char* subcommand : {"info", "export", "import", "plot", "zones", "diagram"}) {
    SCOPED_TRACE(subcommand);
    const Completion c = complete(CMNDATA_COMPLETION, {"cmndata", subcommand, "-"}, dir_.path());
    ASSERT_FALSE(c.words.empty());
    testkit::RunOptions options;
    options.cwd = dir_.path();
    for (const std::string& option : c.words) {
      offered.push_back(option);
      // Taken: whatever it says then, it is not the refusal of the option.
      const testkit::RunResult r = testkit::run_program(CMNDATA_PATH, {subcommand, option, "x"}, options);
      EXPECT_EQ(r.err.find("does not belong"), std::string::npos) << option << ": " << r.err;
    }
  }
  for (const std::string& option : help_options(help.out)) {
    EXPECT_NE(std::find(offered.begin(), offered.end(), option), offered.end()) << option;
  }
}

// The code pages the completion offers are the ones cmndata knows.
TEST(CmndataCompletion, OffersCodePagesTheProgramKnows) {
  testkit::TempDir dir;
  const Completion c = complete(CMNDATA_COMPLETION, {"cmndata", "info", "--encoding", ""}, dir.path());
  ASSERT_EQ(c.words.size(), 3u);
  for (const std::string& page : c.words) {
    const testkit::RunResult r = testkit::run_program(CMNDATA_PATH, {"info", "--encoding", page, SAMPLE_DATA_SET});
    EXPECT_EQ(r.exit_code, 0) << page << ": " << r.err;
  }
}
#endif

TEST_F(CompletionFolder, CmnmakeAndCmnplot) {
  const fs::path source = CMN_COMPLETIONS_SOURCE;
  check_cases(source / "cmnmake",
              {
                  {"the data set", {"cmnmake", "CORE.S"}, {"CORE.SET", "CORE.STR"}},
                  {"the second name after a comma", {"cmnmake", "CORE.SET,CORE.C"}, {"CORE.SET,CORE.CMN"}},
                  {"the second word", {"cmnmake", "CORE.SET", "dr"}, {"drawings"}},
                  {"the options as the one argument", {"cmnmake", "--"}, {"--help", "--version"}},
                  {"no option later", {"cmnmake", "CORE.SET", "--"}, {}},
                  {"the answers from a file", {"cmnmake", "<", "core."}, {"core.json"}},
              },
              dir_.path());
  // cmnplot takes its names as answers only: nothing to offer on its line
  // but the options, and a file to read the answers from.
  check_cases(source / "cmnplot",
              {
                  {"the options", {"cmnplot", ""}, {"--help", "--version"}},
                  {"no names", {"cmnplot", "--help", "CO"}, {}},
                  {"the answers from a file", {"cmnplot", "<", "CORE.C"}, {"CORE.CMN"}},
              },
              dir_.path());
}

// What --help of each program lists is what its completion offers.
TEST_F(CompletionFolder, OptionsAreThoseOfTheHelp) {
  struct Program {
    const char* name;
    std::string path;
  };
  std::vector<Program> programs = {{"cmnmake", CMNMAKE_PATH}, {"cmnplot", CMNPLOT_PATH}};
#ifdef CMNVIEW_PATH
  programs.push_back({"cmnview", CMNVIEW_PATH});
#endif
  for (const Program& p : programs) {
    SCOPED_TRACE(p.name);
    const testkit::RunResult help = testkit::run_program(p.path, {"--help"});
    ASSERT_EQ(help.exit_code, 0);
    const std::vector<std::string> listed = help_options(help.out);
    ASSERT_FALSE(listed.empty());
    const Completion c = complete(fs::path(CMN_COMPLETIONS_SOURCE) / p.name, {p.name, "-"}, dir_.path());
    EXPECT_EQ(c.words, listed);
  }
}

#ifdef CMNVIEW_PATH
TEST_F(CompletionFolder, Cmnview) {
  check_cases(fs::path(CMN_COMPLETIONS_SOURCE) / "cmnview",
              {
                  {"an option", {"cmnview", "--d"}, {"--dpi"}},
                  {"the formats", {"cmnview", "-f", ""}, {"svg", "pdf", "png", "hpgl"}},
                  {"the formats after =", {"cmnview", "--format", "=", "h"}, {"hpgl"}},
                  {"the code pages", {"cmnview", "--encoding", "l"}, {"latin1"}},
                  {"a number: nothing to offer", {"cmnview", "--dpi", ""}, {}},
                  {"the plot file", {"cmnview", "-f", "png", "CORE.P"}, {"CORE.PLT"}},
                  {"the drawing", {"cmnview", "-o", "dr"}, {"drawings"}},
                  {"after --, names only", {"cmnview", "--", "-"}, {}},
              },
              dir_.path());
}
#endif

}  // namespace
