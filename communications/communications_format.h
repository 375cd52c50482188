#pragma once
// The communications file's layout, in one place: the writer (cmnmake) and
// the reader (cmnplot) take every column and width from here. Columns are
// counted from 0 (the first character of a line is column 0).
//
//   header line   RRRRR CCC                       row count, column count
//   label lines   " LLLLLLLL" for each column, four a line, a blank after a short line
//   row line      NNNNN IIIIIIII IIIIIIII AAAAAAAA BBBBBBBB
//   value lines   " VVVVVVVVQ" for each column, four a line, a blank after a short line
//
// Every line ends with CR LF; none is longer than 40 characters. A value that
// is not finite is written as an asterisk, a word and asterisks: *#INF***,
// *#IND*** (the indefinite NaN), *#NAN***.

#include <cstddef>

namespace communications {

inline constexpr char kLineEnd[] = "\r\n";
inline constexpr std::size_t kLineEndSize = 2;
inline constexpr std::size_t kLongestLine = 40;

// Labels and values go four to a line, each after a blank.
inline constexpr int kItemsPerLine = 4;

// Header line.
inline constexpr int kRowCountWidth = 5;
inline constexpr std::size_t kColumnCountStart = 6;
inline constexpr int kColumnCountWidth = 3;
inline constexpr std::size_t kHeaderLineWidth = kColumnCountStart + kColumnCountWidth;

// Label lines.
inline constexpr std::size_t kLabelWidth = 8;
inline constexpr std::size_t kLabelItemWidth = 1 + kLabelWidth;  // the blank before it
inline constexpr std::size_t kFullLabelLineWidth = kItemsPerLine * kLabelItemWidth;

// Row line: the row number, the identifier in two halves of 8, the two row
// integers.
inline constexpr int kRowNumberWidth = 5;
inline constexpr std::size_t kIdentifierHalfWidth = 8;
inline constexpr std::size_t kIdentifierFirstHalfStart = 6;
inline constexpr std::size_t kIdentifierSecondHalfStart = 15;
inline constexpr std::size_t kFirstIntegerStart = 23;
inline constexpr std::size_t kSecondIntegerStart = 32;
inline constexpr int kRowIntegerWidth = 8;
inline constexpr std::size_t kRowLineWidth = kSecondIntegerStart + kRowIntegerWidth;

// Value lines: a blank, the value field, the qualifier character.
inline constexpr std::size_t kValueFieldWidth = 8;
inline constexpr std::size_t kValueItemWidth = 1 + kValueFieldWidth + 1;
inline constexpr std::size_t kFullValueLineWidth = kItemsPerLine * kValueItemWidth;

// The words of the values that are not finite, after the field's first
// character.
inline constexpr char kNonFiniteMark = '*';
inline constexpr std::size_t kNonFiniteWordLength = 4;
inline constexpr char kInfinityWord[] = "#INF";
inline constexpr char kIndefiniteWord[] = "#IND";
inline constexpr char kNanWord[] = "#NAN";

// The label and value lines: how many there are for `columns` items (one,
// a lone blank, for none), and where the item j of a line (from 0) begins,
// after its blank.
constexpr int group_count(int columns) { return columns <= 0 ? 1 : (columns + kItemsPerLine - 1) / kItemsPerLine; }
constexpr std::size_t label_start(int j) { return static_cast<std::size_t>(j) * kLabelItemWidth + 1; }
constexpr std::size_t value_start(int j) { return static_cast<std::size_t>(j) * kValueItemWidth + 1; }
constexpr std::size_t qualifier_column(int j) { return value_start(j) + kValueFieldWidth; }

static_assert(kRowLineWidth == kLongestLine && kFullValueLineWidth == kLongestLine);
static_assert(qualifier_column(kItemsPerLine - 1) + 1 == kFullValueLineWidth);
static_assert(kIdentifierSecondHalfStart == kIdentifierFirstHalfStart + kIdentifierHalfWidth + 1);

}  // namespace communications
