// The data-set reader (record file, header, rows) on any bytes, checked
// against a slow model of the container that splits the whole file into
// records first, and with every value and integer it yields rendered as the
// communications file renders it.

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "common/integer_field.h"
#include "communications/value_field.h"
#include "converter/data_set_file_error.h"
#include "converter/file_error.h"
#include "dataset/dataset_reader.h"
#include "dataset/record_file.h"
#include "fuzz/input_file.h"

namespace {

using dataset::ReadStatus;

// One record put together from its blocks. `bytes` holds the content of whole blocks only, and is
// kept even when `end` tells of a failure.
struct ModelRecord {
  std::string bytes;
  ReadStatus end = ReadStatus::ok;  // ok when a closing block ended it
};

// Walks the container block by block. A lead byte up to 0x80 gives the length of a record's
// closing block, 0x81 means 128 bytes with more to follow, 0x82 ends the data, and anything higher
// is bad. A record of 200 bytes is thus a 0x81 block of 128 and a closing block of 72.
class ModelFile {
 public:
  explicit ModelFile(std::string_view data) : data_(data) {}

  ModelRecord next() {
    ModelRecord record;
    for (;;) {
      if (pos_ >= data_.size()) return end(record, ReadStatus::end_of_data);
      const auto lead = static_cast<std::uint8_t>(data_[pos_++]);
      if (lead == 0x82) return end(record, ReadStatus::end_of_data);
      if (lead >= 0x83) return end(record, ReadStatus::bad_lead_byte);
      const std::size_t length = lead == 0x81 ? 128 : lead;
      // The extra one is the byte that follows each block's content; it must be there, but its
      // value is not looked at. A block cut short adds nothing to the record. pos_ is at most the
      // size here, so the subtraction cannot wrap.
      if (data_.size() - pos_ < length + 1) return end(record, ReadStatus::end_of_data);
      record.bytes.append(data_.substr(pos_, length));
      pos_ += length + 1;
      if (lead != 0x81) return record;
    }
  }

 private:
  ModelRecord end(ModelRecord& record, ReadStatus why) {
    // Moving to the end makes every later call report end_of_data, so nothing is read past a
    // failure.
    pos_ = data_.size();
    record.end = why;
    return record;
  }
  std::string_view data_;
  std::size_t pos_ = 1;  // after the file mark
};

// What taking `need` bytes of a record must give: the bytes that stand in its
// complete blocks serve, whatever ended the record.
ReadStatus take_status(const ModelRecord& record, std::size_t need) {
  // If a whole block of 128 bytes is followed by a bad lead byte, taking 12 bytes still succeeds;
  // only a need above 128 meets the bad byte.
  if (record.bytes.size() >= need) return ReadStatus::ok;
  return record.end != ReadStatus::ok ? record.end : ReadStatus::record_too_short;
}

// ... and reading the whole record: passing over its rest meets what ended it.
ReadStatus record_status(const ModelRecord& record, std::size_t need) {
  const ReadStatus taken = take_status(record, need);
  return taken != ReadStatus::ok ? taken : record.end;
}

// Reads little-endian, from the highest byte down: 34 12 gives 0x1234. The caller makes sure that
// at + size lies within the bytes. Signed fields are cast at the call.
std::uint32_t le(const std::string& bytes, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = v << 8 | static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)]);
  return v;
}

