/*
 * Turns the JSON text of a descriptor, or of a 1.0 sidecar, into a Descriptor in one pass. The
 * JSON parser pulls its bytes through InputIterator from Input and reports what it finds to
 * Events, which tracks the path of keys and indexes and hands each plain value with its path to
 * Reader. Reader stores the values it knows and passes over the rest; a label or a kept row is
 * gathered in label_ or row_ and joins the result when its object ends. Errors and stops leave as
 * exceptions straight through the parser, and finish() may be called only after the parser is
 * done.
 */
#include "interchange/sidecar/descriptor_reader.h"

#include <fcntl.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <variant>

#include <nlohmann/json.hpp>

#include "common/failure.h"
#include "common/interruptible_io.h"
#include "common/stop_signals.h"
#include "common/unique_fd.h"

namespace cmndata {
namespace {

namespace key = descriptor_key;

// The bytes of the descriptor, from a file or memory, with the place of the
// last one taken. The place is counted only when asked for and at a refill,
// and a NUL or the size limit is found once a buffer, so that the parser's
// byte-at-a-time reading stays a compare and a load.
class Input {
 public:
  // The text is read where it lies, so it must outlive the Input. With fd_ empty, refill() reports
  // the end once the text is used up.
  Input(std::string name, std::string_view text) : name_(std::move(name)), data_(text.data()), size_(text.size()) {
    find_stop();
  }
  // Starts with no bytes at hand: at_, stop_ and size_ are all 0, so the first next() goes to
  // next_slow(), which makes the first read.
  Input(std::string name, cmn::UniqueFd fd)
      : name_(std::move(name)), fd_(std::move(fd)), buffer_(std::size_t{1} << 16, '\0') {
    data_ = buffer_.data();
  }

  // The next byte, or -1 at the end.
  int next() {
    if (at_ == stop_) return next_slow();
    return static_cast<unsigned char>(data_[at_++]);
  }

  const std::string& name() const { return name_; }
  long line() {
    count_place();
    return line_;
  }
  // Counted in bytes, not characters. column_ is 0 before the first byte and just after a line
  // end, which a message gives as column 1.
  long column() {
    count_place();
    return column_ == 0 ? 1 : column_;
  }

 private:
  // Reached when at_ meets stop_, and tells the reasons apart in order: the bytes are used up, a
  // NUL, or the size limit. A refill sets a new stop_, so after it the next byte is usually a
  // plain one again.
  int next_slow() {
    while (at_ == size_) {
      if (!refill()) return -1;
    }
    if (at_ != stop_) return static_cast<unsigned char>(data_[at_++]);
    count_place();
    if (data_[at_] == '\0') {
      ++at_;
      counted_ = at_;
      ++column_;
      // The parser would take it for the end of the text.
      throw cmn::place_failure(name_, line_, column(), "not JSON: a NUL byte");
    }
    throw cmn::place_failure(
        name_, line_, column_,
        "larger than " + std::to_string(kLargestDescriptorBytes >> 20) + " MiB: not a descriptor cmndata wrote");
  }

  // Where next() must look closer: the end of the bytes at hand, a NUL, or
  // the byte past the largest descriptor.
  void find_stop() {
    stop_ = size_;
    // An empty text may come with a null data_, which memchr must not be given.
    if (at_ == size_) return;
    if (const void* nul = std::memchr(data_ + at_, '\0', size_ - at_)) {
      stop_ = static_cast<std::size_t>(static_cast<const char*>(nul) - data_);
    }
    // Cannot wrap below 0: a buffer is replaced only when used up, which needs all of it to lie
    // within the limit. After 4096 full buffers of 64 KiB the 256 MiB are reached and this is 0:
    // one more byte is refused, while a file ending right there is taken.
    const std::size_t allowed = kLargestDescriptorBytes - taken_before_;
    if (allowed < stop_) stop_ = allowed;
  }

