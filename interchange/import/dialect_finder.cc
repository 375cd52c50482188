/*
 * Settles the separator, decimal mark, code page and input encoding of a table, and converts
 * single-byte text to UTF-8. find_dialect drives it: options and descriptor are reconciled first,
 * and only a separator or decimal mark neither of them settled is sniffed from the sample records.
 * The separator is sniffed before the decimal mark, since numbers can be looked for only in
 * records already cut into fields. Each setting carries its source, which decides whether to sniff
 * and what note() reports.
 */
#include "interchange/import/dialect_finder.h"

#include <array>

#include "common/failure.h"
#include "interchange/csv/csv_scanner.h"
#include "interchange/report.h"

namespace cmndata::import {
namespace {

constexpr std::array<char, 3> kSeparators = {',', ';', '\t'};

// The characters 80 to 9F of Windows-1252; 0 where it has none (those bytes
// stand for the control characters of the same number, as in latin1).
constexpr std::array<char32_t, 32> kWindows1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                       0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Three bytes are the most written, enough for characters below 10000 hex, which covers the single
// bytes and the table above. 20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string decimal_named(char d) { return std::string("'") + d + "'"; }

// How many fields each sampled record has under `separator`; nothing when a
// record cannot be split so (a quote in the wrong place).
std::optional<std::vector<std::size_t>> field_counts(const std::vector<std::string_view>& sample, char separator) {
  std::vector<std::size_t> counts;
  std::vector<csv::Field> fields;
  std::string copy;
  for (std::string_view record : sample) {
    // Splitting works on a copy, so the sample keeps its text for the next separator tried.
    copy.assign(record);
    const std::size_t size = csv::without_line_end(copy.data(), copy.size());
    // An empty last line ends the table.
    if (size == 0) continue;
    try {
      csv::split_fields(copy.data(), size, 1, {separator, '.'}, "", fields);
    } catch (const cmn::Failure&) {
      // One record that cannot be split rules the separator out altogether; sniff_decimal merely
      // skips such a record.
      return std::nullopt;
    }
    counts.push_back(fields.size());
  }
  return counts;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Whether `text` is digits, `mark`, digits (a sign first allowed).
bool decimal_number_with(std::string_view text, char mark) {
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  const std::size_t at = text.find(mark);
  // "3,14" passes; ",5" and "5," do not, as digits must stand on both sides. A second mark fails
  // the digit test below, so "1,234,567" is no decimal number, but "1,234" is taken as one.
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i != at && !is_digit(text[i])) return false;
  }
  return true;
}

std::optional<char> sniff_separator(const std::vector<std::string_view>& sample, std::string_view name) {
  std::vector<char> fitting;
  for (char s : kSeparators) {
    const auto counts = field_counts(sample, s);
    // A separator that does not occur leaves one field per record, which says nothing, so at least
    // two are asked for.
    if (!counts || counts->empty() || counts->front() < 2) continue;
    bool same = true;
    for (std::size_t n : *counts) same = same && n == counts->front();
    if (same) fitting.push_back(s);
  }
  // Two can fit at once: if every record looks like "1,5;2,5", the comma cuts each into three
  // fields and the semicolon into two. Guessing could misread the whole table, so the user must
  // choose.
  if (fitting.size() > 1) {
    std::string options;
    for (char s : fitting) {
      options += (options.empty() ? "" : " or ") + std::string("--delimiter ") +
                 (s == '\t' ? std::string("'\\t'") : "'" + std::string(1, s) + "'");
    }
    throw cmn::place_failure(name, 1, 1,
                             "the first lines are cut alike by " + delimiter_named(fitting[0]) + " and " +
                                 delimiter_named(fitting[1]) + ": say which with " + options);
  }
  if (fitting.empty()) return std::nullopt;
  return fitting.front();
}

char sniff_decimal(const std::vector<std::string_view>& sample, char separator, std::string_view name) {
  bool point = false, comma = false;
  std::vector<csv::Field> fields;
  std::string copy;
  // Starts at the second record, because the first is taken as the header and its names are no
  // evidence.
  for (std::size_t r = 1; r < sample.size(); ++r) {
    copy.assign(sample[r]);
    const std::size_t size = csv::without_line_end(copy.data(), copy.size());
    try {
      csv::split_fields(copy.data(), size, 1, {separator, '.'}, "", fields);
    } catch (const cmn::Failure&) {
      continue;
    }
    for (const csv::Field& f : fields) {
      point = point || decimal_number_with(f.text, '.');
      comma = comma || decimal_number_with(f.text, ',');
    }
  }
  if (point && comma) {
    throw cmn::place_failure(name, 2, 1,
                             "the first lines hold numbers with a decimal point and numbers with a decimal comma: say "
                             "which with --decimal . or --decimal ,");
  }
  // With no decimal number of either kind in the sample, the point is assumed.
  return comma ? ',' : '.';
}

template <typename T>
void settle(Setting<T>& s, const std::optional<T>& given, const std::optional<T>& recorded, const DialectRecorded* r,
            const std::string& option, const auto& named) {
  // An option that repeats what the descriptor records is accepted; only a different value is
  // refused. r is read only when a value was recorded.
  if (given && recorded && *given != *recorded) {
    throw UsageError(option + " " + named(*given) + " contradicts the descriptor " + shown(r->descriptor) +
                     ", which records " + named(*recorded) + "; leave the option out");
  }
  // Past the check the two values are equal or at least one is absent, so the order of the offers
  // cannot change the value, only the source kept with it.
  s.offer(recorded, Source::descriptor);
  s.offer(given, Source::command_line);
}

}  // namespace

