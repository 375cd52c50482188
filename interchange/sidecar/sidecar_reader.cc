/*
 * Reads a sidecar of the older layout into a Sidecar, holding the whole text and a tree of its
 * values in memory. Parser turns the text into Json nodes that remember where they began. Reader
 * then checks the type and range of each node asked for and throws with that node's place.
 * parse_sidecar walks the tree with it, key by key, so the order of keys in the file does not
 * matter and unknown keys are ignored.
 */
#include "interchange/sidecar/sidecar_reader.h"

#include <charconv>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <variant>

#include "common/failure.h"

namespace cmndata {
namespace {

// Json and its containers refer to each other. The shared pointers in the variant break the
// circle, and copying a node shares its children instead of copying them.
struct Json;
using Object = std::vector<std::pair<std::string, Json>>;
using Array = std::vector<Json>;

struct Json {
  std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> v;
  // Where the value begins, counted from 1, so that a wrong value found after parsing can still be
  // located.
  long line = 0, column = 0;
};

class Parser {
 public:
  // Both strings are held by reference and must outlive the parser.
  Parser(const std::string& text, const std::string& name) : t_(text), name_(name) {}

  Json document() {
    Json j = value(0);
    space();
    if (i_ < t_.size()) fail("text after the JSON object");
    return j;
  }

  [[noreturn]] void fail(const std::string& what) const { throw cmn::place_failure(name_, line_, column_, what); }

