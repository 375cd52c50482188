// The diagram's PDF read back as a reader reads it: the cross-reference to
// every object, the streams at their lengths, the page's drawing decoded and
// held against what the diagram asked to be drawn, its text through the
// font's map back to characters and its widths the layout's; then Debian's
// readers of PDF check, extract and draw it.

#include "diagram/pdf_drawing.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/utf8.h"
#include "diagram/diagram.h"
#include "diagram/sans_metrics.h"
#include "diagram/test/recording_surface.h"
#include "diagram/text_measure.h"
#include "testkit/run_program.h"
#include "testkit/temp_dir.h"
#include "viewer/pdf_surface.h"
#include "viewer/svg_surface.h"
#include "viewer/truetype_font.h"

namespace diagram {
namespace {

// Just under three steps of the drawing's unit (a step is about 0.0035 mm), so a coordinate
// rounded to a step passes and one misplaced by a few steps does not.
constexpr double kTolerance = 0.01;  // mm
constexpr double kMillimetresPerStep = 25.4 / 72 / 100;

// For an object with a stream, the dictionary is the text up to the word "stream"; for one
// without, it is the whole body up to "endobj", and the optional stays empty.
struct PdfObject {
  std::string dictionary;
  std::optional<std::string> stream;  // decoded
};

// Objects are keyed by the number that references use. The root is the catalog's number from the
// trailer; it stays 0 if reading stops before the trailer and is -1 if the trailer names none.
struct PdfFile {
  std::map<int, PdfObject> objects;
  int root = 0;
};

// Inflates in rounds of 64 KiB for as long as zlib reports progress. Data cut short ends the loop
// too, since zlib then returns an error status instead of Z_OK, and the check after the loop
// reports it.
std::string inflated(std::string_view data) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  // zlib's input pointer is not const unless it is built to be so; inflate reads through it
  // without writing, so the cast changes nothing in the caller's data.
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  std::string out;
  char buffer[1 << 16];
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    status = inflate(&z, Z_NO_FLUSH);
    // What zlib left unused of the buffer is taken off its size: 70,000 bytes come out as 65,536
    // in the first round and 4,464 in the second.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END) << "a stream that does not inflate to its end";
  EXPECT_EQ(z.avail_in, 0u) << "bytes after a stream's end";
  inflateEnd(&z);
  return out;
}

// Reads the integer after the first place the key stands. Keys are passed with their trailing
// space, which keeps "/Length " from matching "/Length1 ". A missing key is a test failure and
// gives -1, so the caller goes on with a number no object has.
int number_after(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << key << " in " << text.substr(0, 200);
    return -1;
  }
  return std::stoi(text.substr(at + key.size()));
}

// The file through its cross-reference, as a reader finds its objects.
PdfFile read_pdf(const std::string& pdf) {
  PdfFile file;
  EXPECT_EQ(pdf.rfind("%PDF-1.", 0), 0u);
  EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
  // Searched from the end, as the last startxref is the one that counts and a stream's bytes could
  // hold the same word earlier.
  const std::size_t start = pdf.rfind("startxref\n");
  if (start == std::string::npos) {
    ADD_FAILURE() << "no startxref";
    return file;
  }
  // "startxref\n" is 10 characters; the number after it is a byte offset from the file's start.
  const std::size_t xref = std::stoul(pdf.substr(start + 10));
  EXPECT_EQ(pdf.compare(xref, 7, "xref\n0 "), 0) << "startxref " << xref << " is not the cross-reference";
  // "xref\n0 " is 7 characters, and the number behind it counts the entries from object 0 on, so a
  // file with 12 objects says 13.
  const int size = std::stoi(pdf.substr(xref + 7));
  // The entries begin after the line with the count. An entry is exactly 20 bytes (ten digits of
  // offset, five of generation, a letter, the spaces and the line's end), which is why entry n can
  // be read at entries + 20 * n without parsing those before it.
  const std::size_t entries = pdf.find('\n', xref + 7) + 1;
  EXPECT_EQ(pdf.substr(entries, 20), "0000000000 65535 f \n");
  // Entry 0 is the head of the list of free numbers, compared above, so objects start at 1.
  for (int n = 1; n < size; ++n) {
    const std::string entry = pdf.substr(entries + 20 * static_cast<std::size_t>(n), 20);
    EXPECT_EQ(entry.substr(10), " 00000 n \n") << n;
    const std::size_t offset = std::stoul(entry.substr(0, 10));
    const std::string head = std::to_string(n) + " 0 obj\n";
    EXPECT_EQ(pdf.compare(offset, head.size(), head), 0) << "object " << n << " is not at " << offset;
    // The offset must point at the "n 0 obj" line itself; the body starts right behind it.
    const std::size_t body = offset + head.size(), end = pdf.find("endobj\n", body);
    PdfObject object;
    const std::size_t stream = pdf.find("stream\n", body);
    // An object without a stream finds a later object's stream here, or npos; both lie past its
    // own end, so the comparison also covers the file's last object.
    if (stream < end) {
      object.dictionary = pdf.substr(body, stream - body);
      const std::size_t data = stream + 7;
      const auto length = static_cast<std::size_t>(number_after(object.dictionary, "/Length "));
      // The 11 characters are looked for exactly where /Length says the data ends, so a length one
      // too small or one too large fails alike.
      EXPECT_EQ(pdf.compare(data + length, 11, "\nendstream\n"), 0)
          << "object " << n << "'s /Length is not its stream's";
      const std::string raw = pdf.substr(data, length);
      object.stream = object.dictionary.find("/FlateDecode") != std::string::npos ? inflated(raw) : raw;
      // /Length1 is the size of a font file before compression, so it is held against the decoded
      // bytes, while /Length was held against the raw ones.
      if (object.dictionary.find("/Length1 ") != std::string::npos) {
        EXPECT_EQ(object.stream->size(), static_cast<std::size_t>(number_after(object.dictionary, "/Length1 ")));
      }
    } else {
      object.dictionary = pdf.substr(body, end - body);
    }
    file.objects[n] = std::move(object);
  }
  // The trailer has to start right where entry number `size` would, which shows that the count and
  // the entries really written agree.
  const std::size_t trailer = pdf.find("trailer\n", entries);
  EXPECT_EQ(trailer, entries + 20 * static_cast<std::size_t>(size))
      << "the cross-reference holds other than /Size entries";
  const std::string trailer_text = pdf.substr(trailer, start - trailer);
  EXPECT_EQ(number_after(trailer_text, "/Size "), size);
  file.root = number_after(trailer_text, "/Root ");

  // Every reference is to an object there is, and every object but the root is referred to.
  std::set<int> referred;
  const std::regex reference(R"((\d+) 0 R)");
  // The dictionaries alone are searched; the decoded streams are not, so digits in a drawing or a
  // font cannot pass for a reference.
  for (const auto& [n, object] : file.objects) {
    for (std::sregex_iterator r(object.dictionary.begin(), object.dictionary.end(), reference), last; r != last; ++r) {
      const int to = std::stoi((*r)[1]);
      EXPECT_TRUE(file.objects.contains(to)) << "object " << n << " refers to " << to << ", which is not there";
      // A reference from an object to itself does not count, or an object nobody else uses would
      // pass as reachable.
      if (to != n) referred.insert(to);
    }
  }
  for (const auto& [n, object] : file.objects) {
    // The root is named by the trailer, which is not among the objects, so no reference to it is
    // expected here.
    if (n != file.root) {
      EXPECT_TRUE(referred.contains(n)) << "object " << n << " is referred to by none";
    }
  }
  return file;
}

