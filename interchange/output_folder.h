#pragma once
// The folder a many-file command writes into (-o DIR), checked before any
// work so that a run of a thousand files does not fail a thousand times.

#include <string>
#include <string_view>

namespace cmndata {

// Makes `folder` usable or throws Failure, whose message names the folder at
// fault (the caller reports it and ends with status 1: the command line is
// well formed, the file system refuses it):
//   * an existing folder must take a new file (tried by creating one, so a
//     read-only mount is refused for root too);
//   * a missing folder is made, but only the last one: a missing parent is
//     more likely a typing error than a wish for a new tree;
//   * a path that exists and is not a folder, or whose parent is not a
//     folder, is refused.
void prepare_output_folder(const std::string& folder);

// Whether `path` names a folder (through links): where an -o of one input
// means a folder to write into rather than the file to write.
bool is_folder(const std::string& path);

// `folder`/`input`'s last name with its last extension replaced by
// `extension` (given with its dot, ".csv"): "a/CORE.SET" in "out" gives
// "out/CORE.csv". A name without an extension gets it added; a leading dot
// is part of the name, not an extension.
std::string output_path_in(std::string_view folder, std::string_view input, std::string_view extension);

}  // namespace cmndata
