#include "plotter/cmnplot_run.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/stop_signals.h"
#include "plotter/dialogue.h"
#include "plotter/dialogue_values.h"
#include "plotter/drawing.h"
#include "plotter/layout.h"
#include "plotter/loaded_data.h"
#include "plotter/loader.h"
#include "plotter/plot_writer.h"
#include "plotter/stop.h"
#include "plotter/strat_loader.h"
#include "plotter/strata.h"
#include "plotter/text_reader.h"

namespace cmnplot {

namespace {

constexpr std::string_view kRowCounterHeading = "           LINES READ";
constexpr std::string_view kColumnCounterHeading = "          COL BEING PLOTTED";

void write_line(Screen& screen, std::string_view text) {
  screen.print_text(text);
  screen.end_line();
}

// The screen holds its output back; what it holds must be out before the user
// is asked to answer it.
class FlushingInput : public LineInput {
 public:
  FlushingInput(Screen& screen, LineInput& input) : screen_(screen), input_(input) {}
  InputLine read_line() override {
    screen_.flush();
    return input_.read_line();
  }
  bool break_requested() override { return input_.break_requested(); }

 private:
  Screen& screen_;
  LineInput& input_;
};

void check_break(LineInput& input) {
  if (input.break_requested()) throw BreakRequest{};
}

// Steps 8 to 15, from the label lines to the end: the same whether the
// values came from the dialogue or from a caller.
int plot_phases(Screen& screen, LineInput& input, const DialogueValues& dialogue, LoadedData& data,
                std::optional<TextFile>& cmn_file, std::vector<PlotRunOutcome::Stratum>* strata_read = nullptr);

// Steps that end normally return the status; every failure leaves by an
// exception, after the files opened in here have been closed on the way out.
int run_phases(Screen& screen, LineInput& input, DialogueValues& dialogue, LoadedData& data) {
  screen.clear();
  reset_column_ranges(data);

  dialogue.cmn_file_name = ask_text(screen, input, kCmnFileQuestion);
  std::optional<TextFile> cmn_file = TextFile::open(dialogue.cmn_file_name, "communications file");
  dialogue.strat_file_name = ask_text(screen, input, kStratFileQuestion);
  dialogue.strata_wanted = !dialogue.strat_file_name.empty();
  dialogue.plot_file_name = ask_text(screen, input, kPlotFileQuestion);

  if (cmn_file->at_end_of_data()) {
    write_line(screen, "ERROR END");
    return kExitFailed;
  }
  load_header(*cmn_file, data);

  for (;;) {
    screen.end_line();
    screen.print_text("THERE ARE ");
    screen.print_number(data.row_count);
    screen.print_text(" ROWS AND ");
    screen.print_number(data.column_count);
    screen.print_text(" COLUMNS.");
    screen.end_line();
    ask_page_size(screen, input, dialogue.XPAGE, dialogue.YPAGE);
    if (dialogue.XPAGE > 0.0f && dialogue.YPAGE > 0.0f) break;
    write_line(screen, "BOTH MUST BE POSITIVE-TRY AGAIN.");
  }
  return plot_phases(screen, input, dialogue, data, cmn_file);
}

int plot_phases(Screen& screen, LineInput& input, const DialogueValues& dialogue, LoadedData& data,
                std::optional<TextFile>& cmn_file, std::vector<PlotRunOutcome::Stratum>* strata_read) {
  load_labels(*cmn_file, data);
  screen.clear();
  screen.move_to(1, 1);
  write_line(screen, kRowCounterHeading);
  load_rows(*cmn_file, data, [&](int row) {
    check_break(input);
    screen.move_to(1, 1);
    screen.print_number(static_cast<std::int16_t>(row));
    screen.end_line();
  });
  cmn_file.reset();

  screen.move_to(2, 1);
  write_line(screen, kColumnCounterHeading);
  check_break(input);
  const Layout layout = compute_layout(dialogue.XPAGE, dialogue.YPAGE, data);

  PlotWriter writer(dialogue.plot_file_name, dialogue.folder, dialogue.name_form);
  writer.keep_input(dialogue.cmn_file_name);
  writer.keep_input(dialogue.strat_file_name);
  draw_plot(dialogue, data, layout, writer, screen);
  check_break(input);
  if (dialogue.strata_wanted) {
    auto strata = std::make_unique<StrataData>();
    {
      TextFile strat_file = TextFile::open(dialogue.strat_file_name, "strat file", dialogue.folder, dialogue.name_form);
      load_strata(strat_file, *strata);
    }
    if (strata_read != nullptr) {
      for (int k = 1; k <= strata->stratum_count; ++k) {
        strata_read->push_back({strata->stratum_names[k], strata->stratum_start[k], strata->stratum_end[k]});
      }
    }
    draw_strata(*strata, layout, writer);
    check_break(input);
  }
  finish_plot(writer);
  writer.close();
  return kExitDone;
}

// The run with its values given: what the dialogue would have asked is
// checked as the dialogue checks it, and refused where it would ask again.
int given_phases(Screen& screen, LineInput& input, DialogueValues& dialogue, LoadedData& data,
                 std::vector<PlotRunOutcome::Stratum>& strata_read) {
  reset_column_ranges(data);
  dialogue.strata_wanted = !dialogue.strat_file_name.empty();
  std::optional<TextFile> cmn_file =
      TextFile::open(dialogue.cmn_file_name, "communications file", dialogue.folder, dialogue.name_form);
  if (cmn_file->at_end_of_data()) {
    write_line(screen, "ERROR END");
    return kExitFailed;
  }
  load_header(*cmn_file, data);
  if (!(dialogue.XPAGE > 0.0f && dialogue.YPAGE > 0.0f)) {
    write_line(screen, "BOTH MUST BE POSITIVE");
    return kExitFailed;
  }
  return plot_phases(screen, input, dialogue, data, cmn_file, &strata_read);
}

// No answers to give; a break is a stop request of the process.
class NoAnswers : public LineInput {
 public:
  InputLine read_line() override { return {}; }
  bool break_requested() override { return cmn::stop_requested(); }
};

// The lines a run writes for its user, without the progress display: every
// line written at a fixed place of the screen is left out.
class MessageScreen : public Screen {
 public:
  void clear() override { in_progress_display_ = false; }
  void move_to(int, int) override { in_progress_display_ = true; }
  void end_line() override {
    if (!in_progress_display_) messages.push_back(line_);
    line_.clear();
    in_progress_display_ = false;
  }
  void start_line() override {
    if (!line_.empty()) end_line();
  }
  std::vector<std::string> messages;

