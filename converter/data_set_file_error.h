#pragma once
// A data set that cannot be opened or whose header cannot be read, as the
// file error its report shows.

#include <string>

#include "converter/file_error.h"
#include "dataset/dataset_error.h"

namespace cmnmake {

// `file_name` is the name as the user gave it. A stop request is not a file
// error; the caller handles it before.
FileError file_error_of(const dataset::DataSetError& error, const std::string& file_name);

}  // namespace cmnmake