// The objects a list after `key` refers to, "/Kids [".
std::vector<int> references_in(const std::string& text, const std::string& key) {
  // The list runs from the key to the first closing bracket after it. A missing key gives an empty
  // list and no failure; whether that is wrong is for the caller to say, as read_page does for the
  // page tree's kids.
  std::vector<int> out;
  const std::size_t at = text.find(key);
  if (at == std::string::npos) return out;
  const std::size_t end = text.find(']', at);
  const std::regex reference(R"((\d+) 0 R)");
  const std::string list = text.substr(at, end - at);
  for (std::sregex_iterator r(list.begin(), list.end(), reference), last; r != last; ++r)
    out.push_back(std::stoi((*r)[1]));
  return out;
}

// One painted path. The layer is the name of the innermost group open when it was painted, or
// empty outside all groups, and the points are already turned from the page's units into those of
// the layout.
struct DrawnShape {
  std::string layer;
  std::vector<Point> points;  // mm, y downward
  bool closed = false;
};

// One text between BT and ET. The glyph numbers are kept beside the characters so that widths and
// outlines can be looked up. The matrix holds Tm's six operands in their order: the first four
// carry size, turn and slant, the last two the start in steps, with y still upward from the page's
// foot.
struct DrawnText {
  std::string layer;
  std::string text;
  std::vector<unsigned> glyphs;
  double matrix[6] = {};
};

// What read_page gathers, in drawing order, so that the nth shape or text can be compared with the
// nth one asked for. The descriptor and the font file stay empty when has_font is false.
struct Page {
  double width = 0, height = 0;  // mm
  std::vector<DrawnShape> shapes;
  std::vector<DrawnText> texts;
  std::map<unsigned, double> widths;  // glyph to its /W width, 1/1000 em
  bool has_font = false;
  std::string font_descriptor, font_file;
};

