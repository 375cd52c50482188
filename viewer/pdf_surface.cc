/*
 * Writes a one-page PDF in two stages. Between begin_page and end_page the drawing calls append
 * operators to content_, in whole hundredths of a point, while glyphs_, shown_ and layers_ record
 * which characters and groups were used. end_page then compresses that content and writes out_ in
 * one go, adding a font only when text was drawn and one layer object per group. An open pen path
 * has to be stroked before any other operator, which is why the other drawing calls start with
 * end_pen_path.
 */
#include "viewer/pdf_surface.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "common/utf8.h"

namespace cmnview {
namespace {

constexpr double kPointsPerInch = 72;
constexpr double kStepsPerPoint = 100;  // the content's unit
// 72 points of 100 steps make 7200 steps to the inch.
constexpr double kStepsPerInch = kPointsPerInch * kStepsPerPoint;
constexpr double kItalicSlant = 0.2;  // as the stroke font slants
// Pieces of the page's drawing compressed each on a core: at least this
// long, so that a small page is one piece.
constexpr std::size_t kLeastPiece = 1 << 20;

// Fills the buffer from its end, since the digits come out lowest first. The magnitude is taken in
// unsigned arithmetic because negating the smallest long long would overflow.
void append_int(std::string& out, long long v) {
  char digits[24];
  char* const end = digits + sizeof digits;
  char* p = end;
  const bool negative = v < 0;
  unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
  // The body runs at least once, so 0 is written as '0' and not as nothing.
  do {
    *--p = static_cast<char>('0' + m % 10);
    m /= 10;
  } while (m != 0);
  if (negative) *--p = '-';
  out.append(p, end);
}

// To four places, without trailing zeros.
void append_real(std::string& out, double v) {
  // Rounding comes first, so a tiny negative value is written as '0' and not '-0'. 0.25 becomes
  // 2500: whole part 0, then the digits 2 and 5, and the loop stops once nothing is left of the
  // fraction.
  const long long scaled = std::llround(v * 10000);
  if (scaled == 0) {
    out += '0';
    return;
  }
  // The sign is written apart from the whole part, which is 0 for a value such as -0.5 and would
  // lose it.
  if (scaled < 0) out += '-';
  const unsigned long long m = scaled < 0 ? 0ULL - static_cast<unsigned long long>(scaled) : scaled;
  append_int(out, static_cast<long long>(m / 10000));
  unsigned long long fraction = m % 10000;
  if (fraction == 0) return;
  out += '.';
  for (unsigned long long unit = 1000; fraction != 0; unit /= 10) {
    out += static_cast<char>('0' + fraction / unit);
    fraction %= unit;
  }
}

// A page coordinate in the content's unit, held within what a reader's
// integers take.
long long steps(double inches) {
  constexpr double kFarthest = kLargestPageInches * kStepsPerInch * 2;
  double s = inches * kStepsPerInch;
  // Both tests are negated so that NaN is caught as well: it becomes -kFarthest, and llround only
  // gets values it can represent.
  if (!(s > -kFarthest)) s = -kFarthest;
  if (!(s < kFarthest)) s = kFarthest;
  return std::llround(s);
}

void append_hex16(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[v >> shift & 0xf];
}

// A PDF text string: plain ASCII as a literal, anything else as UTF-16 with
// its byte order mark.
std::string text_string(std::string_view utf8) {
  bool ascii = true;
  // Bytes from 80 up fail this test whether char is signed (negative) or unsigned (above 7e).
  for (char c : utf8) ascii = ascii && c >= 0x20 && c < 0x7f;
  std::string out;
  if (ascii) {
    out += '(';
    for (char c : utf8) {
      // Brackets and the backslash have a meaning inside a PDF literal string.
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out + ')';
  }
  out = "<FEFF";
  for (std::size_t at = 0; at < utf8.size();) {
    const char32_t c = cmn::next_utf8(utf8, at);
    if (c > 0xffff) {
      // Above FFFF a character takes a surrogate pair: 1F600 less 10000 is F600, whose upper bits
      // give D83D and lower ten bits DE00.
      append_hex16(out, 0xd800 + ((c - 0x10000) >> 10));
      append_hex16(out, 0xdc00 + ((c - 0x10000) & 0x3ff));
    } else {
      append_hex16(out, c);
    }
  }
  return out + '>';
}

std::string deflated(std::string_view data) {
  // compressBound is the worst case, so one call is enough. compress2 then sets size to the length
  // really used, and the string is cut to it.
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                static_cast<uLong>(data.size()), Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("zlib failed to compress the PDF's drawing");
  }
  out.resize(size);
  return out;
}

// `data` in pieces cut at line ends, each compressed on a thread of its own.
std::vector<std::string> deflated_pieces(const std::string& data) {
  // hardware_concurrency may return 0 when it cannot tell. 5 MiB on 4 cores makes 4 pieces; less
  // than 2 MiB stays whole.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t count = std::clamp<std::size_t>(data.size() / kLeastPiece, 1, cores);
  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (std::size_t k = 1; k <= count; ++k) {
    // Cuts after the first line end at or past the k-th share, because a PDF reader joins the
    // streams of a page but a token may not be split between two of them. When one line spans
    // several shares the same line end is found again and a piece comes out empty.
    std::size_t to = k == count ? data.size() : data.find('\n', data.size() * k / count);
    to = to == std::string::npos ? data.size() : std::max(to + (k == count ? 0 : 1), from);
    pieces.emplace_back(data.data() + from, to - from);
    from = to;
  }
  std::vector<std::string> out(pieces.size());
  std::vector<std::thread> threads;
  std::exception_ptr failure;
  std::mutex failure_mutex;
  // The first piece is left to the calling thread. Each thread writes only its own element of out,
  // so just the shared failure needs the lock.
  for (std::size_t k = 1; k < pieces.size(); ++k) {
    threads.emplace_back([&, k] {
      try {
        out[k] = deflated(pieces[k]);
      } catch (...) {
        const std::lock_guard lock(failure_mutex);
        failure = std::current_exception();
      }
    });
  }
  try {
    out[0] = deflated(pieces[0]);
  } catch (...) {
    const std::lock_guard lock(failure_mutex);
    failure = std::current_exception();
  }
  // All threads are joined before the rethrow, since they hold references to this function's
  // locals.
  for (std::thread& t : threads) t.join();
  if (failure) std::rethrow_exception(failure);
  return out;
}

// The objects of the file, each at the offset the cross-reference gives.
class ObjectWriter {
 public:
  explicit ObjectWriter(std::string& out) : out_(out) {}
  // Hands out a number, from 1 up, before the object is written, so that objects can refer to
  // later ones. Each reserved number needs its begin before finish, or the cross-reference would
  // lack a valid offset for it.
  int reserve() { return ++count_; }
  void begin(int number) {
    // Objects may be begun in any order, so the table grows to the number at hand.
    if (offsets_.size() < static_cast<std::size_t>(number)) offsets_.resize(number, 0);
    offsets_[number - 1] = out_.size();
    append_int(out_, number);
    out_ += " 0 obj\n";
  }
  void end() { out_ += "endobj\n"; }
  void stream(int number, std::string_view dictionary_entries, std::string_view data) {
    begin(number);
    out_ += "<< ";
    out_ += dictionary_entries;
    out_ += " /Length ";
    // Counts the data alone; the line end before endstream is not part of the stream.
    append_int(out_, static_cast<long long>(data.size()));
    out_ += " >>\nstream\n";
    out_ += data;
    out_ += "\nendstream\n";
    end();
  }
  // Comes after the last object, as the table lists the offsets collected by begin. The count is
  // one higher than the objects because entry 0, the head of the free list, is included.
  void finish(int root) {
    const std::size_t xref = out_.size();
    out_ += "xref\n0 ";
    append_int(out_, count_ + 1);
    out_ += "\n0000000000 65535 f \n";
    char entry[32];
    for (std::size_t offset : offsets_) {
      // Exactly 20 bytes with the line end, since readers find an entry by multiplying its number.
      std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
      out_ += entry;
    }
    out_ += "trailer\n<< /Size ";
    append_int(out_, count_ + 1);
    out_ += " /Root ";
    append_int(out_, root);
    out_ += " 0 R >>\nstartxref\n";
    append_int(out_, static_cast<long long>(xref));
    out_ += "\n%%EOF\n";
  }

