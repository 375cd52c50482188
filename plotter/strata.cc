#include "strata.h"

#include <array>
#include <string>

#include "common/plot_format.h"
#include "stop.h"
#include "text_reader.h"

namespace cmnplot {
namespace {

constexpr int kMaxStrata = 50;

struct Strata {
  std::array<float, kMaxStrata + 1> stratum_start{};
  std::array<float, kMaxStrata + 1> stratum_end{};
  int stratum_count = 0;
};

void plot(PlotWriter& writer, float x, float y, std::int16_t pen) {
  writer.args.plot_x = x;
  writer.args.plot_y = y;
  writer.args.pen_code = pen;
  writer.write_plot_command(cmn::PlotCommandCode::kPlot);
}

void draw_line_across(PlotWriter& writer, const Layout& layout, float position) {
  const float y = layout.row_y(position);
  plot(writer, 1.0f, y, cmn::kPenMove);
  plot(writer, layout.page_width + (-2.0f), y, cmn::kPenDraw);
}

}  // namespace

void draw_strata(const DialogueValues& dialogue, LoadedData& data, const Layout& layout, PlotWriter& writer) {
  const float text_height = 0.1f;
  if (dialogue.strat_file_name.empty()) return;

  // Read completely before anything is drawn, so that a failing strat file
  // adds nothing to the plot.
  Strata strata;
  {
    TextFile file = TextFile::open(dialogue.strat_file_name, "strat file");
    while (!file.at_end_of_data()) {
      const int k = strata.stratum_count + 1;
      if (k > kMaxStrata) {
        throw Stop("Subscript out of range", file.place() + ", stratum " + std::to_string(k) +
                                                 ", the strata tables hold " + std::to_string(kMaxStrata));
      }
      strata.stratum_count = k;
      file.set_activity("reading stratum " + std::to_string(k));
      const auto entry = static_cast<std::size_t>(k);
      data.column_labels[entry] = file.read_text_field();
      strata.stratum_start[entry] = file.read_number_field();
      strata.stratum_end[entry] = file.read_number_field();
    }
  }
  // No records: there is no last stratum whose end could be drawn.
  if (strata.stratum_count == 0) return;

  for (int k = 1; k <= strata.stratum_count; ++k) {
    draw_line_across(writer, layout, strata.stratum_start[static_cast<std::size_t>(k)]);
  }
  draw_line_across(writer, layout, strata.stratum_end[static_cast<std::size_t>(strata.stratum_count)]);

  writer.args.symbol_count = 0;
  writer.args.text_height = text_height;
  writer.args.text_angle = 0.0f;
  for (int k = 1; k <= strata.stratum_count; ++k) {
    const auto entry = static_cast<std::size_t>(k);
    writer.args.plot_x = (layout.page_width + 0.1f) + (-2.0f);
    writer.args.plot_y =
        ((layout.page_height -
          ((((strata.stratum_start[entry] + strata.stratum_end[entry]) * 0.5f) - layout.first_position) *
           layout.vertical_scale)) -
         (0.1f * 0.5f)) +
        (-1.0f);
    writer.args.plot_text = data.column_labels[entry];
    writer.write_plot_command(cmn::PlotCommandCode::kSymbol);
  }
}

}  // namespace cmnplot
