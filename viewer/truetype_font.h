#pragma once
// What a PDF needs of a TrueType file to embed it: its character map, its
// measures for the font descriptor, and a copy that keeps only the glyphs a
// page shows. The copy keeps every glyph's number (the others are left
// empty), so that the page's glyph numbers need no map.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>

namespace cmnview {

// A file that is not a TrueType font a PDF can embed; what() says why.
class TrueTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TrueTypeFont {
 public:
  // Reads the tables; the bytes must outlive the font. Throws TrueTypeError.
  explicit TrueTypeFont(std::span<const std::uint8_t> file);

  // The glyph of a character in the font's Unicode map, nothing where the
  // font has none.
  std::optional<std::uint16_t> glyph_of(char32_t c) const;

  int units_per_em() const { return units_per_em_; }
  int ascent() const { return ascent_; }    // font units above the base line
  int descent() const { return descent_; }  // below, negative
  int cap_height() const { return cap_height_; }
  // xMin, yMin, xMax, yMax of all glyphs.
  const std::int16_t* bounding_box() const { return bbox_; }
  int glyph_count() const { return glyph_count_; }

  // The file with only `glyphs` (and glyph 0, and the parts of composite
  // glyphs) drawn, the rest empty: the tables a PDF reader draws from.
  std::string subset(const std::set<std::uint16_t>& glyphs) const;

 private:
  struct Table {
    std::uint32_t offset = 0;
    std::uint32_t length = 0;
  };
  std::optional<Table> find(const char* tag) const;
  Table need(const char* tag) const;
  std::span<const std::uint8_t> bytes_of(Table t) const { return file_.subspan(t.offset, t.length); }
  // Glyph g's bytes in glyf, empty for a glyph without outline.
  std::span<const std::uint8_t> glyph_data(std::uint16_t g) const;

  std::span<const std::uint8_t> file_;
  int units_per_em_ = 0;
  int ascent_ = 0;
  int descent_ = 0;
  int cap_height_ = 0;
  std::int16_t bbox_[4] = {};
  int glyph_count_ = 0;
  bool long_offsets_ = false;
  Table glyf_, loca_;
  std::span<const std::uint8_t> unicode_map_;  // a format 4 subtable
};

}  // namespace cmnview
