#pragma once
// The numbers zonation works on: one row per sample in depth order, one
// column per variable, every value finite.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace zonation {

// Column after column: a transform works down a column, and the distances
// from one row to a run of rows go down each column side by side.
struct Matrix {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<double> values;  // values[column * rows + row]

  Matrix() = default;
  Matrix(std::size_t row_count, std::size_t column_count)
      : rows(row_count), columns(column_count), values(row_count * column_count) {}
  double& at(std::size_t row, std::size_t column) { return values[column * rows + row]; }
  double at(std::size_t row, std::size_t column) const { return values[column * rows + row]; }
};

// A value that cannot be used, at its place (counted from 0), so that the
// caller can name the row and the column as its user knows them.
class CellError : public std::runtime_error {
 public:
  CellError(std::size_t row, std::size_t column, const std::string& what)
      : std::runtime_error(what), row_(row), column_(column) {}
  std::size_t row() const { return row_; }
  std::size_t column() const { return column_; }

 private:
  std::size_t row_, column_;
};

}  // namespace zonation