 private:
  // Each character taken passes through here, as a jump of i_ alone would leave line and column
  // behind. i_ must be inside the text.
  void advance() {
    if (t_[i_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++i_;
  }
  void space() {
    while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\n' || t_[i_] == '\r' || t_[i_] == '\t')) advance();
  }
  void expect(char c) {
    space();
    if (i_ >= t_.size() || t_[i_] != c) fail(std::string("'") + c + "' expected");
    advance();
  }

  Json value(int depth) {
    // The outermost value has depth 0. A container at depth 16 is still accepted but must be
    // empty, as its entries would be at 17. The limit also bounds the recursion.
    if (depth > 16) fail("nested too deeply");
    space();
    Json j;
    // Noted after the white space is skipped, so that the place is that of the value's first
    // character.
    j.line = line_;
    j.column = column_;
    if (i_ >= t_.size()) fail("the text ends where a value is due");
    const char c = t_[i_];
    if (c == '{') {
      advance();
      auto o = std::make_shared<Object>();
      space();
      if (i_ < t_.size() && t_[i_] == '}') {
        advance();
      } else {
        for (;;) {
          space();
          // Also reached after a comma, so {"a": 1,} is refused here: a key must follow.
          if (i_ >= t_.size() || t_[i_] != '"') fail("a key in double quotes expected");
          std::string key = string();
          expect(':');
          // Repeated keys are all kept, in order; Reader::find later takes the first.
          o->emplace_back(std::move(key), value(depth + 1));
          space();
          if (i_ < t_.size() && t_[i_] == ',') {
            advance();
            continue;
          }
          expect('}');
          break;
        }
      }
      j.v = o;
    } else if (c == '[') {
      advance();
      auto a = std::make_shared<Array>();
      space();
      if (i_ < t_.size() && t_[i_] == ']') {
        advance();
      } else {
        for (;;) {
          a->push_back(value(depth + 1));
          space();
          if (i_ < t_.size() && t_[i_] == ',') {
            advance();
            continue;
          }
          expect(']');
          break;
        }
      }
      j.v = a;
    } else if (c == '"') {
      j.v = string();
    } else if (t_.compare(i_, 4, "null") == 0) {
      // A new Json already holds nullptr, the variant's first alternative, so only the text has to
      // be passed.
      for (int k = 0; k < 4; ++k) advance();
    } else if (t_.compare(i_, 4, "true") == 0) {
      for (int k = 0; k < 4; ++k) advance();
      j.v = true;
    } else if (t_.compare(i_, 5, "false") == 0) {
      for (int k = 0; k < 5; ++k) advance();
      j.v = false;
    } else {
      double d = 0;
      // from_chars uses a point as the decimal mark whatever the locale. What starts no value,
      // such as the ']' in "[1,]", fails here.
      const auto r = std::from_chars(t_.data() + i_, t_.data() + t_.size(), d);
      if (r.ec != std::errc() || r.ptr == t_.data() + i_) fail("a value expected");
      while (t_.data() + i_ < r.ptr) advance();
      j.v = d;
    }
    return j;
  }

  // To be called with i_ at the opening quote; on return i_ is just past the closing one. Serves
  // keys and values alike.
  std::string string() {
    advance();  // the opening quote
    std::string s;
    for (;;) {
      if (i_ >= t_.size()) fail("a string is not closed");
      const char c = t_[i_];
      advance();
      if (c == '"') break;
      if (c == '\\') {
        if (i_ >= t_.size()) fail("a string is not closed");
        const char e = t_[i_];
        advance();
        switch (e) {
          case '"': s += '"'; break;
          case '\\': s += '\\'; break;
          case '/': s += '/'; break;
          case 'n': s += '\n'; break;
          case 't': s += '\t'; break;
          case 'r': s += '\r'; break;
          case 'b': s += '\b'; break;
          case 'f': s += '\f'; break;
          case 'u': {
            // Checked first, as from_chars is given a range of four characters that must lie
            // inside the text.
            if (i_ + 4 > t_.size()) fail("a \\u escape needs four hex digits");
            unsigned cp = 0;
            const auto r = std::from_chars(t_.data() + i_, t_.data() + i_ + 4, cp, 16);
            // Fewer than four digits taken means that another character stood among them, as in
            // "00g1".
            if (r.ptr != t_.data() + i_ + 4) fail("a \\u escape needs four hex digits");
            for (int k = 0; k < 4; ++k) advance();
            if (cp < 0x80) {
              s += static_cast<char>(cp);
            } else if (cp < 0x800) {
              s += static_cast<char>(0xC0 | (cp >> 6));
              s += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
              s += static_cast<char>(0xE0 | (cp >> 12));
              s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
              s += static_cast<char>(0x80 | (cp & 0x3F));
            }
            break;
          }
          default: fail("an unknown escape in a string");
        }
        continue;
      }
      s += c;
    }
    return s;
  }

  const std::string& t_;
  const std::string& name_;
  std::size_t i_ = 0;
  long line_ = 1, column_ = 1;
};

class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}
  [[noreturn]] void fail(const Json& at, const std::string& what) const {
    throw cmn::place_failure(name_, at.line, at.column, what);
  }
  // The reference points into the tree and is good only while some node still holds that object;
  // in parse_sidecar, doc does.
  const Object& object(const Json& j) const {
    if (auto* o = std::get_if<std::shared_ptr<Object>>(&j.v)) return **o;
    fail(j, "an object expected");
  }
  const Array& array(const Json& j) const {
    if (auto* a = std::get_if<std::shared_ptr<Array>>(&j.v)) return **a;
    fail(j, "an array expected");
  }
  const std::string& text(const Json& j) const {
    if (auto* s = std::get_if<std::string>(&j.v)) return *s;
    fail(j, "a string expected");
  }
  long integer(const Json& j, long least, long most) const {
    if (auto* d = std::get_if<double>(&j.v)) {
      // The range is tested first because casting a double that does not fit a long is undefined.
      // The last comparison refuses fractions: 5.0 is taken as 5, 5.5 is not.
      if (*d >= static_cast<double>(least) && *d <= static_cast<double>(most) && *d == static_cast<double>(static_cast<long>(*d))) {
        return static_cast<long>(*d);
      }
    }
    fail(j, "a whole number from " + std::to_string(least) + " to " + std::to_string(most) + " expected");
  }
  std::string bytes(const Json& j, std::size_t size) const {
    const std::string& h = text(j);
    if (h.size() != 2 * size) fail(j, std::to_string(size) + " bytes in hex expected");
    std::string out;
    for (std::size_t k = 0; k < size; ++k) {
      unsigned b = 0;
      const auto r = std::from_chars(h.data() + 2 * k, h.data() + 2 * k + 2, b, 16);
      // A character that is no hex digit stops from_chars short of the end of the pair.
      if (r.ptr != h.data() + 2 * k + 2) fail(j, "hex digits expected");
      out += static_cast<char>(b);
    }
    return out;
  }
  const Json* find(const Object& o, std::string_view key) const {
    for (const auto& [k, v] : o) {
      if (k == key) return &v;
    }
    return nullptr;
  }
  // `at` is the object that lacks the key, as a missing key has no place of its own.
  const Json& need(const Object& o, const Json& at, std::string_view key) const {
    if (const Json* j = find(o, key)) return *j;
    fail(at, "the key \"" + std::string(key) + "\" is missing");
  }