// The page's drawing, each operator applied as a reader applies it.
Page read_page(const PdfFile& file) {
  Page page;
  const std::string& catalog = file.objects.at(file.root).dictionary;
  const int pages = number_after(catalog, "/Pages ");
  const std::vector<int> kids = references_in(file.objects.at(pages).dictionary, "/Kids [");
  EXPECT_EQ(kids.size(), 1u);
  if (kids.empty()) return page;
  const std::string& dictionary = file.objects.at(kids[0]).dictionary;
  // "/MediaBox [" is 11 characters. The box's first corner is read past, and the third and fourth
  // numbers, in points, become the page's size in millimetres.
  std::istringstream box(dictionary.substr(dictionary.find("/MediaBox [") + 11));
  double x0, y0;
  box >> x0 >> y0 >> page.width >> page.height;
  page.width *= 25.4 / 72;
  page.height *= 25.4 / 72;

  // The layers by their names in the page's resources.
  std::map<std::string, std::string> layers;
  // A group in the drawing is opened by a short resource name such as L1; the page's dictionary
  // ties that to the object that holds the name a reader shows.
  const std::regex property(R"(/(L\d+) (\d+) 0 R)");
  for (std::sregex_iterator r(dictionary.begin(), dictionary.end(), property), last; r != last; ++r) {
    const std::string& ocg = file.objects.at(std::stoi((*r)[2])).dictionary;
    EXPECT_NE(ocg.find("/Type /OCG"), std::string::npos);
    const std::size_t name = ocg.find("/Name ") + 6;
    std::string text;
    if (ocg[name] == '(') {
      // A literal string, in PDFDocEncoding (Latin-1 where a name needs
      // it): a backslash escapes the character after it, or stands before
      // one to three octal digits of a byte; none is nested.
      for (std::size_t i = name + 1; ocg[i] != ')'; ++i) {
        if (ocg[i] != '\\') {
          cmn::append_utf8(text, static_cast<unsigned char>(ocg[i]));
          continue;
        }
        ++i;
        if (ocg[i] >= '0' && ocg[i] <= '7') {
          int code = 0;
          for (int digits = 0; digits < 3 && ocg[i] >= '0' && ocg[i] <= '7'; ++digits, ++i)
            code = code * 8 + (ocg[i] - '0');
          // The digit loop leaves i one past the last digit, and the outer loop will step it
          // again, so without this the next character would be lost. The escape \351 gives 3 * 64
          // + 5 * 8 + 1 = 233, which is é.
          --i;
          cmn::append_utf8(text, static_cast<char32_t>(code));
        } else {
          static const std::map<char, char> kEscapes = {
              {'n', '\n'}, {'r', '\r'}, {'t', '\t'}, {'b', '\b'}, {'f', '\f'}};
          // A character not in the table stands for itself, so an escaped parenthesis or backslash
          // comes out as it is.
          text += kEscapes.contains(ocg[i]) ? kEscapes.at(ocg[i]) : ocg[i];
        }
      }
    } else {
      // The other form of a name: hexadecimal digits of big-endian UTF-16, which must open with
      // the byte order mark FEFF. Four digits make one unit.
      EXPECT_EQ(ocg.compare(name, 5, "<FEFF"), 0);
      for (std::size_t i = name + 5; ocg[i] != '>'; i += 4) {
        char32_t c = std::stoul(ocg.substr(i, 4), nullptr, 16);
        // A high surrogate takes the unit after it as well. D835 DD38 gives 0x10000 + (0x35 << 10)
        // + 0x138 = 0x1D538, the 𝔸 in one of the cases' names; the extra step of 4 skips the
        // second half.
        if (c >= 0xd800 && c < 0xdc00) {
          c = 0x10000 + ((c - 0xd800) << 10) + (std::stoul(ocg.substr(i + 4, 4), nullptr, 16) - 0xdc00);
          i += 4;
        }
        cmn::append_utf8(text, c);
      }
    }
    layers[(*r)[1]] = text;
  }

  // The font: its glyphs' characters and widths.
  std::map<unsigned, char32_t> characters;
  if (dictionary.find("/Font << /F1 ") != std::string::npos) {
    page.has_font = true;
    const std::string& type0 = file.objects.at(number_after(dictionary, "/Font << /F1 ")).dictionary;
    // With Identity-H a code in the drawing is two bytes and is the glyph's number itself, which
    // is why Tj below reads glyphs straight from the hexadecimal digits.
    EXPECT_NE(type0.find("/Encoding /Identity-H"), std::string::npos);
    const std::string& unicode = *file.objects.at(number_after(type0, "/ToUnicode ")).stream;
    // Cut after the code space range, whose own line is also two groups of four digits and would
    // otherwise be read as a glyph and its character.
    const std::string cmap = unicode.substr(unicode.find("endcodespacerange"));
    const std::regex pair(R"(<([0-9A-F]{4})> <([0-9A-F]{4})>)");
    for (std::sregex_iterator r(cmap.begin(), cmap.end(), pair), last; r != last; ++r) {
      characters[std::stoul((*r)[1], nullptr, 16)] = std::stoul((*r)[2], nullptr, 16);
    }
    const std::vector<int> descendants = references_in(type0, "/DescendantFonts [");
    EXPECT_EQ(descendants.size(), 1u);
    const std::string& cid = file.objects.at(descendants.at(0)).dictionary;
    // The widths come as runs, a first glyph and then a list: "3 [318 401]" would give glyph 3 the
    // width 318 and glyph 4 the width 401. The array is taken to end at the bracket that the
    // dictionary's ">>" follows.
    const std::size_t w = cid.find("/W [") + 4;
    const std::string rest = cid.substr(w, cid.find("] >>", w) - w);
    const std::regex run(R"((\d+) \[([^\]]*)\])");
    for (std::sregex_iterator r(rest.begin(), rest.end(), run), last; r != last; ++r) {
      unsigned g = std::stoul((*r)[1]);
      std::istringstream values((*r)[2]);
      // g moves on with each width read, so the widths of a run fall to consecutive glyphs.
      for (double v; values >> v; ++g) page.widths[g] = v;
    }
    page.font_descriptor = file.objects.at(number_after(cid, "/FontDescriptor ")).dictionary;
    page.font_file = *file.objects.at(number_after(page.font_descriptor, "/FontFile2 ")).stream;
  }

  std::string content;
  // A reader may read each piece of the drawing on its own: each ends
  // where a line of it ends.
  for (int n : references_in(dictionary, "/Contents [")) {
    const std::string& piece = *file.objects.at(n).stream;
    EXPECT_TRUE(piece.ends_with("\n")) << "a piece of the drawing ends inside its line: "
                                       << piece.substr(piece.size() - std::min<std::size_t>(piece.size(), 20));
    // The pieces are joined before any of them is read, because a group or the scale set in one
    // piece still holds in the next.
    content += piece;
  }
  std::istringstream in(content);
  // PDF writes operands before their operator, so tokens gather here until an operator uses them.
  // The groups are a stack, and the innermost one names what is drawn.
  std::vector<std::string> operands, open_layers;
  DrawnShape path;
  DrawnText text;
  double scale = 1;
  // Counts from the last operand back: in "10 20 m", number(2) is 10 and number(1) is 20. Tokens
  // left over in front of an operator's own operands therefore do no harm.
  auto number = [&](std::size_t from_end) { return std::stod(operands[operands.size() - from_end]); };
  // In the content's unit.
  auto at = [&](double x, double y) {
    return Point{x * scale * 100 * kMillimetresPerStep, page.height - y * scale * 100 * kMillimetresPerStep};
  };
  for (std::string token; in >> token;) {
    if (token == "cm") {
      // The first and fourth of cm's six operands scale x and y; they must be equal, since one
      // number stands for both here. The new scale replaces the old one instead of multiplying it,
      // so this reader suits a drawing that scales once.
      EXPECT_EQ(number(6), number(3));
      scale = number(6);
    } else if (token == "m" || token == "l") {
      // A path starts with its one move.
      EXPECT_EQ(token == "m", path.points.empty())
          << "a path of " << path.points.size() << " points goes on with " << token;
      path.points.push_back(at(number(2), number(1)));
    } else if (token == "h") {
      path.closed = true;
    } else if (token == "S" || token == "f*" || token == "B*") {
      // S strokes, f* fills and B* does both. The layer is taken at the moment of painting, not
      // when the path began.
      path.layer = open_layers.empty() ? "" : open_layers.back();
      page.shapes.push_back(std::move(path));
      // Moving from the path empties its vector at best and leaves `closed` as it was; without a
      // fresh value an open line after a closed shape would read as closed.
      path = {};
    } else if (token == "BT") {
      EXPECT_TRUE(path.points.empty()) << "a text inside a path";
      text = {};
      text.layer = open_layers.empty() ? "" : open_layers.back();
    } else if (token == "Tm") {
      // The first operand is the sixth from the end, so matrix[0] to matrix[5] hold them in the
      // order they were written.
      for (int i = 0; i < 6; ++i) text.matrix[i] = number(6 - i);
    } else if (token == "Tj") {
      const std::string& hex = operands.back();
      // Starts past the "<" and stops before the ">". For "<00240025>", 10 characters, i is 1 and
      // 5; at 9 the sum is 13 and the loop ends with two glyphs.
      for (std::size_t i = 1; i + 4 < hex.size(); i += 4) {
        const unsigned g = std::stoul(hex.substr(i, 4), nullptr, 16);
        text.glyphs.push_back(g);
        cmn::append_utf8(text.text, characters.contains(g) ? characters[g] : U'\uFFFD');
      }
    } else if (token == "ET") {
      page.texts.push_back(text);
    } else if (token == "BDC") {
      EXPECT_EQ(operands[operands.size() - 2], "/OC");
      const std::string name = operands.back().substr(1);
      EXPECT_TRUE(layers.contains(name)) << name;
      // An unknown name has already failed above; the lookup then gives an empty layer, and the
      // stack stays in step with the EMC to come.
      open_layers.push_back(layers[name]);
    } else if (token == "EMC") {
      EXPECT_FALSE(open_layers.empty());
      if (!open_layers.empty()) open_layers.pop_back();
    } else if (token == "J" || token == "j" || token == "G" || token == "g" || token == "w" || token == "Tf") {
    } else {
      // Whatever is not an operator known here is kept as an operand, and `continue` passes over
      // the clearing below. The operators for line ends, joins, colours, line width and font fall
      // through to it, so their operands are dropped unread.
      operands.push_back(token);
      continue;
    }
    operands.clear();
  }
  EXPECT_TRUE(open_layers.empty()) << "a layer is not closed";
  EXPECT_TRUE(path.points.empty()) << "a path is not drawn";
  return page;
}

