#include "interchange/table_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <optional>

#include "common/failure.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"
#include "communications/communications_reader.h"
#include "dataset/dataset_error.h"
#include "dataset/dataset_writer.h"

namespace cmndata {
namespace {

// Returns the failure for the caller to throw, except for a stop, which leaves from here as
// StopRequested and so is not reported as a fault of the file. Refused calls carry an error
// number, so their text comes from strerror; the rest use the exception's own message.
cmn::Failure failure_of(const dataset::DataSetError& e, const std::string& name) {
  switch (e.fault()) {
    case dataset::Fault::stopped: throw cmn::StopRequested();
    case dataset::Fault::open_refused:
    case dataset::Fault::read_refused:
    case dataset::Fault::write_refused: return cmn::file_failure(name, std::strerror(e.error_number()));
    default: break;
  }
  return cmn::file_failure(name, e.what());
}

std::string damage_text(dataset::ReadStatus status) {
  switch (status) {
    case dataset::ReadStatus::end_of_data: return "the data set ends before the row";
    case dataset::ReadStatus::record_too_short: return "the row's record is shorter than the row needs";
    case dataset::ReadStatus::bad_lead_byte: return "a lead byte of 83 hex or above";
    case dataset::ReadStatus::ok: break;
  }
  return "damage";
}

class DataSetSource : public TableSource {
 public:
  DataSetSource(const std::string& path, const std::string& name) : name_(name) {
    try {
      reader_.emplace(path);
    } catch (const dataset::DataSetError& e) {
      throw failure_of(e, name);
    }
  }
  // For a file looked at as a data set first: what the reader finds wrong
  // passes through as it is.
  struct Unwrapped {};
  DataSetSource(const std::string& path, const std::string& name, Unwrapped) : name_(name) { reader_.emplace(path); }
  const TableHeader& header() const override { return reader_->header(); }
  bool next(dataset::Row& row) override {
    try {
      if (reader_->next_row(row)) return true;
    } catch (const dataset::DataSetError& e) {
      throw failure_of(e, name_);
    }
    if (reader_->damaged() && !damage_) {
      const auto& d = reader_->damage();
      damage_ = Damage{d.row, d.offset, damage_text(d.status)};
    }
    return false;
  }
  const std::optional<Damage>& damage() const override { return damage_; }
  bool communications_file() const override { return false; }
  int records_after_announced() override {
    try {
      return reader_->count_records_after_rows();
    } catch (const dataset::DataSetError& e) {
      throw failure_of(e, name_);
    }
  }

 private:
  std::string name_;
  std::optional<dataset::DataSetReader> reader_;
  std::optional<Damage> damage_;
};

class CommunicationsSource : public TableSource {
 public:
  CommunicationsSource(const std::string& path, const std::string& name) : reader_(path, name) {}
  const TableHeader& header() const override { return reader_.header(); }
  bool next(dataset::Row& row) override {
    if (reader_.next_row(row)) return true;
    if (reader_.ending() && !damage_) {
      damage_ = Damage{reader_.ending()->row, reader_.ending()->offset, "the communications file ends before the row"};
    }
    return false;
  }
  const std::optional<Damage>& damage() const override { return damage_; }
  bool communications_file() const override { return true; }

 private:
  communications::CommunicationsReader reader_;
  std::optional<Damage> damage_;
};

}  // namespace

std::unique_ptr<TableSource> open_table(const std::string& path, const std::string& name) {
  const std::string file = path == "-" ? "/dev/stdin" : path;
  // A data set begins with 4B, a communications file with a blank or a
  // digit. It is opened as a data set first, and again as a communications
  // file only when it is not one and is a regular file, which alone can be
  // looked at twice; anything else (a pipe, a FIFO, a device) is taken as a
  // data set. An archive's data sets are opened once each.
  try {
    return std::make_unique<DataSetSource>(file, name, DataSetSource::Unwrapped{});
  } catch (const dataset::DataSetError& e) {
    struct stat st {};
    // An empty file is no data set, and is told so.
    if (e.fault() != dataset::Fault::no_file_mark || ::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size == 0)
      throw failure_of(e, name);
  }
  return std::make_unique<CommunicationsSource>(file, name);
}

void append_row_record(std::string& out, const dataset::Row& row, int columns, std::string& scratch) {
  scratch.clear();
  dataset::append_row_content(scratch, row, columns);
  dataset::append_record(out, scratch);
}

void DataSetSink::header(const TableHeader& header) {
  bytes_.clear();
  record_.clear();
  dataset::append_file_mark(bytes_);
  dataset::append_header_content(record_, header);
  dataset::append_record(bytes_, record_);
  file_.write(bytes_);
  columns_ = header.column_count;
  announced_ = header.row_count;
}

void DataSetSink::row(const dataset::Row& row) {
  bytes_.clear();
  append_row_record(bytes_, row, columns_, record_);
  file_.write(bytes_);
}

void DataSetSink::finish(std::int16_t announced) {
  bytes_.clear();
  dataset::append_final_mark(bytes_);
  file_.write(bytes_);
  // A count that was right from the start needs no patch, so a pipe works when it was known
  // beforehand: 200 announced and 200 at the end returns here, 200 and then 180 goes on to
  // overwrite the two bytes in the header.
  if (announced == announced_) return;
  std::string count;
  dataset::append_u16(count, static_cast<std::uint16_t>(announced));
  if (!file_.patch(dataset::kRowCountFileOffset, count)) {
    throw cmn::file_failure(file_.name(), "the row count cannot be put in the header of a pipe");
  }
}

}  // namespace cmndata
