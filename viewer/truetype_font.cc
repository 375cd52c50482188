/*
 * Reads a TrueType file held in memory and writes a smaller one from it. The constructor finds the
 * tables, checks their sizes and picks one Unicode character map; glyph_of then turns characters
 * into glyph numbers through that map, and subset takes such numbers and builds a new file in
 * which the other outlines are empty. Numbers are big-endian and read through u16, whose bounds
 * check turns a truncated table into a TrueTypeError. Nothing is copied before subset, so the
 * spans point into the caller's bytes.
 */
#include "viewer/truetype_font.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace cmnview {
namespace {

std::uint16_t u16(std::span<const std::uint8_t> b, std::size_t at) {
  if (at + 2 > b.size()) throw TrueTypeError("the font ends inside a table");
  return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}
// The cast reads the same 16 bits as two's complement: 0xFF38 becomes -200.
std::int16_t s16(std::span<const std::uint8_t> b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }
std::uint32_t u32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(u16(b, at)) << 16 | u16(b, at + 2);
}

// Writes the low 16 bits and drops the rest.
void put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v >> 8 & 0xff);
  out += static_cast<char>(v & 0xff);
}
void put32(std::string& out, std::uint32_t v) {
  put16(out, v >> 16);
  put16(out, v & 0xffff);
}
// Overwrites four bytes in place without growing the string, so at + 4 must not exceed its size.
void set32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (24 - 8 * i) & 0xff);
}

// The sum of a table's big-endian words, its last one padded with zeros.
std::uint32_t check_sum(std::string_view data) {
  std::uint32_t sum = 0;
  // The sum wraps modulo 2^32, as the format defines it. The five bytes 00 00 00 01 02 give 1 +
  // 0x02000000 = 0x02000001.
  for (std::size_t i = 0; i < data.size(); i += 4) {
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      // The cast to an unsigned byte keeps a char of 0x80 or more from being sign-extended over
      // the bytes already in the word.
      word = word << 8 | (i + k < data.size() ? static_cast<std::uint8_t>(data[i + k]) : 0);
    }
    sum += word;
  }
  return sum;
}

// A composite glyph's flags.
constexpr std::uint16_t kWordArguments = 0x0001;
constexpr std::uint16_t kScale = 0x0008;
constexpr std::uint16_t kMoreComponents = 0x0020;
constexpr std::uint16_t kXAndYScale = 0x0040;
constexpr std::uint16_t kTwoByTwo = 0x0080;

}  // namespace

// The order matters: the glyph count and the offset width are needed to check loca, and the search
// for the H at the end uses the character map, the count, loca and glyf.
TrueTypeFont::TrueTypeFont(std::span<const std::uint8_t> file) : file_(file) {
  const std::uint32_t version = u32(file_, 0);
  if (version != 0x00010000 && version != 0x74727565) throw TrueTypeError("not a TrueType font");
  const Table head = need("head");
  const auto h = bytes_of(head);
  units_per_em_ = u16(h, 18);
  if (units_per_em_ == 0) throw TrueTypeError("the font's em is 0");
  for (int i = 0; i < 4; ++i) bbox_[i] = s16(h, 36 + 2 * i);
  // Reading offset 50 also proves that head has at least 52 bytes, which subset relies on when it
  // writes bytes 50 and 51.
  long_offsets_ = s16(h, 50) != 0;
  const auto hhea = bytes_of(need("hhea"));
  ascent_ = s16(hhea, 4);
  descent_ = s16(hhea, 6);
  glyph_count_ = u16(bytes_of(need("maxp")), 4);
  glyf_ = need("glyf");
  loca_ = need("loca");
  // Glyph g lies between entries g and g + 1, so there is one entry more than glyphs: 3 glyphs
  // need 16 bytes with long offsets, 8 with short ones.
  if (loca_.length < static_cast<std::uint32_t>(glyph_count_ + 1) * (long_offsets_ ? 4 : 2)) {
    throw TrueTypeError("the font's glyph locations are cut short");
  }
  const auto cmap = bytes_of(need("cmap"));
  const std::uint16_t maps = u16(cmap, 2);
  for (std::uint16_t i = 0; i < maps; ++i) {
    const std::uint16_t platform = u16(cmap, 4 + 8 * i), encoding = u16(cmap, 6 + 8 * i);
    const std::uint32_t at = u32(cmap, 8 + 8 * i);
    const bool unicode = platform == 0 || (platform == 3 && encoding == 1);
    // Maps for other platforms or in other formats are passed over without an error; the first
    // Unicode map of format 4 is taken.
    if (!unicode || at + 4 > cmap.size() || u16(cmap, at) != 4) continue;
    const std::uint16_t length = u16(cmap, at + 2);
    if (at + length > cmap.size()) throw TrueTypeError("the font's character map is cut short");
    // Cut to the subtable's own length, so that lookups in glyph_of are checked against its end
    // and not that of the whole cmap table.
    unicode_map_ = cmap.subspan(at, length);
    break;
  }
  if (unicode_map_.empty()) throw TrueTypeError("the font has no Unicode character map of format 4");
  // Fonts before version 2 of the OS/2 table give no capital's height: the
  // top of the H is one.
  cap_height_ = ascent_;
  const auto os2 = find("OS/2");
  // The height is at offset 88, hence the 90 bytes. Failing that, the H's outline header gives its
  // yMax at offset 8; with no H, or an H without outline, the ascent set above stays.
  if (os2 && os2->length >= 90 && u16(bytes_of(*os2), 0) >= 2) {
    cap_height_ = s16(bytes_of(*os2), 88);
  } else if (const auto h = glyph_of(U'H'); h && glyph_data(*h).size() >= 10) {
    cap_height_ = s16(glyph_data(*h), 8);
  }
}