// A PNG's pixels as grey levels, 0 black to 255 white, on white paper.
struct Picture {
  // Rows from the top, one after the other without padding: pixel (x, y) is grey[y * width + x]. A
  // picture that could not be read has width 0 and no pixels.
  int width = 0, height = 0;
  std::vector<int> grey;
};

Picture picture(const std::filesystem::path& png) {
  Picture out;
  // cairo hands back a surface even when the file cannot be read, with the error in its status, so
  // it has to be destroyed on the failing path as well.
  cairo_surface_t* image = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
    ADD_FAILURE() << png << " is no PNG";
    cairo_surface_destroy(image);
    return out;
  }
  // Painted over white first, because a transparent pixel has colour values of 0 and would
  // otherwise count as black ink.
  cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_RGB24, cairo_image_surface_get_width(image),
                                                     cairo_image_surface_get_height(image));
  cairo_t* cr = cairo_create(flat);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  // cairo may still hold drawing back; the pixels may be read directly after a flush.
  cairo_surface_flush(flat);
  out.width = cairo_image_surface_get_width(flat);
  out.height = cairo_image_surface_get_height(flat);
  const unsigned char* data = cairo_image_surface_get_data(flat);
  const int stride = cairo_image_surface_get_stride(flat);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      // A row may be longer in memory than its pixels, so it is reached by the stride. A pixel
      // takes 4 bytes, three of them colours, and their mean does not depend on the order they
      // stand in.
      const unsigned char* p = data + y * stride + 4 * x;
      out.grey.push_back((p[0] + p[1] + p[2]) / 3);
    }
  }
  cairo_surface_destroy(flat);
  cairo_surface_destroy(image);
  return out;
}

// Like number_after, but for a number with a fraction. A missing key gives NaN, which no
// EXPECT_NEAR accepts, so the comparison fails as well.
double number_in(const std::string& text, const std::string& key) {
  const std::size_t at = text.find(key);
  EXPECT_NE(at, std::string::npos) << key;
  return at == std::string::npos ? NAN : std::stod(text.substr(at + key.size()));
}

// The embedded font as a TrueType reader takes it: a directory of tables by
// their tags, each within the file and summing to its check sum, the whole
// to TrueType's constant; the descriptor's measures its own; and only the
// glyphs shown (and their parts) with outlines.
void expect_sound_font(const Page& page) {
  const std::string& f = page.font_file;
  ASSERT_GT(f.size(), 12u);
  // at() throws when a damaged offset points outside the file, instead of reading past it. The
  // cast to unsigned char keeps bytes above 127 from turning negative before they are widened.
  const auto byte = [&](std::size_t at) { return static_cast<std::uint32_t>(static_cast<unsigned char>(f.at(at))); };
  const auto u16 = [&](std::size_t at) { return byte(at) << 8 | byte(at + 1); };
  const auto s16 = [&](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(u16(at))); };
  const auto u32 = [&](std::size_t at) { return u16(at) << 16 | u16(at + 2); };
  // Adds big-endian 32-bit words and lets the total wrap, as TrueType's sums do. A length that is
  // no multiple of 4 is filled up with zero bytes: for 5 bytes the second word is the fifth byte
  // and three zeros.
  const auto sum = [&](std::size_t from, std::size_t length) {
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < length; i += 4) {
      std::uint32_t word = 0;
      for (std::size_t k = 0; k < 4; ++k) word = word << 8 | (i + k < length ? byte(from + i + k) : 0);
      total += word;
    }
    return total;
  };
  EXPECT_EQ(u32(0), 0x00010000u) << "not TrueType";
  const std::uint32_t count = u16(4);
  // The header repeats its table count in a form for binary search, from the largest power of two
  // within it. For 13 tables that power is 8 and its exponent 3, so the three fields must be 128,
  // 3 and 16 * 13 - 128 = 80.
  std::uint32_t power = 1, log = 0;
  while (power * 2 <= count) power *= 2, ++log;
  EXPECT_EQ(u16(6), 16 * power);
  EXPECT_EQ(u16(8), log);
  EXPECT_EQ(u16(10), 16 * count - 16 * power);
  std::map<std::string, std::size_t> at;
  std::string last;
  for (std::uint32_t i = 0; i < count; ++i) {
    // The header is 12 bytes, and an entry 16: the tag, the check sum, the offset and the length,
    // four bytes each.
    const std::size_t entry = 12 + 16 * i;
    const std::string tag = f.substr(entry, 4);
    // Strictly greater, so a tag listed twice fails too. The first tag passes because the empty
    // string sorts before it.
    EXPECT_GT(tag, last) << "the tables are not in the order of their tags";
    last = tag;
    const std::uint32_t offset = u32(entry + 8), length = u32(entry + 12);
    EXPECT_EQ(offset % 4, 0u) << tag;
    ASSERT_LE(static_cast<std::size_t>(offset) + length, f.size()) << tag;
    // The head's sum is taken with its adjustment of the whole file's sum at 0.
    EXPECT_EQ(sum(offset, length) - (tag == "head" ? u32(offset + 8) : 0), u32(entry + 4)) << tag;
    at[tag] = offset;
  }
  EXPECT_EQ(sum(0, f.size()), 0xB1B0AFBAu) << "the whole font's check sum";
  for (const char* tag : {"head", "hhea", "maxp", "hmtx", "loca", "glyf"}) ASSERT_TRUE(at.contains(tag)) << tag;

  const double em = u16(at["head"] + 18);
  // Font units to thousandths of the em, the unit a PDF descriptor uses: in a font of 2048 units
  // to the em, 1024 units are 500.
  const auto per_mille = [&](int units) { return units * 1000 / em; };
  EXPECT_NEAR(number_in(page.font_descriptor, "/Ascent "), per_mille(kSansMetrics.ascent), 1e-3);
  EXPECT_NEAR(number_in(page.font_descriptor, "/Descent "), per_mille(kSansMetrics.descent), 1e-3);
  // The cap height of a 1 point text, divided by the millimetres in a point, is a fraction of the
  // em; the descriptor's thousandths are brought to the same scale.
  EXPECT_NEAR(number_in(page.font_descriptor, "/CapHeight ") / 1000,
              TextMeasure(Face::sans).cap_height(1) / kMillimetresPerPoint, 1e-3);
  std::istringstream box(page.font_descriptor.substr(page.font_descriptor.find("/FontBBox [") + 11));
  // The head table keeps the box as four signed 16-bit numbers from byte 36 on, in the order the
  // descriptor lists them: left, bottom, right, top.
  for (int i = 0; i < 4; ++i) {
    double v = 0;
    box >> v;
    EXPECT_NEAR(v, per_mille(s16(at["head"] + 36 + 2 * i)), 1e-3) << "FontBBox " << i;
  }

  const std::uint32_t glyphs = u16(at["maxp"] + 4);
  const bool long_offsets = s16(at["head"] + 50) != 0;
  // A glyph's outline runs from its own entry in loca to the next one's, so the table has one
  // entry more than there are glyphs, and equal entries mean no outline. Short entries are stored
  // halved: 10 and 25 stand for bytes 20 to 50, a length of 30.
  const auto outline = [&](unsigned g) {
    const std::size_t loca = at["loca"];
    const std::uint32_t from = long_offsets ? u32(loca + 4 * g) : 2 * u16(loca + 2 * g);
    const std::uint32_t to = long_offsets ? u32(loca + 4 * g + 4) : 2 * u16(loca + 2 * g + 2);
    return std::pair<std::size_t, std::size_t>{at["glyf"] + from, to - from};
  };
  std::set<unsigned> shown;
  for (const DrawnText& t : page.texts) {
    for (std::size_t k = 0; k < t.glyphs.size(); ++k) shown.insert(t.glyphs[k]);
  }
  std::size_t with_outline = 0;
  for (unsigned g = 0; g < glyphs; ++g) {
    const auto [from, length] = outline(g);
    if (length == 0) continue;
    ++with_outline;
    // A composite glyph's parts have their outlines too.
    if (s16(from) >= 0) continue;
    // The parts follow the 10 bytes of contour count and box. Starting the flags at 0x20, the bit
    // for "more parts follow", makes the loop read the first part before it has any flags of its
    // own.
    for (std::size_t c = from + 10, flags = 0x20; flags & 0x20;) {
      flags = u16(c);
      EXPECT_GT(outline(u16(c + 2)).second, 0u) << "glyph " << g << " lacks its part " << u16(c + 2);
      // A part's size depends on its flags: 4 bytes of flags and glyph number, 4 or 2 for its
      // placing, then 2, 4 or 8 for a scale, or none. Flags of 0x21 make 4 + 4 = 8 bytes, with
      // another part behind them.
      c += 4 + (flags & 1 ? 4 : 2) + (flags & 8 ? 2 : flags & 0x40 ? 4 : flags & 0x80 ? 8 : 0);
    }
  }
  for (unsigned g : shown) {
    // The space has no outline of its own.
    if (g != 3) {
      EXPECT_GT(outline(g).second, 0u) << "glyph " << g << " is shown without its outline";
    }
  }
  // This compares with the count in maxp, so it relies on the embedded font keeping the face's
  // numbering, with empty outlines for glyphs not shown; a font renumbered to the shown glyphs
  // alone would fail it.
  EXPECT_LT(with_outline, glyphs / 10) << "the whole font is embedded, not the glyphs shown";
}