// The match is exact, case included: "UTF-8" gives nothing.
std::optional<InputEncoding> input_encoding_named(std::string_view name) {
  if (name == "utf-8" || name == "utf8") return InputEncoding::utf8;
  if (name == "windows-1252" || name == "cp1252") return InputEncoding::windows1252;
  if (name == "latin1" || name == "iso-8859-1") return InputEncoding::latin1;
  return std::nullopt;
}

// Each name returned is one that input_encoding_named accepts.
std::string_view input_encoding_name(InputEncoding e) {
  switch (e) {
    case InputEncoding::utf8: return "utf-8";
    case InputEncoding::windows1252: return "windows-1252";
    case InputEncoding::latin1: return "latin1";
  }
  return "utf-8";
}

std::string as_utf8(InputEncoding e, std::string_view bytes) {
  if (e == InputEncoding::utf8) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  for (char ch : bytes) {
    // Without the cast a byte from 80 up could be negative where char is signed, and miss both the
    // table and its own character number.
    const auto b = static_cast<unsigned char>(ch);
    char32_t c = b;
    // Byte 80 becomes 20AC under Windows-1252 but stays 80 under latin1, where a byte's number is
    // its character's number.
    if (e == InputEncoding::windows1252 && b >= 0x80 && b < 0xA0 && kWindows1252High[b - 0x80] != 0) {
      c = kWindows1252High[b - 0x80];
    }
    append_utf8(out, c);
  }
  return out;
}

std::string delimiter_named(char separator) {
  return separator == '\t' ? "the tab" : "'" + std::string(1, separator) + "'";
}

// Only a sniffed value other than the comma or the point is worth telling, so an ordinary
// comma-separated table gives an empty note.
std::string FoundDialect::note() const {
  std::string found;
  if (separator.source == Source::sniffed && separator.value != ',') {
    found = "the delimiter " + (separator.value == '\t' ? std::string("tab") : delimiter_named(separator.value));
  }
  if (decimal.source == Source::sniffed && decimal.value != '.') {
    found += (found.empty() ? "the decimal mark " : " and the decimal mark ") + decimal_named(decimal.value);
  }
  if (found.empty()) return "";
  return found + " found in the first lines; --delimiter and --decimal choose others";
}

FoundDialect find_dialect(const DialectGiven& given, const DialectRecorded* recorded,
                          const std::vector<std::string_view>& sample, std::string_view name) {
  FoundDialect d;
  // Empty settings take the place of an absent descriptor, so settle needs no separate case for
  // it.
  const DialectRecorded none;
  const DialectRecorded& r = recorded != nullptr ? *recorded : none;
  const auto as_char = [](char c) { return c == '\t' ? std::string("'\\t'") : "'" + std::string(1, c) + "'"; };
  settle(d.separator, given.separator, r.separator, &r, "--delimiter", as_char);
  settle(d.decimal, given.decimal, r.decimal, &r, "--decimal", as_char);
  settle(d.code_page, given.code_page, r.code_page, &r, "--encoding",
         [](cmn::CodePage p) { return std::string(cmn::code_page_name(p)); });
  d.input_encoding.offer(given.input_encoding, Source::command_line);
  if (d.separator.source == Source::fallback) {
    d.separator.offer(sniff_separator(sample, name), Source::sniffed);
  }
  // In a table cut at commas a decimal comma would clash with the separator, so the sample is not
  // searched for one.
  if (d.decimal.source == Source::fallback && d.separator.value != ',') {
    d.decimal.offer(std::optional<char>(sniff_decimal(sample, d.separator.value, name)), Source::sniffed);
  }
  // Checked last, once both values are final, since they may come from different sources:
  // "--decimal ," on a table whose commas separate the fields ends here.
  if (d.decimal.value == d.separator.value) {
    throw UsageError("--decimal , needs another separator: --delimiter ';' or --tsv");
  }
  return d;
}

}  // namespace cmndata::import
