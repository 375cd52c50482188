// placeholder until the plot writer lands: draws nothing
#include "plot_writer.h"
namespace cmnplot {
PlotWriter::PlotWriter(std::string plot_file_name, Screen& screen)
    : plot_file_name_(std::move(plot_file_name)), screen_(screen) {}
PlotWriter::~PlotWriter() = default;
void PlotWriter::write_plot_command(int) {}
bool PlotWriter::is_open() const { return false; }
void PlotWriter::close() {}
}  // namespace cmnplot