// One diagram to draw. `what` names it in a failure's trace, the rest sets the size of the table
// and the options that change how it is drawn; options_of and table_of turn it into the real
// input.
struct PdfCase {
  const char* what;
  std::vector<std::string> names;
  std::size_t rows;
  Style style;
  Face face;
  int angle;
  bool italic;
  bool dendrogram;
};

// Makes a table from the case alone, with no randomness, so the drawings compared within a test
// come from equal data and a failure repeats.
DiagramTable table_of(const PdfCase& c) {
  DiagramTable t;
  t.names = c.names;
  for (std::size_t r = 0; r < c.rows; ++r) t.depth.push_back(0.5 + 0.1 * static_cast<double>(r));
  for (std::size_t k = 0; k < c.names.size(); ++k) {
    std::vector<double> v(c.rows);
    for (std::size_t r = 0; r < c.rows; ++r) {
      // Values lie between 0 and 40, on a sine whose pace differs by column. In the second, fourth
      // and further even-placed columns, rows 5, 16, 27 and so on are missing, so curves with gaps
      // are drawn as well.
      v[r] =
          r % 11 == 5 && k % 2 == 1 ? std::nan("") : std::abs(std::sin(static_cast<double>(r * (k + 2)) * 0.013)) * 40;
    }
    t.columns.push_back(std::move(v));
  }
  return t;
}

// Needs a table with at least one row, for the zones take its first, middle and last depths. The
// two zones meet at the middle depth.
DiagramOptions options_of(const PdfCase& c, const DiagramTable& t) {
  DiagramOptions o;
  o.widths = Widths::percent;
  o.styles.assign(t.names.size(), c.style);
  o.exaggerate = c.style == Style::silhouette ? 5 : 0;
  o.face = c.face;
  o.label_angle = c.angle;
  o.italic_labels = c.italic;
  o.depth_label = "Depth (cm)";
  o.title = "Lake (core 1)";
  o.zones = {{"Z1", t.depth.front(), t.depth[t.depth.size() / 2]}, {"Z2", t.depth[t.depth.size() / 2], t.depth.back()}};
  if (c.dendrogram) {
    Dendrogram tree;
    const std::size_t rows = t.depth.size();
    // Rows join one at a time into a chain. Numbers below `rows` are rows, and rows + m is the
    // result of merge m. For 4 rows the merges are (0, 1), (4, 2) and (5, 3) at heights 0, 0.5 and
    // 1, one fewer than the rows.
    for (std::size_t m = 0; m + 1 < rows; ++m) tree.merges.push_back({m == 0 ? 0 : rows + m - 1, m + 1, 0.5 * m});
    o.dendrogram = tree;
  }
  return o;
}

std::vector<std::string> many_names(std::size_t n) {
  std::vector<std::string> names;
  for (std::size_t k = 0; k < n; ++k) names.push_back("Taxon " + std::to_string(k + 1));
  return names;
}

// Built on the first call and shared by the tests that go through the cases. The test with outside
// programs takes a part of them, chosen by face and row count.
const std::vector<PdfCase>& cases() {
  static const std::vector<PdfCase> all = {
      {"a silhouette diagram with a dendrogram",
       {"Pinus", "Betula", "Alnus glutinosa"},
       40,
       Style::silhouette,
       Face::sans,
       90,
       false,
       true},
      {"names beyond ASCII, in italics at 45 degrees",
       {"δ13C (‰)", "Ærø – Québec", "Sphagnum (x) \\ y", "漢 𝔸 beyond the face"},
       30,
       Style::line,
       Face::sans,
       45,
       true,
       false},
      {"bars and points", {"Bars", "Points"}, 12, Style::bars, Face::sans, 90, false, false},
      {"the stroke font: no text, no font", {"Pinus", "Betula"}, 20, Style::line, Face::stroke, 90, false, false},
      {"60 columns of 5000 rows: the drawing in pieces", many_names(60), 5000, Style::silhouette, Face::sans, 90, false,
       false},
  };
  return all;
}

