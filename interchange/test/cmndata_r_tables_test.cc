// Ecological tables shipped with Debian's R packages, written by R's
// write.csv as their users write them, taken through cmndata import (the
// depth column chosen, --columns where there are too many, --missing for the
// NA cells, R's row names left out), drawn by cmndata plot, exported, and
// read back by pandas and by R as the README shows: every value the table's
// own to the bit as single precision, every identifier as text.
//
// Skipped where R or one of its packages is not installed (scripts/setup.sh
// installs them: r-base-core, r-cran-ade4, r-cran-vegan).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/run_program.h"
#include "testkit/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRscript = "/usr/bin/Rscript";
constexpr const char* kPython = "/usr/bin/python3";

struct RTable {
  const char* name;
  const char* package;  // the R package that ships it
  // R lines that set t (the table, with R's row names), pos (each row's
  // depth), scale (what --scale multiplies it by), taken (the columns
  // imported, in order) and sorted (whether --sort orders the rows); id, the
  // identifiers' text, where --id gives them.
  const char* make;
  std::vector<std::string> import_args;
  std::vector<std::string> export_args;
};

std::vector<RTable> tables() {
  return {
      {"a river's fish counts by distance from the source",
       "ade4",
       "data(doubs)\n"
       "t <- cbind(dfs = doubs$env$dfs, doubs$fish)\n"
       "pos <- t$dfs; scale <- 1; taken <- names(doubs$fish); sorted <- TRUE\n",
       {"--position", "dfs", "--sort"},
       {}},
      // 37 data columns: 32 taken, cmnplot's most.
      {"soil mites with the substrate's density and water by the core's place",
       "vegan",
       "data(mite); data(mite.env); data(mite.xy)\n"
       "t <- cbind(y = mite.xy$y, mite.env[c('SubsDens', 'WatrCont')], mite)\n"
       "pos <- t$y; scale <- 100; taken <- names(t)[2:33]; sorted <- TRUE\n",
       {"--position", "y", "--scale", "100", "--columns", "3-34", "--sort"},
       {}},
      // The weeks scaled by 10 give identifiers such as '     -40'. The table
      // is complete; a few samples are taken out as a lab's table has them.
      {"a pesticide experiment's invertebrates by week, cells missing",
       "vegan",
       "data(pyrifos)\n"
       "week <- rep(c(-4, -1, 0.1, 1, 2, 4, 8, 12, 15, 19, 24), each = 12)\n"
       "dose <- rep(c(0.1, 0, 0, 0.9, 0, 44, 6, 0.1, 44, 0.9, 0, 6), 11)\n"
       "t <- data.frame(week, ditch = paste0('c', rep(1:12, 11)), dose, pyrifos[, 1:12])\n"
       "for (k in 1:12) t[1 + (k * 37) %% 132, 3 + k] <- NA\n"
       "pos <- t$week; scale <- 10; taken <- names(t)[3:15]; sorted <- FALSE\n",
       {"--position", "week", "--scale", "10", "--columns", "4-16", "--missing", "-1,N"},
       {"--missing", "N"}},
      {"an estuary's sediment chemistry by its northing, named by site",
       "ade4",
       "data(tintoodiel)\n"
       "t <- cbind(site = rownames(tintoodiel$tab), y = tintoodiel$xy$y, tintoodiel$tab)\n"
       "pos <- t$y; scale <- 1; taken <- names(tintoodiel$tab); sorted <- TRUE\n"
       "id <- t$site\n",
       {"--position", "y", "--id", "site", "--sort"},
       {}},
  };
}

// Writes the table, and what a reader of the export must get: a line per
// row in the data set's order, the identifier (the --id text, characters 5
// to 8 the position), a tab, the position, a tab, the bits of each taken
// value as single precision or NA.
std::string r_script(const RTable& t) {
  return std::string("suppressMessages(library(") + t.package + "))\n" + t.make +
         "write.csv(t, 'table.csv')\n"
         // The depth as cmndata reads it, in single precision, then scaled.
         "pos32 <- readBin(writeBin(as.numeric(pos), raw(), size = 4), 'double', size = 4, n = length(pos))\n"
         "p <- as.integer(round(pos32 * scale))\n"
         "head4 <- if (exists('id')) formatC(substr(id, 1, 4), width = -4) else '    '\n"
         "ident <- sub(' +$', '', paste0(head4, sprintf('%4d', p)))\n"
         "bits <- function(x) {\n"
         "  h <- sprintf('%02x', as.integer(writeBin(as.numeric(x), raw(), size = 4, endian = 'big')))\n"
         "  b <- vapply(seq(1, length(h), 4), function(i) paste(h[i:(i + 3)], collapse = ''), '')\n"
         "  ifelse(is.na(x), 'NA', b)\n"
         "}\n"
         "cells <- vapply(t[taken], bits, character(nrow(t)))\n"
         "lines <- paste0(ident, '\\t', p, '\\t', apply(cells, 1, paste, collapse = ' '))\n"
         "writeLines(if (sorted) lines[order(p)] else lines, 'expected.txt')\n";
}