 protected:
  void write_item(std::string_view item) override { line_ += item; }

 private:
  std::string line_;
  bool in_progress_display_ = false;
};

template <typename Phases>
int run_reported(Screen& screen, Phases phases) {
  int status = kExitFailed;
  try {
    status = phases();
    screen.start_line();
  } catch (const BreakRequest&) {
    screen.start_line();
    write_line(screen, "*Break*");
    status = cmn::stop_requested() ? cmn::stop_exit_status() : kExitBreak;
  } catch (const Stop& stop) {
    if (!stop.shown_before().empty()) {
      screen.print_text(stop.shown_before());
      screen.end_line();
    }
    screen.start_line();
    write_line(screen, stop.place().empty() ? stop.message() : stop.message() + " " + stop.place());
    status = kExitFailed;
  } catch (const std::exception& failure) {
    // Not a failure of any input: report it rather than crash, files closed.
    screen.start_line();
    write_line(screen, std::string("Internal error: ") + failure.what());
    status = kExitFailed;
  }
  screen.flush();
  return status;
}

}  // namespace

int run_cmnplot(Screen& screen, LineInput& input) {
  auto dialogue = std::make_unique<DialogueValues>();
  auto data = std::make_unique<LoadedData>();
  FlushingInput flushing_input(screen, input);
  return run_reported(screen, [&] { return run_phases(screen, flushing_input, *dialogue, *data); });
}

PlotRunOutcome run_cmnplot_with(const PlotRunRequest& request) {
  auto dialogue = std::make_unique<DialogueValues>();
  dialogue->cmn_file_name = request.cmn_file_name;
  dialogue->strat_file_name = request.strat_file_name;
  dialogue->plot_file_name = request.plot_file_name;
  dialogue->XPAGE = request.XPAGE;
  dialogue->YPAGE = request.YPAGE;
  dialogue->folder = request.folder;
  dialogue->name_form = request.name_form;
  auto data = std::make_unique<LoadedData>();
  // Rows beyond the tables are refused by the loading.
  for (std::size_t r = 0; r < request.gaps.size() && r < static_cast<std::size_t>(kMaxRows); ++r) {
    data->gaps[r + 1] = request.gaps[r];
  }
  MessageScreen screen;
  NoAnswers input;
  PlotRunOutcome outcome;
  outcome.status = run_reported(screen, [&] { return given_phases(screen, input, *dialogue, *data, outcome.strata); });
  outcome.messages = std::move(screen.messages);
  return outcome;
}

}  // namespace cmnplot