TEST(DiagramPdf, ReadBackAsAReaderReadsIt) {
  const TextMeasure measure(Face::sans);
  for (const PdfCase& c : cases()) {
    SCOPED_TRACE(c.what);
    const DiagramTable table = table_of(c);
    const DiagramOptions options = options_of(c, table);
    const Layout layout = lay_out(table, options);
    // The same table, options and layout are drawn onto a surface that notes the calls; that
    // record, not numbers written down here, is what the PDF is held against.
    RecordingSurface asked;
    draw_diagram(table, options, layout, asked);
    const std::string pdf = pdf_of(table, options, layout);
    const PdfFile file = read_pdf(pdf);
    const Page page = read_page(file);
    EXPECT_NEAR(page.width, asked.width(), 1e-3);
    EXPECT_NEAR(page.height, asked.height(), 1e-3);

    // Every shape, its points where they were asked to be (a point that
    // would only repeat the one before may be left out), in its strip's layer.
    ASSERT_EQ(page.shapes.size(), asked.shapes.size());
    for (std::size_t s = 0; s < asked.shapes.size(); ++s) {
      const auto& want = asked.shapes[s];
      const auto& got = page.shapes[s];
      EXPECT_EQ(got.layer, want.group) << s;
      EXPECT_EQ(got.closed, want.closed) << s;
      // k counts the points read back that are accounted for. With A, A, B asked for and A, B
      // read, the first A moves k to 1, the second does not match B but lies on A and is let go,
      // and B moves k to 2.
      std::size_t k = 0;
      for (const Point p : want.points) {
        if (k < got.points.size() && std::hypot(p.x - got.points[k].x, p.y - got.points[k].y) <= kTolerance) {
          ++k;
        } else {
          // Without this stop, a first point that matches nothing would be compared with the point
          // before index 0.
          ASSERT_GT(k, 0u) << "shape " << s << " starts elsewhere";
          ASSERT_LE(std::hypot(p.x - got.points[k - 1].x, p.y - got.points[k - 1].y), kTolerance)
              << "shape " << s << ": (" << p.x << ", " << p.y << ") is not drawn";
        }
      }
      // The loop alone would accept a shape with surplus points at its end, as it walks the points
      // asked for; this catches them.
      EXPECT_EQ(k, got.points.size()) << "shape " << s << " has points it was not given";
    }

    // Every text, its characters, its size, angle and slant, and its start
    // where its anchor and the compiled widths put it.
    EXPECT_EQ(page.has_font, c.face == Face::sans);
    if (page.has_font) expect_sound_font(page);
    ASSERT_EQ(page.texts.size(), asked.texts.size());
    for (std::size_t t = 0; t < asked.texts.size(); ++t) {
      const auto& want = asked.texts[t];
      const auto& got = page.texts[t];
      SCOPED_TRACE(want.text);
      EXPECT_EQ(got.layer, want.group);
      std::string expected;
      // next_utf8 moves i past the character it returns, which is why the loop has no step.
      for (std::size_t i = 0; i < want.text.size();) {
        const char32_t ch = cmn::next_utf8(want.text, i);
        // A character the face has no glyph for cannot be read back.
        cmn::append_utf8(expected, ch == U'漢' || ch > 0xffff ? U'\uFFFD' : ch);
      }
      EXPECT_EQ(got.text, expected);
      // The matrix is in steps, 100 to a point. A level 10 point text gives 1000 0 0 1000, in
      // italics 1000 0 200 1000; turned by 90 degrees and upright it gives 0 1000 -1000 0.
      const double size_steps = want.style.size_points * 100;
      const double turn = want.style.angle_degrees * M_PI / 180;
      const double slant = want.style.italic ? 0.2 : 0;
      const double* m = got.matrix;
      EXPECT_NEAR(m[0], size_steps * std::cos(turn), 1e-3);
      EXPECT_NEAR(m[1], size_steps * std::sin(turn), 1e-3);
      EXPECT_NEAR(m[2], size_steps * (slant * std::cos(turn) - std::sin(turn)), 1e-3);
      EXPECT_NEAR(m[3], size_steps * (slant * std::sin(turn) + std::cos(turn)), 1e-3);
      const double width = measure.width(want.text, want.style.size_points);
      double widths = 0;
      for (unsigned g : got.glyphs) {
        ASSERT_TRUE(page.widths.contains(g)) << "glyph " << g << " has no width";
        widths += page.widths.at(g);
      }
      // Widths are thousandths of the em, so a sum of 500 at 12 points is 6 points, or 2.117 mm.
      // Were this to differ from the layout's measure, texts anchored at their middle or end would
      // be drawn off their place.
      EXPECT_NEAR(widths / 1000 * want.style.size_points * 25.4 / 72, width, 1e-6) << "the widths are not the layout's";
      // PDF text starts at its left end, so the anchor is turned into a distance back along the
      // baseline: none, half the width or all of it.
      const double shift = want.style.anchor == cmnview::TextAnchor::start    ? 0
                           : want.style.anchor == cmnview::TextAnchor::middle ? -width / 2
                                                                              : -width;
      // y runs downward here while the angle turns upward, hence the minus. A 20 mm text anchored
      // at its end and turned by 90 degrees starts 20 mm below its anchor.
      const Point start{want.at.x + shift * std::cos(turn), want.at.y - shift * std::sin(turn)};
      EXPECT_NEAR(m[4] * kMillimetresPerStep, start.x, kTolerance);
      EXPECT_NEAR(page.height - m[5] * kMillimetresPerStep, start.y, kTolerance);
    }
  }
}

