#pragma once
// The one writer of the plot file: every command line comes from the plot
// argument record, whose fields keep their values from command to command.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/plot_format.h"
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
  // Stops with "Bad file name", "Too many files", "Disk full", "Overflow" (a
  // real that is not finite; nothing of that command is written), "STOP"
  // after "ERROR" on the screen for codes 0 and 7 to 255, and "Illegal
  // function call" for any other code.
  void write_plot_command(int command_code);
  void write_plot_command(cmn::PlotCommandCode code) { write_plot_command(static_cast<int>(code)); }
  bool is_open() const;
  // Writes the end-of-file mark and closes; stops with "Disk full" when the
  // last bytes cannot be written. Does nothing when the file was never opened.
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
  void flush();
  void check_finite(float value, std::string_view command) const;
  [[noreturn]] void fail_write();
  std::string place() const;

  std::string plot_file_name_;
  Screen& screen_;
  int fd_ = -1;
  bool write_failed_ = false;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  std::unique_ptr<std::array<KeptText, kMaxRows + 1>> y_texts_;
};

}  // namespace cmnplot
