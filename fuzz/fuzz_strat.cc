// The strat-file reader through the strata overlay, on any bytes: a file that
// cannot be read adds nothing to the plot, one that can adds two lines per
// stratum and one closing line plus one name each, and nothing after the
// first end-of-file mark changes the plot.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/input_file.h"
#include "plotter/layout.h"
#include "plotter/loaded_data.h"
#include "plotter/plot_writer.h"
#include "plotter/screen.h"
#include "plotter/stop.h"
#include "plotter/strat_loader.h"
#include "plotter/strata.h"
#include "plotter/text_reader.h"
#include "testkit/memory_screen.h"

namespace {

// A folder of its own for the plot file, removed when the fuzzer ends.
class PlotFolder {
 public:
  PlotFolder() {
    char folder[] = "/tmp/fuzz-strat-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    folder_ = folder;
    path_ = folder_ + "/STRATA.PLT";
  }
  ~PlotFolder() {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  const std::string& path() const { return path_; }

 private:
  std::string folder_;
  std::string path_;
};

const std::string& plot_path() {
  static const PlotFolder folder;
  return folder.path();
}

// Rows at positions 0 and 100 on a page of 8 by 10 inches.
const cmnplot::Layout& layout() {
  static const cmnplot::Layout layout = [] {
    cmnplot::LoadedData data;
    data.row_count = 2;
    data.column_count = 1;
    data.row_text[1] = "BH01   0";
    data.row_text[2] = "BH01 100";
    return cmnplot::compute_layout(8.0f, 10.0f, data);
  }();
  return layout;
}

struct Drawn {
  std::string plot;
  std::vector<std::string> names;
  bool stopped = false;
  bool stopped_by_writer = false;
};

Drawn draw(fuzz::InputFile& input, std::string_view strat) {
  Drawn drawn;
  testkit::MemoryScreen screen;
  const std::string strat_file_name = input.hold(strat);
  cmnplot::StrataData strata;
  {
    cmnplot::PlotWriter writer(plot_path());
    writer.plots(layout().page_width, layout().page_height);
    try {
      {
        cmnplot::TextFile file = cmnplot::TextFile::open(strat_file_name, "strat file");
        cmnplot::load_strata(file, strata);
      }
      cmnplot::draw_strata(strata, layout(), writer);
    } catch (const cmnplot::Stop& stop) {
      const std::string& m = stop.message();
      FUZZ_CHECK(m == "Input past end" || m == "Overflow" || m == "Subscript out of range");
      drawn.stopped = true;
      drawn.stopped_by_writer = stop.place().rfind("in plot file", 0) == 0;
    }
    writer.close();
  }
  for (int k = 1; k <= cmnplot::kMaxStrata; ++k)
    drawn.names.push_back(strata.stratum_names[static_cast<std::size_t>(k)]);
  std::ifstream in(plot_path(), std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  drawn.plot = all.str();
  return drawn;
}

std::vector<std::string> lines_of(std::string_view plot) {
  FUZZ_CHECK(plot.size() >= 3 && plot.substr(plot.size() - 3) == "\r\n\x1a");
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at + 1 < plot.size()) {
    const std::size_t end = plot.find("\r\n", at);
    lines.emplace_back(plot.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile input;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const Drawn drawn = draw(input, bytes);

  const std::string opening = "PLOTS, 11 , 13 ";
  if (drawn.stopped && !drawn.stopped_by_writer) {
    FUZZ_CHECK(drawn.plot == opening + "\r\n\x1a");
  } else {
    const std::vector<std::string> lines = lines_of(drawn.plot);
    FUZZ_CHECK(lines.front() == opening);
    std::size_t plots = 0;
    std::size_t symbols = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
      if (lines[i].rfind("PLOT,", 0) == 0) {
        FUZZ_CHECK(symbols == 0);
        ++plots;
      } else {
        FUZZ_CHECK(lines[i].rfind("SYMBOL, 0 , 9.1 ,", 0) == 0);
        ++symbols;
        // The name follows the sixth comma, as it was read, its line ends as blanks.
        std::size_t comma = 0;
        for (int n = 0; n < 6; ++n) comma = lines[i].find(',', comma) + 1;
        std::string name = drawn.names[symbols - 1];
        for (char& c : name)
          if (c == '\r' || c == '\n' || c == '\x1a') c = ' ';
        FUZZ_CHECK(lines[i].substr(comma) == name);
      }
    }
    if (!drawn.stopped) FUZZ_CHECK(symbols == 0 ? plots == 0 : plots == 2 * (symbols + 1));
  }

  const std::size_t mark = bytes.find('\x1a');
  std::string changed = bytes.substr(0, mark) + '\x1a';
  for (char c : bytes) changed += static_cast<char>(c ^ 0x35);
  FUZZ_CHECK(draw(input, changed).plot == drawn.plot);
  return 0;
}
