#pragma once
// The one writer of the plot file: every command line comes from the plot
// argument record, whose fields keep their values from command to command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/plot_format.h"
#include "common/unique_fd.h"
#include "loaded_data.h"
#include "number_text.h"
#include "screen.h"

namespace cmnplot {

struct PlotArgs {
  float plot_x = 0.0f;
  float plot_y = 0.0f;
  std::int16_t pen_code = 0;
  float text_height = 0.0f;
  std::string plot_text;
  float text_angle = 0.0f;
  std::int16_t symbol_count = 0;
  std::int16_t symbol_code = 0;
  float number_value = 0.0f;
  std::int16_t number_decimals = 0;
  std::int16_t point_count = 0;
  std::int16_t line_option = 0;
  float scale_factor = 0.0f;
  std::array<float, kMaxRows + 1> x_points{};
  std::array<float, kMaxRows + 1> y_points{};
};

class PlotWriter {
 public:
  PlotWriter(std::string plot_file_name, Screen& screen);
  ~PlotWriter();  // closes the file, with its end-of-file mark, when it was opened
  PlotWriter(const PlotWriter&) = delete;
  PlotWriter& operator=(const PlotWriter&) = delete;

  PlotArgs args;
  float page_width = 0.0f;   // written by PLOTS
  float page_height = 0.0f;

  // Code 1 (PLOTS) deletes any file of the name, creates the plot file and
  // must come first; 2 PLOT, 3 SYMBOL, 4 NUMBER, 5 LINE, 6 FACTOR append.
  // Stops with "Bad file name", "File already open", "Too many files", "Disk
  // full", BreakRequest (a stop request while the file waits), "Overflow" (a
  // real that is not finite; nothing of that command is written), "STOP"
  // after "ERROR" on the screen for codes 0 and 7 to 255, and "Illegal
  // function call" for any other code.
  void write_plot_command(int command_code);
  void write_plot_command(cmn::PlotCommandCode code) { write_plot_command(static_cast<int>(code)); }
  bool is_open() const;
  // A file the run reads: the plot file may not be the same file (by name or
  // through a link), or replacing it would destroy it; the opening stops with
  // "File already open" instead.
  void keep_input(std::string input_file_name);
  // Writes the end-of-file mark and closes; stops with "Disk full" when the
  // last bytes cannot be written. Does nothing when the file was never opened
  // or a write failed before.
  void close();

 private:
  void open_file();
  void put(std::string_view text);
  void put_real(float value);
  // The lines of all columns share their y values; each point's y text is
  // kept from the line before and reused when the value is the same.
  struct KeptText {
    std::uint32_t bits = 0;
    std::uint8_t length = 0;  // 0: nothing kept
    std::array<char, number_text_max> text{};
  };
  void put_kept_real(float value, KeptText& kept);
  void put_integer(std::int16_t value);
  void end_line();
  void put_keyword(cmn::PlotCommandCode code);
  void put_separator();
  // Stops with "Disk full", or a break when a stop was requested while the
  // file made us wait; a file this writer created is cut back to its last
  // complete line first.
  void flush();
  void check_finite(float value, std::string_view command) const;
  std::string place() const;

  std::string plot_file_name_;
  Screen& screen_;
  std::vector<std::string> input_file_names_;
  cmn::UniqueFd fd_;
  bool created_ = false;       // by us, so it may be cut back
  bool regular_file_ = false;  // never makes a write wait
  bool write_failed_ = false;
  std::uint64_t written_ = 0;   // bytes that reached the file
  std::uint64_t complete_ = 0;  // of them, up to the last line end
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::unique_ptr<std::array<KeptText, kMaxRows + 1>> y_texts_;
};

}  // namespace cmnplot
