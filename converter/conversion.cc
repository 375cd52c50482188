#include "converter/conversion.h"

#include <functional>
#include <sstream>

#include "common/stop_signals.h"
#include "communications/communications_writer.h"
#include "converter/communications_file_error.h"
#include "converter/data_set_file_error.h"
#include "converter/file_error.h"
#include "converter/file_error_report.h"
#include "converter/name_resolution.h"
#include "dataset/dataset_error.h"
#include "dataset/dataset_reader.h"
#include "dataset/record_file.h"

namespace cmnmake {

namespace {

using communications::CommunicationsWriter;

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

// Where the communications file's name is resolved: after the data set is
// open, as the dialogue's blank answer may ask for it only then.
using CommunicationsNaming = std::function<void(CommunicationsWriter&, const dataset::RecordFile&)>;

// What a caller of convert_named is shown of the conversion.
struct Watch {
  std::function<void(const dataset::Header&)> header;
  std::function<void(const dataset::Row&)> row;
};

// Opens the data set, has the communications file opened, and converts;
// returns the exit status of a run that did not end on a file error.
int convert_data_set(Console& console, const std::string& data_set_name, const std::string& data_set_path,
                     const CommunicationsNaming& open_communications, CommunicationsWriter& writer,
                     bool check_name = true, const Watch& watch = {}) {
  if (check_name) check_file_name(data_set_name);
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
  on_data_set([&] { data_set.open_record_file(data_set_path); });
  open_communications(writer, data_set);

  const dataset::Header header = on_data_set([&] { return dataset::read_header(data_set); });
  if (watch.header) watch.header(header);
  on_communications_file([&] {
    writer.write_header_line(header.row_count, header.column_count);
    writer.write_label_lines(header.labels.data(), header.column_count);
  });

  dataset::Row row;
  for (int i = 1; i <= header.row_count; ++i) {
    if (cmn::stop_requested()) throw StopRequested();
    if (on_data_set([&] { return dataset::read_row(data_set, header.column_count, row); }) != dataset::ReadStatus::ok) {
      end_message(console, "UNEXPECTED END-OF-FILE");
      on_communications_file([&] { writer.close_communications_file(); });
      return kExitUnexpectedEnd;
    }
    on_communications_file([&] {
      writer.write_row_lines(static_cast<std::int16_t>(i), row.identifier.data(), row.first_integer, row.second_integer,
                             row.values.data(), row.qualifiers.data(), header.column_count);
    });
    if (watch.row) watch.row(row);
    console.show_row_counter(i);
  }
  // Closed before the message: a last write that fails must not follow a
  // report of success.
  on_communications_file([&] { writer.close_communications_file(); });
  end_message(console, "NORMAL END-OF-PROGRAM");
  return kExitNormal;
}

int convert(Console& console, const std::string& command_line, CommunicationsWriter& writer) {
  std::string data_set_answer = ask(console, kDataSetPrompt);
  std::string communications_answer = ask(console, kCommunicationsPrompt);
  NameWordList words(command_line);

  std::string data_set_name = resolve_name(data_set_answer, kDataSetUnit, words, console);
  return convert_data_set(
      console, data_set_name, host_path(data_set_name),
      [&](CommunicationsWriter& out, const dataset::RecordFile& data_set) {
        std::string communications_name = resolve_name(communications_answer, kCommunicationsUnit, words, console);
        check_file_name(communications_name);
        on_communications_file([&] {
          out.open_communications_file(host_path(communications_name), communications_name, data_set.identity());
        });
      },
      writer);
}

// Ends the run on a stop request: the message, then the complete rows
// written out. A run that owns the process forgets the request first so that
// those last writes are made (a second request ends their wait); a caller's
// request is left standing for the caller to act on.
enum class StopRequestOwner { this_run, caller };

// Closes the file after the run ended otherwise; a failure to keep its lines
// is reported too, and a second stop request gives up those still unwritten.
void close_keeping_lines(CommunicationsWriter& writer, Console& console) {
  try {
    on_communications_file([&] { writer.close_communications_file(); });
  } catch (const FileError& close_error) {
    report_file_error(close_error, console);
  } catch (const StopRequested&) {
  }
}

int end_on_stop(Console& console, CommunicationsWriter& writer, StopRequestOwner owner) {
  const int status = cmn::stop_exit_status();
  console.after_stop();
  if (owner == StopRequestOwner::this_run) cmn::clear_stop_request();
  if (console.awaiting_answer()) console.end_line();
  end_message(console, "INTERRUPTED");
  close_keeping_lines(writer, console);
  return status;
}

// Runs `body` and reports how it ended.
template <typename Body>
int run_reported(Console& console, StopRequestOwner owner, Body body) {
  int status = kExitFileError;
  {
    CommunicationsWriter writer;
    try {
      status = body(writer);
    } catch (const FileError& error) {
      report_file_error(error, console);
      // What was written before the failure is kept; a failure to keep it is
      // reported too.
      close_keeping_lines(writer, console);
    } catch (const StopRequested&) {
      status = end_on_stop(console, writer, owner);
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

// The lines of a console transcript, without the row counter's line (the one
// that each count rewrites after a CR) and without empty lines.
std::vector<std::string> message_lines(const std::string& transcript) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < transcript.size()) {
    std::size_t end = transcript.find("\r\n", start);
    if (end == std::string::npos) end = transcript.size();
    const std::string line = transcript.substr(start, end - start);
    if (!line.empty() && line.front() != '\r') lines.push_back(line);
    start = end + 2;
  }
  return lines;
}

}  // namespace

int run_conversion(Console& console, const std::string& command_line) {
  return run_reported(console, StopRequestOwner::this_run,
                      [&](CommunicationsWriter& writer) { return convert(console, command_line, writer); });
}

ConversionOutcome convert_named(const NamedConversion& request) {
  std::ostringstream transcript;
  // No answer is ever read: the names are given.
  Console console(-1, transcript, false);
  ConversionOutcome outcome;
  outcome.status = run_reported(console, StopRequestOwner::caller, [&](CommunicationsWriter& writer) {
    const std::string data_set_path =
        request.data_set_path.empty() ? host_path(request.data_set_name) : request.data_set_path;
    return convert_data_set(
        console, request.data_set_name, data_set_path,
        [&](CommunicationsWriter& out, const dataset::RecordFile& data_set) {
          if (request.check_names) check_file_name(request.communications_name);
          on_communications_file([&] {
            out.open_communications_file(request.communications_path.empty() ? host_path(request.communications_name)
                                                                             : request.communications_path,
                                         request.communications_name, data_set.identity());
          });
        },
        writer, request.check_names, Watch{request.on_header, request.on_row});
  });
  outcome.messages = message_lines(transcript.str());
  return outcome;
}

}  // namespace cmnmake