  void count_place() {
    if (counted_ == at_) return;
    const char* from = data_ + counted_;
    const char* to = data_ + at_;
    const char* last = nullptr;
    for (const char* p = from; (p = static_cast<const char*>(std::memchr(p, '\n', to - p))) != nullptr; ++p) {
      ++line_;
      last = p;
    }
    column_ = last ? to - last - 1 : column_ + (to - from);
    counted_ = at_;
  }

  bool refill() {
    if (!fd_) return false;
    // The read below overwrites the buffer, so its line ends have to be counted first.
    count_place();
    const cmn::IoResult r = cmn::read_some(fd_.get(), buffer_.data(), buffer_.size());
    if (r.stopped()) throw cmn::StopRequested();
    if (r.error != 0) throw cmn::file_failure(name_, std::strerror(r.error));
    if (r.bytes == 0) return false;
    // size_ is still the length of the buffer just used up. find_stop() needs both the new total
    // and the new size_, so it comes last.
    taken_before_ += size_;
    at_ = counted_ = 0;
    size_ = r.bytes;
    find_stop();
    return true;
  }

  std::string name_;
  cmn::UniqueFd fd_;
  std::string buffer_;
  // Points into buffer_ or the caller's text. An Input must therefore stay where it was built; the
  // iterators and the Reader refer to it and do not copy it.
  const char* data_ = nullptr;
  std::size_t at_ = 0, size_ = 0, stop_ = 0;
  std::size_t counted_ = 0;       // place counted up to here
  std::size_t taken_before_ = 0;  // in the buffers before this one
  long line_ = 1, column_ = 0;
};

// An input iterator over Input for the JSON parser: one object is at the
// end, the others read.
class InputIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  InputIterator() = default;
  // Takes a byte at once, so Input is one byte ahead of what the parser has been given.
  explicit InputIterator(Input& input) : input_(&input) { current_ = input_->next(); }
  char operator*() const { return static_cast<char>(current_); }
  InputIterator& operator++() {
    current_ = input_->next();
    return *this;
  }
  InputIterator operator++(int) {
    InputIterator was = *this;
    ++*this;
    return was;
  }
  // Tells only the end from what is not the end: two iterators that still read are equal wherever
  // they stand. That is enough for comparing with the end iterator.
  bool operator==(const InputIterator& other) const { return at_end() == other.at_end(); }
  bool operator!=(const InputIterator& other) const { return !(*this == other); }

 private:
  bool at_end() const { return input_ == nullptr || current_ < 0; }
  Input* input_ = nullptr;
  int current_ = -1;
};

// A string is the parser's own, lent for the call: taking it would make the
// lexer grow its buffer again for every string.
using Value = std::variant<std::nullptr_t, bool, std::int64_t, std::uint64_t, double, const std::string*>;

// Where a value stands: the keys and indexes from the top.
struct Step {
  // In "cmndata": {"kept": [{"row": 5}]} the 5 has the path cmndata, kept, index 0, row: four
  // steps, each using one of the two members.
  std::string key;  // in an object
  long index = -1;  // in an array
};
using Path = std::vector<Step>;

// The descriptor from the parser's events.
class Reader {
 public:
  explicit Reader(Input& input) : input_(input) {}

  // The place is that of the last byte taken from Input, which runs slightly ahead of the parser,
  // so it can lie just past the value at fault.
  [[noreturn]] void fail(const std::string& what) const {
    throw cmn::place_failure(input_.name(), input_.line(), input_.column(), what);
  }

