// The compiled glyphs are what Debian's own font library reads from the
// same files.

#include "viewer/hershey_glyphs.h"

#include <gtest/gtest.h>

// The library's header declares C functions without saying so.
extern "C" {
#include <hersheyfont.h>
}

#include <memory>
#include <string>
#include <vector>

namespace cmnview {
namespace {

using Strokes = std::vector<std::vector<std::pair<int, int>>>;

// Pairs a font file with the table compiled into the program. The table is held by reference, so
// it must outlive the case.
struct FontCase {
  const char* file;
  const HersheyFont& table;
};

TEST(HersheyGlyphsTest, EveryGlyphIsTheFontLibrarysReadingOfTheSameFile) {
  for (const FontCase& c :
       {FontCase{HERSHEY_TEXT_FONT, kHersheyTextFont}, FontCase{HERSHEY_GREEK_FONT, kHersheyGreekFont}}) {
    SCOPED_TRACE(c.file);
    // The C library allocates the font, so it has to be given back through the library's own
    // function, also when an assertion leaves the test early.
    const std::unique_ptr<hershey_font, decltype(&hershey_font_free)> font(hershey_jhf_font_load(c.file),
                                                                           &hershey_font_free);
    ASSERT_TRUE(font);
    std::size_t glyphs_with_strokes = 0;
    for (int byte = 0; byte < 256; ++byte) {
      SCOPED_TRACE(byte);
      const hershey_glyph* expected = hershey_font_glyph(font.get(), static_cast<unsigned char>(byte));
      Strokes expected_strokes;
      for (const hershey_path* path = expected->paths; path; path = path->next) {
        expected_strokes.emplace_back();
        for (unsigned short i = 0; i < path->nverts; ++i)
          expected_strokes.back().push_back({path->verts[i].x, path->verts[i].y});
      }
      // A signed index lets bytes before the table's first character come out negative. For a byte
      // outside the table the library must have no width and no strokes either, so the table
      // leaves out nothing that could be drawn.
      const int index = byte - c.table.first_character;
      if (index < 0 || index >= static_cast<int>(c.table.glyphs.size())) {
        EXPECT_EQ(expected->width, 0);
        EXPECT_TRUE(expected_strokes.empty());
        continue;
      }
      const HersheyGlyph& glyph = c.table.glyphs[index];
      Strokes strokes;
      for (std::size_t s = glyph.first_stroke; s < glyph.first_stroke + glyph.stroke_count; ++s) {
        strokes.emplace_back();
        // stroke_ends counts vertices through the whole font, not within a glyph: a stroke begins
        // where the one before it ended, and stroke 0 begins at 0. With ends 5 and 9, stroke 1 has
        // vertices 5 to 8.
        for (std::size_t v = s == 0 ? 0 : c.table.stroke_ends[s - 1]; v < c.table.stroke_ends[s]; ++v) {
          strokes.back().push_back({c.table.vertices[v].x, c.table.vertices[v].y});
        }
      }
      EXPECT_EQ(glyph.width, expected->width);
      EXPECT_EQ(strokes, expected_strokes);
      glyphs_with_strokes += !strokes.empty();
    }
    // Guards against a comparison of nothing with nothing, which would pass for each byte.
    EXPECT_GT(glyphs_with_strokes, 90u);
  }
}

}  // namespace
}  // namespace cmnview