// Infinities and NaNs are held only to printable characters; finite values are checked digit by
// digit. The spare byte in the field stays zero.
void check_value_field(float value) {
  char field[communications::kValueFieldWidth + 1] = {};
  communications::write_value_field(value, field);
  for (char c : std::string_view(field, communications::kValueFieldWidth)) FUZZ_CHECK(c >= 0x20 && c < 0x7F);
  if (!std::isfinite(value)) return;
  const std::string_view text(field, communications::kValueFieldWidth);
  // Negative zero compares equal too, so it must be shown without a sign.
  if (value == 0.0f) {
    FUZZ_CHECK(text == "  .0E+00");
    return;
  }
  // " d.dE+xx" or "-d.dE-xx": one digit before the point, never 0, then the
  // two-digit rounding of the value.
  FUZZ_CHECK(text[0] == (value < 0 ? '-' : ' '));
  FUZZ_CHECK(text[1] >= '1' && text[1] <= '9' && text[2] == '.' && text[3] >= '0' && text[3] <= '9');
  FUZZ_CHECK(text[4] == 'E' && (text[5] == '+' || text[5] == '-'));
  FUZZ_CHECK(text[6] >= '0' && text[6] <= '9' && text[7] >= '0' && text[7] <= '9');
  const double shown = std::strtod(std::string(text).c_str(), nullptr);
  const int exponent = (text[5] == '-' ? -1 : 1) * ((text[6] - '0') * 10 + (text[7] - '0'));
  // The last digit shown is worth ten to the exponent - 1. For 1.2E+03 that is 100, so the value
  // may be 50 away: 1234 is off by 34 and passes. The tiny factor allows for rounding in the
  // double arithmetic.
  const double half_step = 0.5 * std::pow(10.0, exponent - 1);
  FUZZ_CHECK(std::fabs(shown - static_cast<double>(value)) <= half_step * (1 + 1e-9));
}