  void value(const Path& path, const Value& v) {
    // The depth and the keys pick the target. Keys of 1.0 stand at the top and those of version 2
    // under "cmndata"; both are matched without asking which format this is, since the version may
    // come later in the text. A path that matches nothing is ignored, whatever its type.
    const std::size_t depth = path.size();
    const auto at = [&](std::size_t i, std::string_view k) { return depth > i && path[i].key == k; };
    if (depth == 1 && at(0, key::kLegacyVersion)) {
      legacy_ = true;
      if (integer(v, 0, 1000) != kLegacySidecarVersion) fail("a sidecar of another version");
      version_seen_ = true;
    } else if (depth == 1 && at(0, key::kEncoding)) {
      // A version 2 descriptor has this key as well, so it is only stored here; finish() looks it
      // up for a 1.0 sidecar alone.
      legacy_encoding_ = text(v);
    } else if (depth == 1 && at(0, key::kHeaderUnused)) {
      unused(v);
    } else if (depth == 1 && at(0, key::kRowsAnnounced)) {
      d_.rows_announced = static_cast<int>(integer(v, -32768, 32767));
    } else if (depth == 3 && at(0, key::kLabels)) {
      label(path[2].key, v);
    } else if (depth >= 3 && at(0, key::kRows)) {
      // Here the path is rows, index, key, so a row's own keys start at path[2]. Under "cmndata"
      // they lie one step deeper, hence the 3 in own().
      kept(path, 2, key::kLegacyNans, v);
    } else if (depth == 2 && at(0, key::kDialect) && at(1, key::kDelimiter)) {
      d_.delimiter = one_character(v);
    } else if (depth == 4 && at(0, key::kSchema) && at(1, key::kFields)) {
      field(path[2], path[3].key, v);
    } else if (depth >= 2 && at(0, key::kOwn)) {
      own(path, v);
    }
  }

  // An object ends: a kept row or label is complete.
  void end_object(const Path& path) {
    // The path is that of the object itself, its last key already dropped: cmndata, kept, index in
    // version 2, but rows, index in 1.0.
    const std::size_t depth = path.size();
    if ((depth == 3 && path[0].key == key::kOwn && path[1].key == key::kKept) ||
        (depth == 2 && path[0].key == key::kRows)) {
      finish_row();
    }
    if ((depth == 3 && path[0].key == key::kOwn && path[1].key == key::kLabels) ||
        (depth == 2 && path[0].key == key::kLabels)) {
      // integer() takes columns from 1 up, so 0 means that none was given. An empty {} in the list
      // fails here too.
      if (label_.column == 0) fail("a label without its column");
      d_.labels.push_back(label_);
      label_ = KeptLabel{};
    }
  }

  Descriptor finish() {
    if (!version_seen_) fail("not a descriptor of cmndata: it has neither \"cmndata\" nor \"cmndata_sidecar\"");
    if (legacy_) {
      // Looked up only now, so that a 1.0 sidecar may give its encoding before or after its
      // version.
      const auto page = cmn::code_page_named(legacy_encoding_);
      if (!page) fail("unknown encoding '" + legacy_encoding_ + "'");
      d_.code_page = *page;
    }
    return std::move(d_);
  }

 private:
  std::int64_t integer(const Value& v, std::int64_t least, std::int64_t most) const {
    std::int64_t n = 0;
    bool whole = false;
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
      n = *i;
      whole = true;
    } else if (const auto* u = std::get_if<std::uint64_t>(&v)) {
      // Compared while still unsigned: 18446744073709551615 cast to a signed number is -1, which a
      // range such as -32768 to 32767 would let through. `most` must not be negative for this to
      // hold.
      whole = *u <= static_cast<std::uint64_t>(most);
      n = static_cast<std::int64_t>(*u);
    }
    if (!whole || n < least || n > most) {
      fail("a whole number from " + std::to_string(least) + " to " + std::to_string(most) + " expected");
    }
    return n;
  }

  // A delimiter or decimal mark of the dialects cmndata writes.
  char one_character(const Value& v) const {
    const std::string& t = text(v);
    if (t != "," && t != ";" && t != "\t" && t != ".") fail("one of ',', ';', '.' or a tab expected");
    return t[0];
  }

  // The reference is to the parser's own string and lasts only for the current event; whatever is
  // kept must be copied.
  const std::string& text(const Value& v) const {
    if (const auto* s = std::get_if<const std::string*>(&v)) return **s;
    fail("a string expected");
  }