 private:
  std::string& out_;
  int count_ = 0;
  std::vector<std::size_t> offsets_;
};

std::string reference(int number) { return std::to_string(number) + " 0 R"; }

}  // namespace

PdfSurface::PdfSurface(PdfFace face, double pen_width_mm)
    : face_(std::move(face)), font_(face_.truetype), pen_width_mm_(pen_width_mm) {
  // Written as a negation so that NaN is refused too; the same holds for the page sides in
  // begin_page.
  if (!(pen_width_mm > 0 && pen_width_mm <= kLargestPageInches * kMillimetresPerInch)) {
    throw std::invalid_argument("the pen's width is not above 0 and within the largest page");
  }
}

void PdfSurface::begin_page(double width_inches, double height_inches) {
  for (double side : {width_inches, height_inches}) {
    if (!(side > 0 && side <= kLargestPageInches)) {
      throw std::invalid_argument("a page side is not above 0 and at most the largest page");
    }
  }
  width_ = width_inches * kPointsPerInch;
  height_ = height_inches * kPointsPerInch;
  // Starts the content afresh with round caps and joins, which let a line of no length show as a
  // dot. The matrix scales steps back to points: 1 inch is 7200 steps, times 0.01 is 72 points.
  content_ = "1 J 1 j 0.01 0 0 0.01 0 0 cm\n";
}

void PdfSurface::point(Point p) {
  append_int(content_, steps(p.x));
  content_ += ' ';
  append_int(content_, steps(p.y));
}

// Writes grey and width only when they differ from what the stream last set, so nothing else may
// write G or w. Call it between paths, as PDF allows no such operator inside one.
void PdfSurface::stroke_state(double grey, double width_mm) {
  grey = std::clamp(grey, 0.0, 1.0);
  if (stroke_grey_ != grey) {
    append_real(content_, grey);
    content_ += " G\n";
    stroke_grey_ = grey;
  }
  if (stroke_width_ != width_mm) {
    // The width is scaled by the page matrix as well, so it is given in steps: 0.3 mm becomes
    // 85.0394.
    append_real(content_, width_mm / kMillimetresPerInch * kStepsPerInch);
    content_ += " w\n";
    stroke_width_ = width_mm;
  }
}

void PdfSurface::fill_state(double grey) {
  grey = std::clamp(grey, 0.0, 1.0);
  if (fill_grey_ == grey) return;
  append_real(content_, grey);
  content_ += " g\n";
  fill_grey_ = grey;
}

// Each pen-up move strokes the path before it and starts a new one in black at the pen's width.
void PdfSurface::move_to(Point p) {
  end_pen_path();
  stroke_state(0, pen_width_mm_);
  point(p);
  content_ += " m\n";
  pen_path_ = true;
}

// A shape, text or group in between ends the path, so the pen has to be placed again with move_to
// before a line can follow.
void PdfSurface::line_to(Point p) {
  // A line from nowhere only places the pen.
  if (!pen_path_) return move_to(p);
  point(p);
  content_ += " l\n";
}

// Does nothing without an open path, so callers need not check first.
void PdfSurface::end_pen_path() {
  if (!pen_path_) return;
  content_ += "S\n";
  pen_path_ = false;
}

void PdfSurface::draw_shape(std::span<const Point> points, bool closed, const ShapeStyle& style, std::string_view) {
  end_pen_path();
  if (points.empty() || (!style.stroke_grey && !style.fill_grey)) return;
  if (style.stroke_grey) stroke_state(*style.stroke_grey, style.stroke_width_mm);
  if (style.fill_grey) fill_state(*style.fill_grey);
  long long last_x = 0, last_y = 0;
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Points are compared after rounding, so those that fall on the same hundredth of a point
    // merge.
    const long long x = steps(points[i].x), y = steps(points[i].y);
    // A point where the last one is draws nothing, except as a dot.
    if (i > 0 && x == last_x && y == last_y && !(i == 1 && points.size() == 2)) continue;
    append_int(content_, x);
    content_ += ' ';
    append_int(content_, y);
    content_ += i == 0 ? " m\n" : " l\n";
    last_x = x;
    last_y = y;
  }
  if (closed) content_ += "h\n";
  // The starred operators fill by the even-odd rule: B* fills and strokes, f* only fills, S only
  // strokes.
  content_ += style.fill_grey ? (style.stroke_grey ? "B*\n" : "f*\n") : "S\n";
}