bool r_has(const char* package) {
  return testkit::run_program(
             kRscript, {"-e", std::string("quit(status = !requireNamespace('") + package + "', quietly = TRUE))"})
             .exit_code == 0;
}

testkit::RunResult run_in(const fs::path& dir, const std::string& program, const std::vector<std::string>& args) {
  testkit::RunOptions options;
  options.timeout = std::chrono::minutes(2);
  return testkit::run_in(dir, program, args, options);
}

TEST(CmndataRTables, ImportPlotExportAndReadBack) {
  if (!fs::exists(kRscript)) GTEST_SKIP() << "R is not installed (Debian r-base-core)";
  const bool pandas = fs::exists(kPython) && testkit::run_program(kPython, {"-c", "import pandas"}).exit_code == 0;
  const fs::path clients = CLIENTS_DIR;
  std::string skipped;
  for (const RTable& t : tables()) {
    SCOPED_TRACE(t.name);
    if (!r_has(t.package)) {
      skipped += std::string(" r-cran-") + t.package;
      continue;
    }
    testkit::TempDir dir;
    dir.write("make.R", r_script(t));
    const auto made = run_in(dir.path(), kRscript, {"make.R"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    const std::string expected = testkit::read_file(dir.file("expected.txt"));

    std::vector<std::string> import = {"import", "table.csv", "-o", "TABLE.SET"};
    import.insert(import.end(), t.import_args.begin(), t.import_args.end());
    const auto imported = run_in(dir.path(), CMNDATA_PATH, import);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;

    const auto plotted = run_in(dir.path(), CMNDATA_PATH, {"plot", "TABLE.SET", "-o", "drawings", "-f", "svg"});
    EXPECT_EQ(plotted.exit_code, 0) << plotted.err;
    EXPECT_TRUE(fs::exists(dir.file("drawings/TABLE.svg")) && fs::file_size(dir.file("drawings/TABLE.svg")) > 0);

    std::vector<std::string> export_line = {"export", "TABLE.SET", "-o", "out.csv", "--meta", "out.json"};
    export_line.insert(export_line.end(), t.export_args.begin(), t.export_args.end());
    const auto exported = run_in(dir.path(), CMNDATA_PATH, export_line);
    ASSERT_EQ(exported.exit_code, 0) << exported.err;

    const auto r = run_in(dir.path(), kRscript, {(clients / "read_back.R").string(), "out.csv"});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, expected) << "R";
    if (pandas) {
      const auto p = run_in(dir.path(), kPython, {(clients / "read_back.py").string(), "out.csv", "out.json"});
      EXPECT_EQ(p.exit_code, 0) << p.err;
      EXPECT_EQ(p.out, expected) << "pandas";
    }
  }
  if (!pandas) skipped += " python3-pandas";
  if (!skipped.empty()) GTEST_SKIP() << "not installed, their part skipped (Debian packages):" << skipped;
}

// The kinds of file users bring, each written by the tool that writes it
// (R, readr, pandas) from a table of Debian's R packages (vegan's soil mite
// samples), imported as the README says, and given back by export.
struct FileKind {
  const char* name;
  const char* tool;   // "R" or "pandas"
  const char* write;  // the lines that write t.csv from t (R) or t (a pandas DataFrame)
  std::vector<std::string> import_args;
  std::string exported;  // export's first two lines
  std::string said;      // a line import must say; empty: none
};

// The first three samples: depth, substrate density, water content.
constexpr const char* kMiteR =
    "suppressMessages(library(vegan)); data(mite.env)\n"
    "t <- data.frame(depth = c(0.5, 1, 1.5), SubsDens = mite.env$SubsDens[1:3], WatrCont = mite.env$WatrCont[1:3])\n";
constexpr const char* kMitePandas =
    "import pandas\n"
    "t = pandas.DataFrame({'depth': [0.5, 1.0, 1.5], 'SubsDens': [39.18, 54.99, 46.07],\n"
    "                      'WatrCont': [350.15, 434.81, 371.72]})\n";

std::vector<FileKind> file_kinds() {
  const std::string wide =
      "row,leading,identifier,position,integer_1,integer_2,SubsDens,SubsDens_q,WatrCont,WatrCont_q\n"
      "1,0,       5,5,0,0,39.18,,350.15,\n";
  return {
      {"write.csv with row names", "R", "write.csv(t, 't.csv')", {"--position", "depth", "--scale", "10"}, wide, ""},
      {"write.csv2",
       "R",
       "write.csv2(t, 't.csv')",
       {"--position", "depth", "--scale", "10"},
       wide,
       "t.csv: the delimiter ';' and the decimal mark ',' found in the first lines; --delimiter and --decimal choose "
       "others"},
      {"TSV",
       "R",
       "write.table(t, 't.csv', sep = '\\t', row.names = FALSE, quote = FALSE)",
       {"--position", "depth", "--scale", "10"},
       wide,
       "t.csv: the delimiter tab found in the first lines; --delimiter and --decimal choose others"},
      {"header only",
       "R",
       "write.csv(t[0, ], 't.csv', row.names = FALSE)",
       {"--position", "depth"},
       "row,leading,identifier,position,integer_1,integer_2,SubsDens,SubsDens_q,WatrCont,WatrCont_q\n",
       "t.csv:1:1: warning: the table has a header and no rows: the data set holds none"},
      {"readr long",
       "R",
       "suppressMessages(library(readr))\n"
       "long <- data.frame(depth = rep(t$depth, 2), taxon = rep(c('SubsDens', 'WatrCont'), each = 3),\n"
       "                   value = c(t$SubsDens, t$WatrCont))\n"
       "write_csv(long[order(long$depth), ], 't.csv')",
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "value", "--scale", "10"},
       wide,
       ""},
      {"long with two cores",
       "R",
       "long <- data.frame(core = rep(c('LA', 'LB'), each = 6), depth = rep(rep(t$depth, 2), 2),\n"
       "                   taxon = rep(rep(c('SubsDens', 'WatrCont'), each = 3), 2),\n"
       "                   value = rep(c(t$SubsDens, t$WatrCont), 2))\n"
       "write.csv(long, 't.csv', row.names = FALSE)",
       {"--layout", "long", "--depth", "depth", "--variable", "taxon", "--value", "value", "--scale", "10", "--id",
        "core"},
       "row,leading,identifier,position,integer_1,integer_2,SubsDens,SubsDens_q,WatrCont,WatrCont_q\n"
       "1,0,LA     5,5,0,0,39.18,,350.15,\n",
       ""},
      {"pandas wide",
       "pandas",
       "t.to_csv('t.csv')",
       {"--position", "depth", "--scale", "10"},
       wide,
       "t.csv:1:1: warning: the first column has no name, as R writes its row names: it is left out"},
      {"; with ,",
       "pandas",
       "t.to_csv('t.csv', sep=';', decimal=',', index=False)",
       {"--position", "depth", "--scale", "10"},
       wide,
       "t.csv: the delimiter ';' and the decimal mark ',' found in the first lines; --delimiter and --decimal choose "
       "others"},
      {"Excel's Windows-1252",
       "pandas",
       "t.columns = ['depth', 'Sol \u00e9tudi\u00e9', 'Eau \u00b5l']\n"
       "t.to_csv('t.csv', encoding='cp1252', index=False, lineterminator='\\r\\n')",
       {"--position", "depth", "--scale", "10", "--input-encoding", "windows-1252"},
       "row,leading,identifier,position,integer_1,integer_2,Sol \xC3\xA9tud,Sol \xC3\xA9tud_q,Eau \xC2\xB5l,"
       "Eau \xC2\xB5l_q\n1,0,       5,5,0,0,39.18,,350.15,\n",
       "t.csv:1:7: warning: the label 'Sol \xC3\xA9tudi\xC3\xA9' is cut to its first 8 bytes, 'Sol \xC3\xA9tud'"},
  };
}