void check_integer_field(std::int32_t value, int width) {
  char field[12] = {};
  cmn::write_integer_field(value, width, field);
  const std::string text(field, static_cast<std::size_t>(width));
  const std::string digits = std::to_string(value);
  // In a width of 5, -42 is padded on the left to three characters of digits and sign after two
  // spaces, while 123456 becomes five asterisks. The sign counts towards the width.
  if (digits.size() > static_cast<std::size_t>(width)) {
    FUZZ_CHECK(text == std::string(static_cast<std::size_t>(width), '*'));
  } else {
    FUZZ_CHECK(text == std::string(static_cast<std::size_t>(width) - digits.size(), ' ') + digits);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::InputFile input;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string& path = input.hold(bytes);

  dataset::RecordFile file;
  try {
    file.open_record_file(path);
  } catch (const dataset::DataSetError& fault) {
    const cmnmake::FileError error = cmnmake::file_error_of(fault, "DATA.SET");
    // Together with the check after the try block, this pins opening to the first byte alone: it
    // fails exactly when the input is empty or does not start with 0x4B.
    FUZZ_CHECK(size == 0 || data[0] != 0x4B);
    FUZZ_CHECK(error.kind() == cmnmake::ErrorKind::blocking && error.code() == cmnmake::kCodeNoFileMark);
    return 0;
  }
  FUZZ_CHECK(size > 0 && data[0] == 0x4B);

  // From here the model and the reader go in step, one record for the header and one for each row,
  // so a next() too many or too few would compare different records.
  ModelFile model(bytes);
  const ModelRecord header_record = model.next();
  dataset::Header header;
  try {
    header = dataset::read_header(file);
  } catch (const dataset::DataSetError& fault) {
    const cmnmake::FileError error = cmnmake::file_error_of(fault, "DATA.SET");
    FUZZ_CHECK(error.file_name() == "DATA.SET");
    // The expected fault follows the order of reading: the fixed part must be there first, then
    // the column count is judged, and only then are the labels and the record's end looked at. A
    // bad count therefore outranks a record that is cut short after it.
    ReadStatus status = take_status(header_record, dataset::kHeaderFixedSize);
    if (status == ReadStatus::ok) {
      // The count is signed, so the bytes FF FF mean -1 and are refused as out of range.
      const auto columns = static_cast<std::int16_t>(le(header_record.bytes, 10, 2));
      if (columns < 0 || columns > dataset::kMaxColumns) {
        FUZZ_CHECK(error.kind() == cmnmake::ErrorKind::data_format &&
                   error.code() == cmnmake::kCodeColumnCountOutOfRange);
        return 0;
      }
      status = record_status(header_record, dataset::kHeaderFixedSize + dataset::kLabelSize * columns);
    }
    switch (status) {
      case ReadStatus::bad_lead_byte:
        FUZZ_CHECK(error.kind() == cmnmake::ErrorKind::blocking && error.code() == 1262);
        break;
      case ReadStatus::record_too_short:
        FUZZ_CHECK(error.kind() == cmnmake::ErrorKind::operation && error.code() == 1252);
        break;
      case ReadStatus::end_of_data:
        FUZZ_CHECK(error.kind() == cmnmake::ErrorKind::operation && error.code() == 1298);
        break;
      case ReadStatus::ok: FUZZ_CHECK(false && "header refused although the model reads it");
    }
    return 0;
  }

  const int columns = header.column_count;
  FUZZ_CHECK(columns >= 0 && columns <= dataset::kMaxColumns);
  FUZZ_CHECK(header_record.end == ReadStatus::ok);
  // A header record may be longer than its labels need; the surplus is passed over.
  FUZZ_CHECK(header_record.bytes.size() >= dataset::kHeaderFixedSize + dataset::kLabelSize * columns);
  FUZZ_CHECK(header.row_count == static_cast<std::int16_t>(le(header_record.bytes, 8, 2)));
  for (int c = 0; c < columns; ++c)
    FUZZ_CHECK(std::memcmp(header.labels[static_cast<std::size_t>(c)].data(), header_record.bytes.data() + 12 + 8 * c,
                           8) == 0);
  check_integer_field(header.row_count, 5);
  check_integer_field(header.column_count, 3);

  const std::size_t need = dataset::row_record_size(columns);
  const int words = dataset::packed_word_count(columns);
  dataset::Row row;
  // A zero or negative row count is accepted in the header and simply gives no rows.
  for (int i = 1; i <= header.row_count; ++i) {
    const ModelRecord record = model.next();
    const ReadStatus status = dataset::read_row(file, columns, row);
    FUZZ_CHECK(status == record_status(record, need));
    // The row is compared only after a good read, and the first failure ends the run, once both
    // sides agree on its cause.
    if (status != ReadStatus::ok) break;

    FUZZ_CHECK(std::memcmp(row.identifier.data(), record.bytes.data() + 2, 16) == 0);
    FUZZ_CHECK(row.leading_integer == static_cast<std::int16_t>(le(record.bytes, 0, 2)));
    FUZZ_CHECK(row.first_integer == static_cast<std::int32_t>(le(record.bytes, 18, 4)));
    FUZZ_CHECK(row.second_integer == static_cast<std::int32_t>(le(record.bytes, 22, 4)));
    check_integer_field(row.first_integer, 8);
    check_integer_field(row.second_integer, 8);
    for (int c = 0; c < columns; ++c) {
      const float value = row.values[static_cast<std::size_t>(c)];
      // Bits are compared, not floats, since a NaN never equals itself and the two zeros would
      // pass for each other.
      std::uint32_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      FUZZ_CHECK(bits == le(record.bytes, 26 + 4 * static_cast<std::size_t>(c), 4));
      check_value_field(value);
    }
    // Each word read as a number of m octal digits, its first digit the first column's code.
    for (int k = 0; k < words; ++k) {
      // The packed words stand after the 26 fixed bytes and the four-byte values. With 7 columns
      // they start at offset 54, and the second word covers the 2 columns left over from the first
      // five.
      const std::uint32_t word = le(record.bytes, 26 + 4 * static_cast<std::size_t>(columns) + 2 * k, 2);
      const int m = std::min(5, columns - 5 * k);
      // Keeps the low m octal digits and drops the bits above them; for m = 2 that is the
      // remainder by 64.
      std::uint32_t rest = word % (1u << (3 * m));
      // Digits come off the low end, so the columns are filled backwards. Octal 21 with m = 2
      // gives 'B' for the second column of the group, then 'L' for the first.
      for (int j = m - 1; j >= 0; --j, rest /= 8)
        FUZZ_CHECK(row.qualifiers[static_cast<std::size_t>(5 * k + j)] == " BLNGTH*"[rest % 8]);
    }
  }
  return 0;
}
