#pragma once
// The one writer of the plot file: every command line comes from the plot
// argument record, whose fields keep their values from command to command.

#include <array>
#include <cstdint>
#include <string>

#include "loaded_data.h"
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

  void write_plot_command(int command_code);
  bool is_open() const;
  // Writes the end-of-file mark and closes; stops with "Disk full" when the
  // last bytes cannot be written. Does nothing when the file was never opened.
  void close();

 private:
  std::string plot_file_name_;
  Screen& screen_;
  // ... implementation members
};

}  // namespace cmnplot