// Debian's readers: qpdf finds the file sound, pdftotext reads every name
// out of it, and poppler draws it as rsvg draws the SVG of the same diagram.
TEST(DiagramPdf, DebiansReadersCheckExtractAndDrawIt) {
  for (const char* tool : {"/usr/bin/qpdf", "/usr/bin/pdftotext", "/usr/bin/pdftoppm", "/usr/bin/rsvg-convert"}) {
    ASSERT_TRUE(std::filesystem::exists(tool)) << tool << " is missing: scripts/setup.sh build installs it";
  }
  testkit::TempDir dir;
  for (const PdfCase& c : cases()) {
    // Leaves out the stroke font, which puts no text into the PDF to extract, and the table of
    // 5000 rows.
    if (c.face != Face::sans || c.rows > 100) continue;
    SCOPED_TRACE(c.what);
    const DiagramTable table = table_of(c);
    const DiagramOptions options = options_of(c, table);
    const Layout layout = lay_out(table, options);
    const std::string pdf = dir.write("d.pdf", pdf_of(table, options, layout));
    // qpdf exits with 0 when it finds neither errors nor warnings, so a file it merely warns about
    // fails as well.
    const testkit::RunResult check = testkit::run_program("/usr/bin/qpdf", {"--check", pdf});
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;

    // With -raw the text comes in the order it is drawn in, and "-" sends it to standard output,
    // where run_program picks it up.
    const testkit::RunResult text = testkit::run_program("/usr/bin/pdftotext", {"-raw", pdf, "-"});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    // pdftotext breaks a turned text into words, and one at 45 degrees into
    // pieces of words, in their order.
    const auto words = [](const std::string& s) { return std::regex_replace(s, std::regex(R"(\s+)"), ""); };
    const std::string extracted = words(text.out);
    for (const std::string& name : table.names) {
      if (name.find("beyond") != std::string::npos) continue;  // characters the face lacks
      EXPECT_NE(extracted.find(words(name)), std::string::npos) << name << " is not in\n" << text.out;
    }
    EXPECT_NE(extracted.find(words("Depth (cm)")), std::string::npos) << text.out;

    // Drawn by poppler and by rsvg, the two pictures differ only at the
    // edges of what they draw, where each smooths its own way.
    cmnview::SvgSurface svg(0.25);
    draw_diagram(table, options, layout, svg);
    const std::string svg_file = dir.write("d.svg", svg.bytes());
    // -singlefile keeps pdftoppm from adding a page number to the name, so the picture is the
    // pdf.png read below. Both programs draw at 100 dots to the inch; otherwise pixels could not
    // be compared place by place.
    const testkit::RunResult poppler =
        testkit::run_program("/usr/bin/pdftoppm", {"-r", "100", "-png", "-singlefile", pdf, dir.file("pdf")});
    ASSERT_EQ(poppler.exit_code, 0) << poppler.err;
    const testkit::RunResult rsvg =
        testkit::run_program("/usr/bin/rsvg-convert", {"-d", "100", "-p", "100", "-o", dir.file("svg.png"), svg_file});
    ASSERT_EQ(rsvg.exit_code, 0) << rsvg.err;
    const Picture a = picture(dir.file("pdf.png")), b = picture(dir.file("svg.png"));
    // A PNG that could not be read has width 0 and stops here, before the sizes are compared.
    ASSERT_GT(a.width, 100);
    // A page is seldom a whole number of pixels, and the programs may round it differently, so one
    // pixel is allowed each way.
    ASSERT_LE(std::abs(a.width - b.width), 1);
    ASSERT_LE(std::abs(a.height - b.height), 1);
    // In blocks of 4 by 4 pixels, so that a thin line smoothed over one
    // pixel or two counts as the same ink.
    constexpr int kBlock = 4;
    std::size_t ink = 0, differing = 0;
    // Whole blocks inside both pictures are compared; up to three rows and columns left over at
    // the far edges are not.
    for (int by = 0; by + kBlock <= std::min(a.height, b.height); by += kBlock) {
      for (int bx = 0; bx + kBlock <= std::min(a.width, b.width); bx += kBlock) {
        int p = 0, q = 0;
        for (int y = by; y < by + kBlock; ++y) {
          for (int x = bx; x < bx + kBlock; ++x) {
            // Each picture is indexed by its own width, as the two may differ by one and a shared
            // width would shift row after row.
            p += a.grey[static_cast<std::size_t>(y * a.width + x)];
            q += b.grey[static_cast<std::size_t>(y * b.width + x)];
          }
        }
        // A black line one pixel wide through a block gives a mean of 12 * 255 / 16 = 191;
        // smoothed into two columns of grey 127 it gives 191 again, so the two count as equal.
        p /= kBlock * kBlock;
        q /= kBlock * kBlock;
        // A block counts as inked if either picture has ink in it, so a shape missing from one of
        // them still enters the comparison. Paper is 255, and a mean below 224 is ink.
        ink += p < 224 || q < 224;
        differing += std::abs(p - q) > 32;
      }
    }
    // Two blank pictures would not differ anywhere, so enough ink is asked for before the share of
    // differing blocks means something.
    EXPECT_GT(ink, 500u) << "the pictures are blank";
    // With 2,000 inked blocks, fewer than 60 may differ.
    EXPECT_LT(static_cast<double>(differing), 0.03 * static_cast<double>(ink))
        << differing << " of " << ink << " inked blocks differ";
  }
}