  std::string bytes(const Value& v, std::size_t size) const {
    const std::string& h = text(v);
    if (h.size() != 2 * size) fail(std::to_string(size) + " bytes in hex expected");
    std::string out;
    for (std::size_t k = 0; k < size; ++k) {
      unsigned b = 0;
      const auto r = std::from_chars(h.data() + 2 * k, h.data() + 2 * k + 2, b, 16);
      // from_chars reports no error when one digit precedes a bad character: "4g" gives 4 with the
      // pointer one short. Only the pointer shows that both digits were read.
      if (r.ptr != h.data() + 2 * k + 2) fail("hex digits expected");
      out += static_cast<char>(b);
    }
    return out;
  }

  void unused(const Value& v) {
    const std::string b = bytes(v, kHeaderUnusedBytes);
    for (std::size_t k = 0; k < kHeaderUnusedBytes; ++k) d_.header_unused[k] = static_cast<unsigned char>(b[k]);
  }

  void label(const std::string& k, const Value& v) {
    if (k == key::kColumn) label_.column = static_cast<int>(integer(v, 1, kMaxColumns));
    if (k == key::kBytes) {
      const std::string b = bytes(v, label_.bytes.size());
      std::copy(b.begin(), b.end(), label_.bytes.begin());
    }
  }