std::string first_lines(const std::string& text, int n) {
  std::size_t at = 0;
  for (int i = 0; i < n && at != std::string::npos; ++i) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  return text.substr(0, at);
}

TEST(CmndataRTables, TheKindsOfFileUsersBringAreTaken) {
  if (!fs::exists(kRscript)) GTEST_SKIP() << "R is not installed (Debian r-base-core)";
  const bool pandas = fs::exists(kPython) && testkit::run_program(kPython, {"-c", "import pandas"}).exit_code == 0;
  std::string skipped;
  for (const FileKind& k : file_kinds()) {
    SCOPED_TRACE(k.name);
    const bool in_r = std::string(k.tool) == "R";
    const std::string script = std::string(in_r ? kMiteR : kMitePandas) + k.write + "\n";
    if ((in_r && (!r_has("vegan") || (script.find("readr") != std::string::npos && !r_has("readr")))) ||
        (!in_r && !pandas)) {
      skipped += std::string(" ") + k.name;
      continue;
    }
    testkit::TempDir dir;
    dir.write(in_r ? "make.R" : "make.py", script);
    const auto made = run_in(dir.path(), in_r ? kRscript : kPython, {in_r ? "make.R" : "make.py"});
    ASSERT_EQ(made.exit_code, 0) << made.err;
    std::vector<std::string> import = {"import", "t.csv", "-o", "T.SET"};
    import.insert(import.end(), k.import_args.begin(), k.import_args.end());
    const auto imported = run_in(dir.path(), CMNDATA_PATH, import);
    ASSERT_EQ(imported.exit_code, 0) << imported.err;
    if (!k.said.empty()) {
      EXPECT_NE(imported.err.find("cmndata: " + k.said + "\n"), std::string::npos) << imported.err;
    }
    const auto exported = run_in(dir.path(), CMNDATA_PATH, {"export", "T.SET"});
    ASSERT_EQ(exported.exit_code, 0) << exported.err;
    EXPECT_EQ(first_lines(exported.out, 2), k.exported);
  }
  if (!skipped.empty())
    GTEST_SKIP() << "not installed (r-cran-vegan, r-cran-readr, python3-pandas), skipped:" << skipped;
}

}  // namespace