std::optional<TrueTypeFont::Table> TrueTypeFont::find(const char* tag) const {
  const std::uint16_t tables = u16(file_, 4);
  for (std::uint16_t i = 0; i < tables; ++i) {
    const std::size_t entry = 12 + 16 * static_cast<std::size_t>(i);
    // A directory that is cut short ends the search, and the table counts as absent.
    if (entry + 16 > file_.size()) break;
    if (std::memcmp(file_.data() + entry, tag, 4) != 0) continue;
    const Table t{u32(file_, entry + 8), u32(file_, entry + 12)};
    // Added in 64 bits, since two 32-bit values could wrap and pass. This check is what keeps the
    // subspan in bytes_of within the file.
    if (static_cast<std::uint64_t>(t.offset) + t.length > file_.size()) {
      throw TrueTypeError(std::string("the font's table ") + tag + " lies beyond its end");
    }
    return t;
  }
  return std::nullopt;
}

TrueTypeFont::Table TrueTypeFont::need(const char* tag) const {
  const auto t = find(tag);
  if (!t) throw TrueTypeError(std::string("the font has no table ") + tag);
  return *t;
}

std::optional<std::uint16_t> TrueTypeFont::glyph_of(char32_t c) const {
  // Format 4 holds 16-bit codes only.
  if (c > 0xffff) return std::nullopt;
  const auto m = unicode_map_;
  // The map stores twice the number of segments.
  const std::size_t segments = u16(m, 6) / 2;
  // Four arrays of 16-bit values follow the 14-byte header, with two bytes of padding after the
  // first. Three segments put ends at 14, starts at 22, deltas at 28 and ranges at 34.
  const std::size_t ends = 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                    ranges = deltas + 2 * segments;
  // The segments rise by their last character: the first that reaches c.
  std::size_t low = 0, high = segments;
  // Segments below low end before c, and those from high on reach it; when the two meet, low is
  // the first that reaches c, or segments if none does.
  while (low < high) {
    const std::size_t mid = (low + high) / 2;
    if (u16(m, ends + 2 * mid) < c) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // The segment found may start after c, which then lies in a gap between segments.
  if (low == segments || u16(m, starts + 2 * low) > c) return std::nullopt;
  const std::uint16_t delta = u16(m, deltas + 2 * low), range = u16(m, ranges + 2 * low);
  std::uint16_t glyph = 0;
  if (range == 0) {
    // The sum is taken modulo 65536, which lets delta act as a negative number: 65 + 65507 gives
    // 36.
    glyph = static_cast<std::uint16_t>(c + delta);
  } else {
    // The range offset counts bytes from its own slot. With ranges at 34, low = 1, range = 4 and c
    // two past the start, the glyph is at 34 + 2 + 4 + 4 = 44.
    const std::size_t at = ranges + 2 * low + range + 2 * (c - u16(m, starts + 2 * low));
    glyph = u16(m, at);
    // A stored 0 means no glyph and must stay 0, so delta is not added to it.
    if (glyph != 0) glyph = static_cast<std::uint16_t>(glyph + delta);
  }
  if (glyph == 0 || glyph >= glyph_count_) return std::nullopt;
  return glyph;
}

std::span<const std::uint8_t> TrueTypeFont::glyph_data(std::uint16_t g) const {
  const auto loca = bytes_of(loca_);
  // Short offsets are stored halved. Two equal neighbours mean a glyph without outline and give an
  // empty span.
  const std::uint32_t from = long_offsets_ ? u32(loca, 4 * g) : 2u * u16(loca, 2 * g);
  const std::uint32_t to = long_offsets_ ? u32(loca, 4 * g + 4) : 2u * u16(loca, 2 * g + 2);
  if (to < from || to > glyf_.length) throw TrueTypeError("a glyph of the font lies beyond its outlines");
  return bytes_of(glyf_).subspan(from, to - from);
}

std::string TrueTypeFont::subset(const std::set<std::uint16_t>& glyphs) const {
  // The glyphs drawn, with the parts of the composite ones.
  std::vector<bool> kept(glyph_count_, false);
  std::vector<std::uint16_t> pending(glyphs.begin(), glyphs.end());
  // Glyph 0, which stands in for missing characters, is kept whatever was asked for.
  pending.push_back(0);
  while (!pending.empty()) {
    const std::uint16_t g = pending.back();
    pending.pop_back();
    // Skipping glyphs already kept also ends the loop for composites that refer to each other.
    if (g >= glyph_count_ || kept[g]) continue;
    kept[g] = true;
    const auto data = glyph_data(g);
    // A negative contour count marks a composite glyph; the others have no parts to follow.
    if (data.size() < 10 || s16(data, 0) >= 0) continue;
    std::uint16_t flags = kMoreComponents;
    for (std::size_t at = 10; flags & kMoreComponents;) {
      flags = u16(data, at);
      pending.push_back(u16(data, at + 2));
      // Steps over one component: flags and glyph number, then arguments of 2 or 4 bytes, then the
      // scale if there is one. Flags 0x0029 make it 4 + 4 + 2 = 10 bytes.
      at += 4 + (flags & kWordArguments ? 4 : 2) +
            (flags & kScale        ? 2
             : flags & kXAndYScale ? 4
             : flags & kTwoByTwo   ? 8
                                   : 0);
    }
  }

  std::string glyf, loca;
  for (int g = 0; g < glyph_count_; ++g) {
    // Written for dropped glyphs too: their start equals the next glyph's, which makes them empty
    // while the numbering stays.
    put32(loca, static_cast<std::uint32_t>(glyf.size()));
    if (!kept[g]) continue;
    const auto data = glyph_data(static_cast<std::uint16_t>(g));
    glyf.append(reinterpret_cast<const char*>(data.data()), data.size());
    glyf.resize((glyf.size() + 3) / 4 * 4, '\0');
  }
  put32(loca, static_cast<std::uint32_t>(glyf.size()));

  auto copy = [this](const char* tag) -> std::optional<std::string> {
    const auto t = find(tag);
    if (!t) return std::nullopt;
    const auto b = bytes_of(*t);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
  };
  std::vector<std::pair<std::string, std::string>> tables;  // by tag, as the directory lists them
  // Since glyph numbers and their count do not change, hmtx and maxp can go over as they are.
  // Tables the font lacks are left out.
  for (const char* tag : {"OS/2", "cvt ", "fpgm", "hhea", "hmtx", "maxp", "prep"}) {
    if (auto data = copy(tag)) tables.emplace_back(tag, std::move(*data));
  }
  tables.emplace_back("glyf", std::move(glyf));
  std::string head = *copy("head");  // as long as the constructor read it
  // The file's checksum adjustment has to be 0 while the sums are taken; the last step fills it
  // in.
  set32(head, 8, 0);
  head[50] = 0;
  head[51] = 1;  // long glyph locations
  tables.emplace_back("head", std::move(head));
  tables.emplace_back("loca", std::move(loca));
  if (auto post = copy("post"); post && post->size() >= 32) {
    // Version 3: no glyph names, which the reader does not need.
    post->resize(32);
    set32(*post, 0, 0x00030000);
    tables.emplace_back("post", std::move(*post));
  }
  std::sort(tables.begin(), tables.end());

  const auto count = static_cast<std::uint32_t>(tables.size());
  // Finds the largest power of two not above count, for the directory's search fields: 11 tables
  // give power 8 and log 3, so 128, 3 and 48 are written.
  std::uint32_t power = 1, log = 0;
  while (power * 2 <= count) power *= 2, ++log;
  std::string out;
  put32(out, 0x00010000);
  put16(out, count);
  put16(out, power * 16);
  put16(out, log);
  put16(out, count * 16 - power * 16);
  std::size_t offset = 12 + 16 * tables.size(), head_at = 0;
  for (const auto& [tag, data] : tables) {
    out += tag;
    put32(out, check_sum(data));
    put32(out, static_cast<std::uint32_t>(offset));
    put32(out, static_cast<std::uint32_t>(data.size()));
    if (tag == "head") head_at = offset;
    // Must pad exactly as the loop below does, or the offsets would miss their tables. The
    // recorded length is the unpadded one.
    offset += (data.size() + 3) / 4 * 4;
  }
  for (const auto& [tag, data] : tables) {
    out += data;
    out.resize((out.size() + 3) / 4 * 4, '\0');
  }
  // Makes the words of the whole file add up to 0xB1B0AFBA. It comes last because the sum covers
  // the directory and all tables.
  set32(out, head_at + 8, 0xB1B0AFBAu - check_sum(out));
  return out;
}

}  // namespace cmnview