  // A kept row's entry at path[base] on: its row, identifier, values.
  void kept(const Path& path, std::size_t base, std::string_view values_key, const Value& v) {
    const std::string& k = path[base].key;
    if (path.size() == base + 1) {
      if (k == key::kRow) row_.row = static_cast<int>(integer(v, 1, kMaxRows));
      if (k == key::kIdentifier) {
        const std::string b = bytes(v, dataset::kIdentifierSize);
        dataset::Identifier id{};
        std::copy(b.begin(), b.end(), id.begin());
        row_.identifier = id;
      }
      return;
    }
    if (path.size() == base + 2 && k == key::kIntegers) {
      const std::size_t index = array_index(path[base + 1], 3);
      // A new array starts as zeros, so a list of fewer than three leaves the rest 0. The first
      // number has the range of 16 bits, the other two that of 32.
      if (!row_.integers) row_.integers.emplace();
      (*row_.integers)[index] =
          static_cast<std::int32_t>(integer(v, index == 0 ? -32768 : std::numeric_limits<std::int32_t>::min(),
                                            index == 0 ? 32767 : std::numeric_limits<std::int32_t>::max()));
      return;
    }
    if (path.size() != base + 3 || k != values_key) return;
    const std::string& vk = path[base + 2].key;
    const std::size_t index = array_index(path[base + 1], kMaxColumns);
    // An entry skipped on the way to this index keeps column 0, which finish_row() refuses.
    if (row_.values.size() <= index) row_.values.resize(index + 1);
    KeptValue& kv = row_.values[index];
    if (vk == key::kColumn) kv.column = static_cast<int>(integer(v, 1, kMaxColumns));
    if (vk == key::kBits) {
      const std::string b = bytes(v, 4);
      // The highest byte comes first: "7fc00001" is 0x7FC00001. Version 2 also accepts 3f800000,
      // the number 1, as the value of a cell written empty; a 1.0 sidecar with it is refused.
      kv.bits = (static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) << 24) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 16) |
                (static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 8) |
                static_cast<std::uint32_t>(static_cast<unsigned char>(b[3]));
      // The sidecar of 1.0 lists NaN payloads only, never the plain NaN.
      if (values_key == key::kLegacyNans &&
          ((kv.bits & 0x7F800000u) != 0x7F800000u || (kv.bits & 0x007FFFFFu) == 0 || kv.bits == kPlainNanBits)) {
        fail("the bits of a NaN other than 7fc00000 expected");
      }
    }
  }

  // The place of an entry of a list that holds at most `most`.
  std::size_t array_index(const Step& step, std::size_t most) const {
    if (step.index < 0) fail("a list [...] expected, not an object");
    const auto i = static_cast<std::size_t>(step.index);
    if (i >= most) fail("a list of more than " + std::to_string(most) + " entries");
    return i;
  }

  void finish_row() {
    if (row_.row == 0) fail("a kept row without its row number");
    // Rows must rise strictly, so comparing with the last one is enough to find a repeated row: 5
    // after 5 is listed twice, 3 after 5 is out of order.
    if (!d_.kept.empty() && row_.row <= d_.kept.back().row) {
      fail(row_.row == d_.kept.back().row ? "row " + std::to_string(row_.row) + " is listed twice"
                                          : "the rows are not in order");
    }
    for (const KeptValue& kv : row_.values) {
      if (kv.column == 0) fail("a kept value without its column");
    }
    d_.kept.push_back(std::move(row_));
    // A moved-from optional still counts as holding a value, and the row number stays as it was.
    // Without a fresh KeptRow the next row would inherit both.
    row_ = KeptRow{};
  }

  void field(const Step& step, const std::string& k, const Value& v) {
    // The wide layout's fixed fields (the depth among them) and a value and
    // a qualifier a column.
    constexpr std::size_t kMostFields = 7 + 2 * static_cast<std::size_t>(kMaxColumns);
    const std::size_t i = array_index(step, kMostFields);
    // The three lists grow together, so that one index serves them all; a field that lacks a name,
    // title or unit leaves "" in its place.
    if (d_.field_names.size() <= i) {
      d_.field_names.resize(i + 1);
      d_.field_titles.resize(i + 1);
      d_.field_units.resize(i + 1);
    }
    if (k == key::kName) d_.field_names[i] = text(v);
    if (k == key::kTitle) d_.field_titles[i] = text(v);
    if (k == key::kUnit) d_.field_units[i] = text(v);
  }

  // A scale: a finite number other than 0.
  double number(const Value& v) {
    double x = 0;
    if (const auto* d = std::get_if<double>(&v)) {
      x = *d;
    } else {
      // 100 arrives as a whole number and 100.0 as a double; both give the same scale.
      x = static_cast<double>(integer(v, -1000000, 1000000));
    }
    if (!std::isfinite(x) || x == 0) fail("a finite number other than 0 expected");
    return x;
  }

  void own(const Path& path, const Value& v) {
    const std::string& k = path[1].key;
    if (path.size() == 2) {
      if (k == key::kVersion) {
        if (integer(v, 0, 1000) != kDescriptorVersion) fail("a descriptor of another version of cmndata");
        version_seen_ = true;
      } else if (k == key::kCodePage) {
        const auto page = cmn::code_page_named(text(v));
        if (!page) fail("unknown code page '" + text(v) + "'");
        d_.code_page = *page;
      } else if (k == key::kLayout) {
        d_.layout = text(v);
      } else if (k == key::kColumns) {
        d_.columns = static_cast<int>(integer(v, 0, kMaxColumns));
      } else if (k == key::kDecimal) {
        d_.decimal = one_character(v);
      } else if (k == key::kHeaderUnused) {
        unused(v);
      } else if (k == key::kRowsAnnounced) {
        d_.rows_announced = static_cast<int>(integer(v, -32768, 32767));
      } else if (k == key::kRows) {
        d_.rows = static_cast<int>(integer(v, 0, kMaxRows));
      } else if (k == key::kScale) {
        d_.scale = number(v);
      } else if (k == key::kMissingQualifier) {
        d_.missing_qualifier = dataset::marking_qualifier_named(text(v));
        if (!d_.missing_qualifier) fail("one of B L N G T H * expected");
      }
      return;
    }
    if (path.size() == 3 && k == key::kTable) {
      const std::string& t = path[2].key;
      if (t == key::kPosition) d_.table.position = text(v);
      if (t == key::kIdentifier) d_.table.id = text(v);
      if (t == key::kMissing) d_.table.missing = text(v);
      if (t == key::kScale) d_.table.scale = number(v);
    }
    if (path.size() == 4 && k == key::kLabels) label(path[3].key, v);
    if (path.size() >= 4 && k == key::kKept) kept(path, 3, key::kValues, v);
  }

  Input& input_;
  Descriptor d_;
  bool legacy_ = false;
  bool version_seen_ = false;
  std::string legacy_encoding_;
  KeptRow row_;
  KeptLabel label_;
};

