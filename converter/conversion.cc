#include "conversion.h"

#include "common/stop_signals.h"
#include "communications_writer.h"
#include "data_set_file_error.h"
#include "dataset/dataset_error.h"
#include "dataset/dataset_reader.h"
#include "dataset/record_file.h"
#include "file_error.h"
#include "file_error_report.h"
#include "name_resolution.h"

namespace cmnmake {

namespace {

constexpr std::string_view kDataSetPrompt = "ENTER NAME OF TESSARA INPUT FILE: ";
constexpr std::string_view kCommunicationsPrompt = "ENTER A NAME FOR THE COMMUNICATIONS FILE: ";

std::string ask(Console& console, std::string_view prompt) {
  console.write(prompt);
  return console.read_answer(prompt.substr(0, prompt.size() - 1));
}

void end_message(Console& console, std::string_view message) {
  if (console.counter_shown()) console.end_line();
  console.write(message);
  console.end_line();
}

// Opens both files and converts; returns the exit status of a run that did
// not end on a file error.
int convert(Console& console, const std::string& command_line, CommunicationsWriter& writer) {
  std::string data_set_answer = ask(console, kDataSetPrompt);
  std::string communications_answer = ask(console, kCommunicationsPrompt);
  NameWordList words(command_line);

  std::string data_set_name = resolve_name(data_set_answer, kDataSetUnit, words, console);
  check_file_name(data_set_name);
  dataset::RecordFile data_set;
  // What the data set's reader finds wrong is reported as a file error naming it.
  const auto on_data_set = [&](auto step) {
    try {
      return step();
    } catch (const dataset::DataSetError& error) {
      if (error.fault() == dataset::Fault::stopped) throw StopRequested();
      throw file_error_of(error, data_set_name);
    }
  };
  on_data_set([&] { data_set.open_record_file(host_path(data_set_name)); });

  std::string communications_name = resolve_name(communications_answer, kCommunicationsUnit, words, console);
  check_file_name(communications_name);
  writer.open_communications_file(host_path(communications_name), communications_name, data_set.identity());

  const dataset::Header header = on_data_set([&] { return dataset::read_header(data_set); });
  writer.write_header_line(header.row_count, header.column_count);
  writer.write_label_lines(header.labels.data(), header.column_count);

  dataset::Row row;
  for (int i = 1; i <= header.row_count; ++i) {
    if (cmn::stop_requested()) throw StopRequested();
    if (on_data_set([&] { return dataset::read_row(data_set, header.column_count, row); }) != dataset::ReadStatus::ok) {
      end_message(console, "UNEXPECTED END-OF-FILE");
      writer.close_communications_file();
      return kExitUnexpectedEnd;
    }
    writer.write_row_lines(static_cast<std::int16_t>(i), row.identifier.data(), row.first_integer,
                           row.second_integer, row.values.data(), row.qualifiers.data(), header.column_count);
    console.show_row_counter(i);
  }
  // Closed before the message: a last write that fails must not follow a
  // report of success.
  writer.close_communications_file();
  end_message(console, "NORMAL END-OF-PROGRAM");
  return kExitNormal;
}

// Ends the run on a stop request: the message, then the complete rows
// written out. The request is forgotten first so that those last writes are
// made; a second request ends their wait.
int end_on_stop(Console& console, CommunicationsWriter& writer) {
  const int status = cmn::stop_exit_status();
  cmn::clear_stop_request();
  if (console.awaiting_answer()) console.end_line();
  end_message(console, "INTERRUPTED");
  try {
    writer.close_communications_file();
  } catch (const FileError& close_error) {
    report_file_error(close_error, console);
  } catch (const StopRequested&) {
  }
  return status;
}

}  // namespace

int run_conversion(Console& console, const std::string& command_line) {
  int status = kExitFileError;
  {
    CommunicationsWriter writer;
    try {
      status = convert(console, command_line, writer);
    } catch (const FileError& error) {
      report_file_error(error, console);
      // What was written before the failure is kept; a failure to keep it is
      // reported too.
      try {
        writer.close_communications_file();
      } catch (const FileError& close_error) {
        report_file_error(close_error, console);
      } catch (const StopRequested&) {
      }
    } catch (const StopRequested&) {
      status = end_on_stop(console, writer);
    } catch (const InputEnded& ended) {
      console.end_line();
      console.write("NO ANSWER TO \"" + ended.question() + "\" - STANDARD INPUT ENDED");
      console.end_line();
      status = kExitNoAnswer;
    } catch (const std::exception& failure) {
      // Not a failure of any input: reported rather than a crash, and the
      // lines written so far kept by the writer as it goes.
      console.end_line();
      console.write(std::string("INTERNAL ERROR: ") + failure.what());
      console.end_line();
      status = kExitInternalError;
    }
  }
  console.flush();
  return status;
}

}  // namespace cmnmake