// The path comes from a macro set outside the code. A file that cannot be opened gives an empty
// vector, not an error, so a test has to check the size itself to tell.
std::vector<std::uint8_t> sans_font_file() {
  std::ifstream in(CMN_DIAGRAM_SANS_FONT, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Joins the font file's bytes with widths from sans_advance, so the PDF is set with the compiled
// metrics and not with widths looked up in the file; a character without one falls back on the
// missing advance.
cmnview::PdfFace sans_face(const std::vector<std::uint8_t>& file) {
  return {"DejaVuSans", file, [](char32_t c) -> std::optional<int> { return sans_advance(c); },
          kSansMetrics.missing_advance};
}

// The pen's moves (a surface's first calls) between shapes, text and groups:
// each run of the pen one stroke, ended by whatever comes next.
TEST(DiagramPdf, ThePensMovesAreStrokesOfTheirOwn) {
  // An unreadable font file would arrive empty; the size check below stops the test there with a
  // clear cause.
  const std::vector<std::uint8_t> font = sans_font_file();
  ASSERT_GT(font.size(), 100000u);
  cmnview::PdfSurface pdf(sans_face(font), 0.3);
  pdf.begin_page(4, 3);
  // One move and two lines in a row must come back as a single open stroke of three points, not as
  // two strokes.
  pdf.move_to({1, 1});
  pdf.line_to({2, 1});
  pdf.line_to({2, 2});
  const Point triangle[] = {{0.5, 0.5}, {1, 0.5}, {1, 1}};
  pdf.draw_shape(triangle, true, {0.0, 0.2, 0.5}, "fill");
  pdf.line_to({3, 2});  // after a shape the pen is nowhere: this only places it
  pdf.line_to({3, 2.5});
  pdf.draw_text({1, 2}, "Pen", {}, "label");
  pdf.move_to({3.5, 0.5});
  pdf.line_to({3.5, 1});
  // Opening the group has to end the stroke before it, or that stroke would be painted inside the
  // layer. The name holds parentheses and a backslash, which a PDF literal string must escape, so
  // it also tries the escaping both ways.
  pdf.open_group("Pen (group) \\ 1", "strip");
  pdf.move_to({0.2, 0.2});
  pdf.line_to({0.4, 0.2});
  pdf.close_group();
  pdf.move_to({0.2, 2.8});
  pdf.line_to({0.2, 2.9});  // left to the page's end to draw
  pdf.end_page();

  const Page page = read_page(read_pdf(pdf.bytes()));
  // The surface's calls are in inches with y upward, on a page 3 inches high: (1, 1) becomes 25.4
  // mm across and 50.8 mm down.
  const auto mm = [](double x, double y) { return Point{x * 25.4, (3 - y) * 25.4}; };
  // In the order of the calls: five strokes of the pen and the triangle between the first two of
  // them.
  const std::vector<DrawnShape> want = {
      {"", {mm(1, 1), mm(2, 1), mm(2, 2)}, false},
      {"", {mm(0.5, 0.5), mm(1, 0.5), mm(1, 1)}, true},
      {"", {mm(3, 2), mm(3, 2.5)}, false},
      {"", {mm(3.5, 0.5), mm(3.5, 1)}, false},
      {"Pen (group) \\ 1", {mm(0.2, 0.2), mm(0.4, 0.2)}, false},
      {"", {mm(0.2, 2.8), mm(0.2, 2.9)}, false},
  };
  ASSERT_EQ(page.shapes.size(), want.size());
  for (std::size_t s = 0; s < want.size(); ++s) {
    SCOPED_TRACE(s);
    EXPECT_EQ(page.shapes[s].layer, want[s].layer);
    EXPECT_EQ(page.shapes[s].closed, want[s].closed);
    ASSERT_EQ(page.shapes[s].points.size(), want[s].points.size());
    for (std::size_t k = 0; k < want[s].points.size(); ++k) {
      EXPECT_NEAR(page.shapes[s].points[k].x, want[s].points[k].x, kTolerance);
      EXPECT_NEAR(page.shapes[s].points[k].y, want[s].points[k].y, kTolerance);
    }
  }
  ASSERT_EQ(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].text, "Pen");
}

// Reads a number of up to 4 bytes, highest byte first, as TrueType stores them; an offset outside
// the file throws.
std::uint32_t big_endian(const std::vector<std::uint8_t>& b, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | b.at(at + static_cast<std::size_t>(i));
  return v;
}

// The glyphs at the font's edges: the highest-numbered one a character
// reaches, and those of a character map whose Unicode table ends it.
TEST(DiagramPdf, TheGlyphsAtTheFontsEdgesAreEmbedded) {
  std::vector<std::uint8_t> font = sans_font_file();
  const cmnview::TrueTypeFont whole(font);
  char32_t last = 0;
  for (char32_t c = 0x20; c < 0xffff; ++c) {
    // `last` being 0 stands for nothing found yet, and testing it first keeps the glyph of
    // character 0, which may not exist, from being dereferenced.
    if (whole.glyph_of(c) && (!last || *whole.glyph_of(c) > *whole.glyph_of(last))) last = c;
  }
  ASSERT_NE(last, 0u);
  cmnview::PdfSurface pdf(sans_face(font), 0.3);
  pdf.begin_page(2, 1);
  std::string text = "H";
  cmn::append_utf8(text, last);
  pdf.draw_text({0.5, 0.5}, text, {}, "label");
  pdf.end_page();
  const Page page = read_page(read_pdf(pdf.bytes()));
  ASSERT_EQ(page.texts.size(), 1u);
  EXPECT_EQ(page.texts[0].text, text);
  expect_sound_font(page);

  // The character map made to end where its Unicode table does.
  const std::size_t tables = big_endian(font, 4, 2);
  for (std::size_t i = 0; i < tables; ++i) {
    const std::size_t entry = 12 + 16 * i;
    if (std::string(font.begin() + static_cast<std::ptrdiff_t>(entry),
                    font.begin() + static_cast<std::ptrdiff_t>(entry) + 4) != "cmap")
      continue;
    const std::size_t cmap = big_endian(font, entry + 8, 4);
    std::size_t end = 0;
    // The table's header is 4 bytes, and a record for a subtable 8, with the offset in its last 4:
    // hence 8 + 8 * k. Offsets count from the start of the character map, not of the file.
    for (std::size_t k = 0; k < big_endian(font, cmap + 2, 2); ++k) {
      const std::size_t sub = big_endian(font, cmap + 8 + 8 * k, 4);
      // A format 4 subtable keeps its own length in bytes 2 and 3, so offset plus length is where
      // it ends. If several are listed, the last one sets the end.
      if (big_endian(font, cmap + sub, 2) == 4) end = sub + big_endian(font, cmap + sub + 2, 2);
    }
    ASSERT_GT(end, 0u);
    // Overwrites the length in the table's directory entry, highest byte first. The bytes behind
    // the new end stay in the file, but no longer belong to the table.
    for (int b = 0; b < 4; ++b)
      font[entry + 12 + static_cast<std::size_t>(b)] = static_cast<std::uint8_t>(end >> (24 - 8 * b));
  }
  const cmnview::TrueTypeFont cut(font);
  // The cut map must still give the same glyphs, for plain and accented letters, a Greek one and
  // the character with the highest glyph number.
  for (char32_t c : {U'A', U'é', U'δ', last}) EXPECT_EQ(cut.glyph_of(c), whole.glyph_of(c));
}

struct FontRefusal {
  const char* what;
  std::size_t keep;  // bytes of the font file; 0: not a font at all
};

// A file that is not a font a PDF can embed is refused, however short.
TEST(DiagramPdf, AFaceThatIsNoTrueTypeFontIsRefused) {
  const std::vector<std::uint8_t> font = sans_font_file();
  const FontRefusal cases[] = {
      {"not a font", 0}, {"its directory cut", 40}, {"cut inside its tables", 4000}, {"cut before its end", 400000}};
  for (const FontRefusal& c : cases) {
    SCOPED_TRACE(c.what);
    // Takes the file's first `keep` bytes, so the font file must be longer than the largest of the
    // cases' numbers.
    std::vector<std::uint8_t> bytes(font.begin(), font.begin() + static_cast<std::ptrdiff_t>(c.keep));
    // Twelve bytes, as long as the fixed header of a TrueType file, so this case is not merely a
    // file too short to hold one.
    if (c.keep == 0) bytes.assign({'w', 'O', 'F', 'F', 0, 1, 0, 0, 0, 0, 0, 0});
    // The refusal must come from the constructor, before a page is begun, and as the font's own
    // error type; a bad number, as below, is an invalid_argument instead.
    EXPECT_THROW(cmnview::PdfSurface(sans_face(bytes), 0.3), cmnview::TrueTypeError);
  }
  EXPECT_THROW(cmnview::PdfSurface(sans_face(font), 0), std::invalid_argument);
  // The same sound font with a valid second argument constructs, so the two throws that follow
  // come from the page sizes alone.
  cmnview::PdfSurface pdf(sans_face(font), 0.3);
  EXPECT_THROW(pdf.begin_page(0, 1), std::invalid_argument);
  EXPECT_THROW(pdf.begin_page(1, cmnview::kLargestPageInches * 2), std::invalid_argument);
}

}  // namespace
}  // namespace diagram