// The parser's events, with the path of each value, for the Reader.
class Events {
 public:
  explicit Events(Reader& reader) : reader_(reader) {}

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(std::int64_t v) { return value(v); }
  bool number_unsigned(std::uint64_t v) { return value(v); }
  bool number_float(double v, const std::string&) { return value(v); }
  bool string(std::string& v) { return value(Value(std::in_place_type<const std::string*>, &v)); }
  bool binary(std::vector<std::uint8_t>&) { return value(nullptr); }
  bool start_object(std::size_t) {
    // Comes before the push below: the object counts as an entry of the list around it, not of
    // itself.
    enter();
    if (path_.size() > kDeepest) reader_.fail("nested too deeply");
    containers_.push_back(false);
    return true;
  }
  bool key(std::string& k) {
    // The first key of an object adds a step and later keys overwrite it, so path_ is one shorter
    // than containers_ only until that first key.
    if (path_.size() < containers_.size()) path_.emplace_back();
    path_.back().key = k;
    path_.back().index = -1;
    return true;
  }
  bool end_object() {
    // An empty object never had a key, so there is no step to drop.
    if (path_.size() == containers_.size()) path_.pop_back();
    containers_.pop_back();
    reader_.end_object(path_);
    return true;
  }
  bool start_array(std::size_t) {
    enter();
    if (path_.size() > kDeepest) reader_.fail("nested too deeply");
    containers_.push_back(true);
    // Starts at -1 because enter() adds 1 before each entry, which gives the first one index 0.
    path_.push_back(Step{{}, -1});
    return true;
  }
  bool end_array() {
    path_.pop_back();
    containers_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    // The parser's words after its own prefix: "syntax error while parsing
    // value - invalid literal; last read: '...'".
    std::string what = e.what();
    if (const std::size_t at = what.find("] "); at != std::string::npos) what = what.substr(at + 2);
    if (const std::size_t at = what.find(" at line "); at != std::string::npos) {
      const std::size_t colon = what.find(": ", at);
      if (colon != std::string::npos) what = what.substr(0, at) + what.substr(colon);
    }
    reader_.fail("not JSON: " + what);
  }

 private:
  static constexpr std::size_t kDeepest = 16;

  // A value in an array takes the next index there.
  void enter() {
    if (!containers_.empty() && containers_.back()) ++path_.back().index;
  }
  bool value(const Value& v) {
    enter();
    reader_.value(path_, v);
    return true;
  }

  Reader& reader_;
  Path path_;
  std::vector<bool> containers_;  // true for an array
};

Descriptor parse(Input& input) {
  Reader reader(input);
  Events events(reader);
  // The result needs no check: the handlers return true or throw. The parser also reads on after
  // the closing brace and refuses anything but white space there.
  nlohmann::json::sax_parse(InputIterator(input), InputIterator(), &events);
  return reader.finish();
}

}  // namespace

Descriptor read_descriptor(const std::string& path) {
  cmn::UniqueFd fd(cmn::open_interruptible(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    // An interrupted open is a stop only if one was asked for; otherwise it is reported like any
    // other error.
    if (errno == EINTR && cmn::stop_requested()) throw cmn::StopRequested();
    throw cmn::file_failure(path, std::strerror(errno));
  }
  Input input(path, std::move(fd));
  return parse(input);
}

Descriptor parse_descriptor(std::string_view text, const std::string& name) {
  Input input(name, text);
  return parse(input);
}

}  // namespace cmndata
