// Every program's output whose last write fails only at the close, as on NFS
// or past a quota: the failure is reported with the file's name, the status is
// not 0, and an output that appears whole or not at all is not there (an
// older file of its name is left as it was). The
// close is made to fail by a library loaded into the program (fail_close.cc).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct Case {
  const char* name;
  std::string command;  // run by the shell in a folder holding CORE.SET and a drawing's plot file
  std::string failing;  // the part of the path whose close fails
  int status;
  std::string message;  // a part of standard error
  std::vector<std::string> absent;
  std::string older_svg = {};  // what t.svg held before, and holds after
};

TEST(OutputClose, AFailureAtTheCloseIsReported) {
  const std::string cmndata = CMNDATA_PATH;
  const std::string cmnview = CMNVIEW_PATH;
  const std::string cmnmake = CMNMAKE_PATH;
  const std::vector<Case> cases = {
      {"cmnmake's communications file",
       "printf 'CORE.SET\\nCORE.CMN\\n' | " + cmnmake,
       "CORE.CMN",
       2,
       "Device full error in file CORE.CMN",
       {}},
      {"cmndata export's CSV",
       cmndata + " export CORE.SET -o x.csv",
       "x.csv",
       1,
       "cmndata: x.csv: Input/output error",
       {"x.csv"}},
      {"cmndata export's descriptor",
       cmndata + " export CORE.SET -o x.csv --meta x.json",
       "x.json",
       1,
       "cmndata: x.json: Input/output error",
       {"x.csv", "x.json"}},
      {"cmndata import's data set",
       "CMN_FAIL_CLOSE_OF= " + cmndata + " export CORE.SET -o in.csv && " + cmndata + " import in.csv -o BACK.SET",
       "BACK.SET",
       1,
       "BACK.SET: Input/output error",
       {"BACK.SET"}},
      {"cmndata plot's plot file",
       cmndata + " plot CORE.SET -o road",
       ".PLT",
       1,
       "Disk full in plot file CORE.PLT",
       {"road/CORE.svg"}},
      {"cmndata plot's drawing",
       cmndata + " plot CORE.SET -o road -f png",
       ".png",
       1,
       "Input/output error",
       {"road/CORE.png"}},
      {"cmnview's SVG",
       cmnview + " -o t.svg t.plt",
       "t.svg",
       1,
       "cmnview: cannot write t.svg: Input/output error",
       {"t.svg"}},
      {"cmnview's PNG",
       cmnview + " -f png -o t.png t.plt",
       "t.png",
       1,
       "cmnview: cannot write t.png: Input/output error",
       {"t.png"}},
      {"cmnview's SVG over an older one",
       cmnview + " -o t.svg t.plt",
       "t.svg",
       1,
       "cmnview: cannot write t.svg: Input/output error",
       {},
       "an older drawing"},
      {"cmnview's PDF",
       cmnview + " -f pdf -o t.pdf t.plt",
       "t.pdf",
       1,
       "cmnview: cannot write t.pdf: Input/output error",
       {"t.pdf"}},
  };
  // The plot file every cmnview case draws, made once without a failure.
  testkit::TempDir source;
  fs::copy_file(SAMPLE_DATA_SET, source.file("CORE.SET"));
  testkit::RunOptions plain;
  plain.cwd = source.path();
  const testkit::RunResult road = testkit::run_program(cmndata, {"plot", "CORE.SET", "-o", "road", "--keep"}, plain);
  ASSERT_EQ(road.exit_code, 0) << road.err;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    fs::copy_file(SAMPLE_DATA_SET, dir.file("CORE.SET"));
    fs::copy_file(source.file("road/CORE.PLT"), dir.file("t.plt"));
    if (!c.older_svg.empty()) dir.write("t.svg", c.older_svg);
    testkit::RunOptions options;
    options.cwd = dir.path();
    const std::string script =
        "export LD_PRELOAD=" + std::string(FAIL_CLOSE_LIBRARY) + " CMN_FAIL_CLOSE_OF='" + c.failing + "'; " + c.command;
    const testkit::RunResult result = testkit::run_program("/bin/sh", {"-c", script}, options);
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.status) << result.err;
    EXPECT_NE((result.out + result.err).find(c.message), std::string::npos) << result.out << result.err;
    for (const std::string& name : c.absent) {
      EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    }
    if (!c.older_svg.empty()) {
      EXPECT_EQ(testkit::read_file(dir.file("t.svg")), c.older_svg);
    }
  }
}

}  // namespace
