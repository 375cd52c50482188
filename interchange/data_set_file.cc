#include "data_set_file.h"

#include "failure.h"

namespace cmndata {

// Built on the data-set library once it is in the tree.
std::unique_ptr<TableSource> open_table(const std::string&, const std::string& name) {
  throw file_failure(name, "data sets cannot be read yet");
}

struct DataSetSink::State {};
DataSetSink::DataSetSink(OutputFile&) : state_(std::make_unique<State>()) {}
DataSetSink::~DataSetSink() = default;
void DataSetSink::header(const TableHeader&) {}
void DataSetSink::row(const TableRow&) {}
void DataSetSink::finish(std::int16_t) {}

}  // namespace cmndata
