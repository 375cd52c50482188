#include "data_set_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "dataset/dataset_error.h"
#include "dataset/dataset_writer.h"
#include "failure.h"

namespace cmndata {
namespace {

Failure failure_of(const dataset::DataSetError& e, const std::string& name) {
  if (e.fault() == dataset::Fault::stopped) throw Stopped();
  switch (e.fault()) {
    case dataset::Fault::open_refused:
    case dataset::Fault::read_refused:
    case dataset::Fault::write_refused: return file_failure(name, std::strerror(e.error_number()));
    default: break;
  }
  return file_failure(name, e.what());
}

}  // namespace

std::unique_ptr<TableSource> open_table(const std::string&, const std::string& name) {
  throw file_failure(name, "data sets cannot be read yet");
}

struct DataSetSink::State {
  explicit State(OutputFile& f) : file(f) {}
  OutputFile& file;
  std::optional<dataset::DataSetFileWriter> writer;
  std::int16_t announced = 0;
};

DataSetSink::DataSetSink(OutputFile& file) : state_(std::make_unique<State>(file)) {}
DataSetSink::~DataSetSink() = default;

void DataSetSink::header(const TableHeader& header) {
  const int fd = ::dup(state_->file.fd());
  if (fd < 0) throw file_failure(state_->file.path(), std::strerror(errno));
  try {
    state_->writer.emplace(cmn::UniqueFd(fd), state_->file.path());
    state_->writer->write_header(header);
  } catch (const dataset::DataSetError& e) {
    throw failure_of(e, state_->file.path());
  }
  state_->announced = header.row_count;
}

void DataSetSink::row(const TableRow& row) {
  try {
    state_->writer->write_row(row);
  } catch (const dataset::DataSetError& e) {
    throw failure_of(e, state_->file.path());
  }
}

void DataSetSink::finish(std::int16_t rows) {
  try {
    if (rows == state_->announced) {
      state_->writer->finish();
    } else if (state_->file.patchable()) {
      state_->writer->finish(rows);
    } else {
      throw file_failure(state_->file.path(), "the row count cannot be put in the header of a pipe");
    }
  } catch (const dataset::DataSetError& e) {
    throw failure_of(e, state_->file.path());
  }
}

}  // namespace cmndata
