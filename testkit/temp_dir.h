#pragma once
// A fresh folder per test, removed with everything in it when the test ends.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testkit {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path file(std::string_view name) const { return path_ / name; }

  // Writes bytes to a file in the folder and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view bytes) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file; throws std::runtime_error when it cannot be read.
std::string read_file(const std::filesystem::path& path);

// The first `lines` lines of `text`, each ended by CR LF.
std::string first_lines(const std::string& text, std::size_t lines);

// The lines, each ended by CR LF, as the programs end theirs.
std::string crlf(const std::vector<std::string>& lines);

// The names in a folder, sorted: what a run left behind.
std::vector<std::string> names_in(const std::filesystem::path& dir);

}  // namespace testkit
