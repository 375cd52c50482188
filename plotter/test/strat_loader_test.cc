// The strat file read into the strata tables, and where each failure stops.
#include "plotter/strat_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plotter/stop.h"
#include "testkit/temp_dir.h"

namespace cmnplot {
namespace {

// Joins one entry of the three parallel strata tables, so that whole lists can be compared; the
// floats must match exactly.
struct Stratum {
  std::string name;
  float start;
  float end;
  bool operator==(const Stratum&) const = default;
};

TEST(StratLoader, ReadsEveryRecordOrStopsNamingTheLine) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<Stratum> strata;
    std::string stop;  // message, then the place after the file's name; empty: no stop
  };
  std::string fifty_one;
  for (int k = 1; k <= 51; ++k) fifty_one += "S,0,1\r\n";
  const Case cases[] = {
      {"records of a line each", "SAND,0,50\r\nCLAY, 50 , 75.5\r\n", {{"SAND", 0, 50}, {"CLAY", 50, 75.5f}}, ""},
      {"a quoted name, items on lines of their own, the end mark",
       "\"SILT, FINE\"\r\n0\r\n50\r\n\x1A"
       "GRAVEL,1,2\r\n",
       {{"SILT, FINE", 0, 50}},
       ""},
      {"no records", "", {}, ""},
      {"a start that is no number reads as 0", "SAND,X,50\r\n", {{"SAND", 0, 50}}, ""},
      {"an empty line after the last record", "SAND,0,50\r\n\r\n", {}, "Input past end|, line 3, reading stratum 2"},
      {"a record cut short", "SAND,0,50\r\nCLAY,50", {}, "Input past end|, line 2, reading stratum 2"},
      {"a number beyond single precision", "SAND,0,50\r\nCLAY,1E39,60\r\n", {}, "Overflow|, line 2, reading stratum 2"},
      {"a record past the fiftieth",
       fifty_one,
       {},
       "Subscript out of range|, line 51, reading stratum 51, the strata tables hold 50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testkit::TempDir dir;
    TextFile file = TextFile::open((dir.write("S.STR", c.bytes)).string());
    auto strata = std::make_unique<StrataData>();
    std::string stop;
    try {
      load_strata(file, *strata);
    } catch (const Stop& s) {
      stop = s.message() + " " + s.place();
    }
    if (!c.stop.empty()) {
      const std::size_t bar = c.stop.find('|');
      EXPECT_EQ(stop, c.stop.substr(0, bar) + " in " + file.name() + c.stop.substr(bar + 1));
      // After a stop the tables are not looked at, so such cases list no strata.
      continue;
    }
    EXPECT_EQ(stop, "");
    std::vector<Stratum> read;
    // Table entries count from 1, up to and including stratum_count.
    for (int k = 1; k <= strata->stratum_count; ++k) {
      const auto i = static_cast<std::size_t>(k);
      read.push_back({strata->stratum_names[i], strata->stratum_start[i], strata->stratum_end[i]});
    }
    EXPECT_EQ(read, c.strata);
  }
}

}  // namespace
}  // namespace cmnplot
