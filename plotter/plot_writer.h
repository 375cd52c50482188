#pragma once
// The plot command writer: opens the plot file and writes every line of it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/plot_format.h"
#include "common/unique_fd.h"
#include "plotter/file_name.h"
#include "plotter/loaded_data.h"
#include "plotter/number_text.h"

namespace cmnplot {

// The one writer of the plot file. Each command is written by its own call
// with its arguments; the values pass through the plot argument record, which
// keeps them from one command to the next, so write_plot_command(code) writes
// a command from the values the calls before it left.
class PlotWriter {
 public:
  // Names that are not absolute, the plot file's and the inputs', are taken
  // in `folder` when one is given; all are taken in `form` (file_name.h).
  explicit PlotWriter(std::string plot_file_name, std::string folder = {}, NameForm form = NameForm::typed);
  ~PlotWriter();  // closes the file, with its end-of-file mark, when it was opened
  PlotWriter(const PlotWriter&) = delete;
  PlotWriter& operator=(const PlotWriter&) = delete;

  // A file the run reads: the plot file may not be the same file (by name or
  // through a link), or replacing it would destroy it; the opening stops with
  // "File already open" instead.
  void keep_input(std::string input_file_name);

  // PLOTS: deletes any file of the name, creates the plot file and writes the
  // page size. Must come first; every other command appends. Stops with "Bad
  // file name", "File already open", "Too many files", or BreakRequest when
  // a stop is requested while the opening waits (a FIFO without a reader).
  void plots(float page_width, float page_height);
  // PLOT: the pen to (x, y); cmn::kPenMove, kPenDraw, kPenEnd.
  void plot(float x, float y, std::int16_t pen_code);
  // SYMBOL in text form. Line ends and end marks in the text become blanks.
  void symbol(float x, float y, float text_height, float text_angle, std::string_view text);
  // SYMBOL in code form: a marker; `symbol_count` is negative.
  void symbol_marker(std::int16_t symbol_count, float x, float y, float text_height, std::int16_t symbol_code,
                     float text_angle);
  void number(float x, float y, float text_height, float value, float text_angle, std::int16_t decimals);
  // LINE through the points (x_points[i], y_points[i]), at most kMaxRows of
  // them, else "Subscript out of range"; its third field is the record's
  // symbol code, which only symbol_marker sets (0 before).
  void line(std::span<const float> x_points, std::span<const float> y_points, float text_height,
            std::int16_t line_option = 0);
  void factor(float scale_factor);

  // The command of a code (cmn::PlotCommandCode) from the record's values.
  // "STOP", with "ERROR" shown before it, for codes 0 and 7 to 255, "Illegal
  // function call" for any other code.
  void write_plot_command(int command_code);

  // Every command stops with "Bad file number" before PLOTS, "Overflow" for a
  // real that is not finite (nothing of that command is written), and "Disk
  // full" or BreakRequest as flush() says.
  bool is_open() const;
  // Writes the end-of-file mark and closes; stops with "Disk full" when the
  // last bytes cannot be written. Does nothing when the file was never opened
  // or a write failed before.
  void close();

 private:
  // The plot argument record. At the start every number is 0 and the text
  // is empty.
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
    std::array<float, kMaxRows + 1> x_points{};  // from entry 1
    std::array<float, kMaxRows + 1> y_points{};
  };

  void write_plots();
  void write_plot();
  void write_symbol();
  void write_number();
  void write_line();
  void write_factor();
  void require_open() const;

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
  void put_text(std::string_view text);
  // Stops with "Disk full", or a break when a stop was requested while the
  // file made us wait; a file this writer created is cut back to its last
  // complete line first.
  void flush();
  void check_finite(float value, cmn::PlotCommandCode command) const;
  std::string place() const;

  PlotArgs args_;
  float page_width_ = 0.0f;  // PLOTS takes nothing of the record
  float page_height_ = 0.0f;
  std::string plot_file_name_;
  std::string folder_;
  NameForm form_;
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