// Looks a character up in the font once and remembers the result. A character the font lacks gets
// glyph 0 and the missing advance.
const PdfSurface::Glyph& PdfSurface::glyph(char32_t c) {
  auto [found, added] = glyphs_.try_emplace(c);
  if (added) {
    const std::optional<int> advance = face_.advance(c);
    const std::optional<std::uint16_t> id = font_.glyph_of(c);
    found->second = {id.value_or(0), advance.value_or(face_.missing_advance)};
    // The first character to use a glyph is the one that copied text will give back. Missing
    // characters are left out, so they claim no text for glyph 0.
    if (id) shown_.try_emplace(*id, c);
  }
  return found->second;
}

void PdfSurface::draw_text(Point at, std::string_view utf8, const TextStyle& style, std::string_view) {
  end_pen_path();
  std::string ids;
  long long units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const Glyph& g = glyph(cmn::next_utf8(utf8, i));
    append_hex16(ids, g.id);
    units += g.advance;
  }
  if (ids.empty()) return;
  fill_state(0);
  const double size = style.size_points * kStepsPerPoint;
  // In a font of 2048 units per em, 4096 units at 9 points are 2 em, or 1800 steps; a middle
  // anchor then shifts the start by -900.
  const double width = static_cast<double>(units) / font_.units_per_em() * size;
  const double shift = style.anchor == TextAnchor::start ? 0 : style.anchor == TextAnchor::middle ? -width / 2 : -width;
  const double turn = style.angle_degrees * M_PI / 180;
  const double c = std::cos(turn), s = std::sin(turn), k = style.italic ? kItalicSlant : 0;
  content_ += "BT /F1 1 Tf ";
  // The font is set at size 1 and the matrix carries size, slant and turn, with the slant applied
  // before the turn. Italic at 9 points and no turn gives 900 0 180 900.
  for (double v : {size * c, size * s, size * (k * c - s), size * (k * s + c)}) {
    append_real(content_, v);
    content_ += ' ';
  }
  // The anchor's shift runs along the turned base line, not along the page's x.
  append_real(content_, static_cast<double>(steps(at.x)) + shift * c);
  content_ += ' ';
  append_real(content_, static_cast<double>(steps(at.y)) + shift * s);
  content_ += " Tm <";
  content_ += ids;
  content_ += "> Tj ET\n";
}