 private:
  const std::string& name_;
};

}  // namespace

Sidecar parse_sidecar(const std::string& text, const std::string& name) {
  Parser parser(text, name);
  const Json doc = parser.document();
  Reader r(name);
  const Object& top = r.object(doc);
  Sidecar s;
  // The version is looked at before the other keys, so a sidecar of another version is reported as
  // such and not as one with missing keys.
  if (r.integer(r.need(top, doc, "cmndata_sidecar"), 0, 1000) != kSidecarVersion) {
    r.fail(r.need(top, doc, "cmndata_sidecar"), "a sidecar of another version");
  }
  const Json& enc = r.need(top, doc, "encoding");
  const auto page = cmn::code_page_named(r.text(enc));
  if (!page) r.fail(enc, "unknown encoding '" + r.text(enc) + "'");
  s.encoding = *page;
  const std::string unused = r.bytes(r.need(top, doc, "header_unused"), kHeaderUnusedBytes);
  for (std::size_t k = 0; k < kHeaderUnusedBytes; ++k) s.header_unused[k] = static_cast<unsigned char>(unused[k]);
  s.rows_announced = static_cast<int>(r.integer(r.need(top, doc, "rows_announced"), 0, kMaxRows));
  for (const Json& l : r.array(r.need(top, doc, "labels"))) {
    const Object& o = r.object(l);
    SidecarLabel label;
    label.column = static_cast<int>(r.integer(r.need(o, l, "column"), 1, kMaxColumns));
    const std::string b = r.bytes(r.need(o, l, "bytes"), label.bytes.size());
    std::copy(b.begin(), b.end(), label.bytes.begin());
    s.labels.push_back(label);
  }
  // Row numbers start at 1, so 0 lets any first row pass. Each later one must be greater than the
  // one before, which refuses repeats too.
  int last_row = 0;
  for (const Json& e : r.array(r.need(top, doc, "rows"))) {
    const Object& o = r.object(e);
    SidecarRow row;
    row.row = static_cast<int>(r.integer(r.need(o, e, "row"), 1, kMaxRows));
    if (row.row <= last_row) r.fail(e, "the rows are not in order");
    last_row = row.row;
    // Optional, like the NaNs below: without the key the row's identifier stays unset, which
    // differs from one of 16 zero bytes.
    if (const Json* id = r.find(o, "identifier")) {
      const std::string b = r.bytes(*id, kIdentifierBytes);
      Identifier bytes{};
      std::copy(b.begin(), b.end(), bytes.begin());
      row.identifier = bytes;
    }
    if (const Json* nans = r.find(o, "nans")) {
      for (const Json& n : r.array(*nans)) {
        const Object& no = r.object(n);
        SidecarNan nan;
        nan.column = static_cast<int>(r.integer(r.need(no, n, "column"), 1, kMaxColumns));
        const std::string b = r.bytes(r.need(no, n, "bits"), 4);
        // The first byte is the highest, so "7fc00001" gives 0x7FC00001. The casts to unsigned
        // char prevent sign extension of bytes from 0x80 up.
        nan.bits = (static_cast<std::uint32_t>(static_cast<unsigned char>(b[0])) << 24) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(b[1])) << 16) |
                   (static_cast<std::uint32_t>(static_cast<unsigned char>(b[2])) << 8) |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(b[3]));
        // All exponent bits must be set and the mantissa must not be 0; 7f800000, infinity, fails
        // the second test.
        if ((nan.bits & 0x7F800000u) != 0x7F800000u || (nan.bits & 0x007FFFFFu) == 0) {
          r.fail(n, "the bits of a NaN expected");
        }
        row.nans.push_back(nan);
      }
    }
    s.rows.push_back(std::move(row));
  }
  return s;
}

Sidecar read_sidecar(const std::string& path) {
  // Opened as binary so that the parser sees the bytes as they are stored and counts columns by
  // them.
  std::ifstream in(path, std::ios::binary);
  if (!in) throw cmn::file_failure(path, "cannot be read");
  std::ostringstream text;
  text << in.rdbuf();
  // The temporary string lives until the call returns, which is as long as the parser refers to
  // it. An empty file gives an empty text, which the parser refuses as ending where a value is
  // due.
  return parse_sidecar(text.str(), path);
}

}  // namespace cmndata