// The group's place in layers_, counted from 1, is its name in the content, and end_page numbers
// the page's properties the same way. Each BDC needs its EMC from close_group before the page
// ends.
void PdfSurface::open_group(std::string_view name, std::string_view) {
  end_pen_path();
  layers_.emplace_back(name);
  content_ += "/OC /L";
  append_int(content_, static_cast<long long>(layers_.size()));
  content_ += " BDC\n";
}

void PdfSurface::close_group() {
  end_pen_path();
  content_ += "EMC\n";
}

void PdfSurface::end_page() {
  end_pen_path();
  out_ = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  // The writer appends to out_ and takes its length as the offset, so the header has to be in
  // place already and all output has to go to this string.
  ObjectWriter objects(out_);
  const int catalog = objects.reserve(), pages = objects.reserve(), page = objects.reserve();
  const std::vector<std::string> pieces = deflated_pieces(content_);
  std::vector<int> contents;
  for (std::size_t k = 0; k < pieces.size(); ++k) contents.push_back(objects.reserve());
  // Only draw_text fills glyphs_, so a page without text reserves none of the five font objects.
  const bool text = !glyphs_.empty();
  const int type0 = text ? objects.reserve() : 0, cid_font = text ? objects.reserve() : 0,
            descriptor = text ? objects.reserve() : 0, font_file = text ? objects.reserve() : 0,
            to_unicode = text ? objects.reserve() : 0;
  std::vector<int> layers;
  for (std::size_t k = 0; k < layers_.size(); ++k) layers.push_back(objects.reserve());

  objects.begin(catalog);
  out_ += "<< /Type /Catalog /Pages " + reference(pages);
  if (!layers.empty()) {
    std::string list;
    for (int l : layers) list += reference(l) + ' ';
    list.pop_back();
    out_ += " /OCProperties << /OCGs [" + list + "] /D << /Order [" + list + "] >> >>";
  }
  out_ += " >>\n";
  objects.end();

  objects.begin(pages);
  out_ += "<< /Type /Pages /Kids [" + reference(page) + "] /Count 1 >>\n";
  objects.end();

  objects.begin(page);
  out_ += "<< /Type /Page /Parent " + reference(pages) + " /MediaBox [0 0 ";
  // The page size is in points, because the scaling matrix applies to the content only.
  append_real(out_, width_);
  out_ += ' ';
  append_real(out_, height_);
  out_ += "] /Resources <<";
  if (text) out_ += " /Font << /F1 " + reference(type0) + " >>";
  if (!layers.empty()) {
    out_ += " /Properties <<";
    for (std::size_t k = 0; k < layers.size(); ++k) {
      out_ += " /L" + std::to_string(k + 1) + ' ' + reference(layers[k]);
    }
    out_ += " >>";
  }
  out_ += " >> /Contents [";
  for (std::size_t k = 0; k < contents.size(); ++k) out_ += (k ? " " : "") + reference(contents[k]);
  out_ += "] >>\n";
  objects.end();

  for (std::size_t k = 0; k < pieces.size(); ++k) objects.stream(contents[k], "/Filter /FlateDecode", pieces[k]);

  if (text) {
    // glyphs_ is keyed by character, and several may share a glyph; here widths are gathered by
    // glyph number, in rising order.
    std::set<std::uint16_t> ids;
    std::map<std::uint16_t, int> widths;
    for (const auto& [c, g] : glyphs_) {
      ids.insert(g.id);
      widths.try_emplace(g.id, g.advance);
    }
    // The subset's tag: six capitals that differ with the glyphs kept.
    std::uint32_t hash = 2166136261u;
    // The ids come sorted, so the same glyphs give the same tag in whatever order they were drawn.
    // The product wraps around, being unsigned.
    for (std::uint16_t id : ids) hash = (hash ^ id) * 16777619u;
    std::string name;
    for (int i = 0; i < 6; ++i, hash /= 26) name += static_cast<char>('A' + hash % 26);
    name += '+' + face_.name;
    // PDF measures glyphs in thousandths of an em: an advance of 1024 in a font of 2048 units is
    // 500.
    const double per_unit = 1000.0 / font_.units_per_em();
    auto scaled = [&](double units) {
      std::string s;
      append_real(s, units * per_unit);
      return s;
    };

    objects.begin(type0);
    out_ += "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /Identity-H /DescendantFonts [" +
            reference(cid_font) + "] /ToUnicode " + reference(to_unicode) + " >>\n";
    objects.end();

    objects.begin(cid_font);
    out_ += "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name +
            " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
            reference(descriptor) + " /CIDToGIDMap /Identity /DW " + scaled(face_.missing_advance) + " /W [";
    // Consecutive glyph numbers share one list: 5, 6 and 9 give '5 [ w w ] 9 [ w ]'. The inner
    // loop takes at least one entry, so the outer one moves on.
    for (auto it = widths.begin(); it != widths.end();) {
      out_ += ' ' + std::to_string(it->first) + " [";
      std::uint16_t next = it->first;
      for (; it != widths.end() && it->first == next; ++it, ++next) out_ += ' ' + scaled(it->second);
      out_ += " ]";
    }
    out_ += " ] >>\n";
    objects.end();

    const std::int16_t* box = font_.bounding_box();
    objects.begin(descriptor);
    out_ += "<< /Type /FontDescriptor /FontName /" + name + " /Flags 32 /FontBBox [" + scaled(box[0]) + ' ' +
            scaled(box[1]) + ' ' + scaled(box[2]) + ' ' + scaled(box[3]) + "] /ItalicAngle 0 /Ascent " +
            scaled(font_.ascent()) + " /Descent " + scaled(font_.descent()) + " /CapHeight " +
            scaled(font_.cap_height()) + " /StemV 80 /FontFile2 " + reference(font_file) + " >>\n";
    objects.end();

    // The text's codes are the font's own glyph numbers, mapped by identity, so the subset has to
    // keep that numbering.
    const std::string subset = font_.subset(ids);
    // Length1 is the font's size before compression; stream adds the compressed Length itself.
    objects.stream(font_file, "/Length1 " + std::to_string(subset.size()) + " /Filter /FlateDecode", deflated(subset));

    // Maps glyph numbers back to characters, so that a reader can search and copy the text.
    std::string cmap =
        "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
        "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
        "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
        "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
    std::vector<std::pair<std::uint16_t, char32_t>> shown(shown_.begin(), shown_.end());
    // One bfchar block may hold at most 100 entries, so 250 glyphs go out as 100, 100 and 50.
    for (std::size_t from = 0; from < shown.size(); from += 100) {
      const std::size_t to = std::min(shown.size(), from + 100);
      cmap += std::to_string(to - from) + " beginbfchar\n";
      for (std::size_t k = from; k < to; ++k) {
        cmap += '<';
        append_hex16(cmap, shown[k].first);
        cmap += "> <";
        const char32_t c = shown[k].second;  // within the character map's plane
        append_hex16(cmap, static_cast<unsigned>(c));
        cmap += ">\n";
      }
      cmap += "endbfchar\n";
    }
    cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
    objects.stream(to_unicode, "/Filter /FlateDecode", deflated(cmap));
  }

  for (std::size_t k = 0; k < layers.size(); ++k) {
    objects.begin(layers[k]);
    out_ += "<< /Type /OCG /Name " + text_string(layers_[k]) + " >>\n";
    objects.end();
  }
  objects.finish(catalog);
}

}  // namespace cmnview
