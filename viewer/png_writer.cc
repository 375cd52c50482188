#include "viewer/png_writer.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "viewer/band_threads.h"

namespace cmnview {
namespace {

// The picture is deflated by our own coder rather than zlib's: a pen drawing
// is paper crossed by thin strokes, so nearly every byte repeats the byte
// before it or the one above it. Looking for exactly those two matches, a
// word at a time, costs a small part of a general match search, and the
// copy from the row above (which zlib's run-length mode cannot use) makes the
// file smaller too. The rows stay unfiltered: a row's copy from the row
// above is what the Up filter would have found.
//
// The rows are cut into bands of a fixed height, each one deflate block
// ended by an empty stored block, so that the bands are coded on several
// threads and joined byte to byte into one zlib stream. A band's matches may
// reach into the band before it: the stream keeps its window across blocks.

constexpr double kInchesPerMetre = 1 / 0.0254;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr std::size_t kWindow = 32768;
constexpr std::size_t kMostChunkData = 0x7FFFFFFF;

constexpr int kLiteralLengthSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kCodeLengthSymbols = 19;
constexpr int kEndOfBlock = 256;
constexpr int kMostCodeLength = 15;
constexpr int kMostCodeLengthCodeLength = 7;

// Distance 0 marks a literal byte in `value`; otherwise a match of `value` bytes.
struct Token {
  std::uint16_t value;
  std::uint16_t distance;
};

struct LengthCode {
  std::uint16_t symbol;
  std::uint8_t extra_bits;
  std::uint16_t base;
};

constexpr auto kLengthBase =
    std::to_array<std::uint16_t>({3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258});
constexpr auto kLengthExtra = std::to_array<std::uint8_t>(
    {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0});
constexpr auto kDistanceBase = std::to_array<std::uint16_t>(
    {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
     193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577});
constexpr auto kDistanceExtra = std::to_array<std::uint8_t>(
    {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13});
constexpr std::array<std::uint8_t, kCodeLengthSymbols> kCodeLengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                           11, 4,  12, 3, 13, 2, 14, 1, 15};

// The symbol of each match length, less 257, by a table made once.
struct LengthCodes {
  std::array<std::uint8_t, kMaxMatch + 1> of{};
  constexpr LengthCodes() {
    for (int length = kMinMatch; length <= kMaxMatch; ++length) {
      int code = 0;
      while (code + 1 < static_cast<int>(kLengthBase.size()) && kLengthBase[code + 1] <= length) ++code;
      of[length] = static_cast<std::uint8_t>(code);
    }
  }
};
constexpr LengthCodes kLengthCodes;

int length_code(int length) { return kLengthCodes.of[length]; }

int distance_code(int distance) {
  if (distance <= 4) return distance - 1;
  const unsigned v = static_cast<unsigned>(distance - 1);
  const int top = 31 - __builtin_clz(v);
  return 2 * top + static_cast<int>((v >> (top - 1)) & 1);
}

// Bits into room made beforehand, lowest first, as deflate sends them.
class BitWriter {
 public:
  explicit BitWriter(unsigned char* room) : at_(room) {}
  // `count` up to 32.
  void put(std::uint32_t bits, int count) {
    pending_ |= std::uint64_t{bits} << filled_;
    filled_ += count;
    if (filled_ >= 32) {
      at_[0] = static_cast<unsigned char>(pending_);
      at_[1] = static_cast<unsigned char>(pending_ >> 8);
      at_[2] = static_cast<unsigned char>(pending_ >> 16);
      at_[3] = static_cast<unsigned char>(pending_ >> 24);
      at_ += 4;
      pending_ >>= 32;
      filled_ -= 32;
    }
  }
  // To the next byte, and every bit written out.
  void align() {
    for (; filled_ > 0; filled_ -= std::min(filled_, 8)) {
      *at_++ = static_cast<unsigned char>(pending_);
      pending_ >>= 8;
    }
    filled_ = 0;
  }
  void bytes(const char* from, std::size_t n) {
    std::memcpy(at_, from, n);
    at_ += n;
  }
  unsigned char* end() const { return at_; }

 private:
  unsigned char* at_;
  std::uint64_t pending_ = 0;
  int filled_ = 0;
};

// A prefix code: each symbol's length and its bits, reversed as deflate sends them.
struct Code {
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint16_t> bits;
};

// Huffman code lengths of at most `most` bits; every symbol counted gets a
// code, and so do two symbols at least, so that the code is complete.
Code make_code(std::vector<std::uint32_t> counts, int most) {
  const int n = static_cast<int>(counts.size());
  int used = 0;
  for (std::uint32_t c : counts) used += c > 0 ? 1 : 0;
  for (int s = 0; used < 2 && s < n; ++s)
    if (counts[s] == 0) {
      counts[s] = 1;
      ++used;
    }
  std::vector<int> order;
  for (int s = 0; s < n; ++s)
    if (counts[s] > 0) order.push_back(s);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return counts[a] < counts[b]; });

  // Two queues: the leaves in order of count, and the merged nodes, which
  // come out in order of count as well.
  const int leaves = static_cast<int>(order.size());
  std::vector<std::uint64_t> weight(2 * leaves);
  std::vector<int> parent(2 * leaves, -1);
  for (int i = 0; i < leaves; ++i) weight[i] = counts[order[i]];
  int next_leaf = 0, next_node = leaves, made = leaves;
  auto take = [&]() {
    if (next_leaf < leaves && (next_node == made || weight[next_leaf] <= weight[next_node])) return next_leaf++;
    return next_node++;
  };
  while (made < 2 * leaves - 1) {
    const int a = take();
    const int b = take();
    weight[made] = weight[a] + weight[b];
    parent[a] = parent[b] = made;
    ++made;
  }
  std::vector<int> depth(2 * leaves, 0);
  for (int i = made - 2; i >= 0; --i) depth[i] = depth[parent[i]] + 1;

  // Lengths past the limit are shortened and the code made complete again
  // by lengthening the longest codes below it, as zlib does.
  std::vector<int> with_length(64, 0);
  for (int i = 0; i < leaves; ++i) ++with_length[std::min(depth[i], 63)];
  for (int l = most + 1; l < 64; ++l) with_length[most] += with_length[l];
  std::uint64_t kraft = 0;
  for (int l = 1; l <= most; ++l) kraft += std::uint64_t{static_cast<std::uint32_t>(with_length[l])} << (most - l);
  while (kraft > (std::uint64_t{1} << most)) {
    --with_length[most];
    for (int l = most - 1; l > 0; --l)
      if (with_length[l] > 0) {
        --with_length[l];
        with_length[l + 1] += 2;
        break;
      }
    --kraft;
  }

  Code code;
  code.lengths.assign(n, 0);
  code.bits.assign(n, 0);
  // The rarest symbols take the longest codes.
  int leaf = 0;
  for (int l = most; l >= 1; --l)
    for (int k = 0; k < with_length[l]; ++k) code.lengths[order[leaf++]] = static_cast<std::uint8_t>(l);

  std::array<int, kMostCodeLength + 1> per_length{};
  for (std::uint8_t l : code.lengths) ++per_length.at(l);
  per_length[0] = 0;
  std::array<std::uint32_t, kMostCodeLength + 1> next{};
  std::uint32_t value = 0;
  for (int l = 1; l <= most; ++l) {
    value = (value + per_length.at(l - 1)) << 1;
    next.at(l) = value;
  }
  // A symbol of no code takes no bits: its value is never sent.
  for (int s = 0; s < n; ++s) {
    const int l = code.lengths[s];
    std::uint32_t v = next.at(l)++, reversed = 0;
    for (int b = 0; b < l; ++b) reversed |= ((v >> b) & 1) << (l - 1 - b);
    code.bits[s] = static_cast<std::uint16_t>(reversed);
  }
  return code;
}

// The rows as deflate sees them: each row a filter byte of 0 and then the
// paper's grey, 255 less the coverage.
class InkRows {
 public:
  InkRows(const unsigned char* ink, int width, int stride) : ink_(ink), width_(width), stride_(stride) {}
  std::size_t row_bytes() const { return static_cast<std::size_t>(width_) + 1; }
  const unsigned char* row(int y) const { return ink_ + static_cast<std::size_t>(y) * stride_; }
  int width() const { return width_; }

 private:
  const unsigned char* ink_;
  int width_;
  std::size_t stride_;
};

// How many of the first `most` bytes of `a` and `b` are equal.
int same_bytes(const unsigned char* a, const unsigned char* b, int most) {
  int n = 0;
  for (; n + 8 <= most; n += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + __builtin_ctzll(x ^ y) / 8;
  }
  while (n < most && a[n] == b[n]) ++n;
  return n;
}

// How many of the first `most` bytes of `a` are `value`.
int bytes_of(const unsigned char* a, unsigned char value, int most) {
  const std::uint64_t all = 0x0101010101010101ULL * value;
  int n = 0;
  for (; n + 8 <= most; n += 8) {
    std::uint64_t x;
    std::memcpy(&x, a + n, 8);
    if (x != all) return n + __builtin_ctzll(x ^ all) / 8;
  }
  while (n < most && a[n] == value) ++n;
  return n;
}

// Rows [first, end) as literals and matches with the byte before (a run)
// or the byte above. The matches keep inside a row; that costs nothing, as
// a row's end breaks a run of paper with its filter byte anyway. The first
// row looks at no row above: the band above may not be drawn yet.
// `tokens` has room for one a byte; returns how many were found.
std::size_t find_matches(const InkRows& rows, int first, int end, Token* tokens) {
  Token* const start = tokens;
  const int row_bytes = static_cast<int>(rows.row_bytes());
  // The byte above is a row away; past the window only runs are found.
  const bool above_in_window = rows.row_bytes() <= kWindow;
  const int width = rows.width();
  for (int y = first; y < end; ++y) {
    const unsigned char* cur = rows.row(y);
    const unsigned char* up = y > first && above_in_window ? rows.row(y - 1) : nullptr;
    int i = 0;  // position in the row; 0 is the filter byte, i > 0 pixel i - 1
    if (up) {
      const int n = 1 + same_bytes(cur, up, std::min(width, kMaxMatch - 1));
      if (n >= kMinMatch) {
        *tokens++ = Token{static_cast<std::uint16_t>(n), static_cast<std::uint16_t>(row_bytes)};
        i = n;
      }
    }
    if (i == 0) {
      *tokens++ = Token{0, 0};
      i = 1;
    }
    while (i < row_bytes) {
      const int left = std::min(row_bytes - i, kMaxMatch);
      const unsigned char* at = cur + (i - 1);
      // Before pixel 0 stands the filter byte, the grey of full ink.
      const unsigned char before = i == 1 ? 255 : at[-1];
      const bool may_copy = up && at[0] == up[i - 1];
      if (!may_copy && at[0] != before) {
        *tokens++ = Token{static_cast<std::uint16_t>(255 - *at), 0};
        ++i;
        continue;
      }
      // A run's distance of 1 costs no extra bits; the row above's costs ten or more.
      const int run = at[0] == before ? bytes_of(at, before, left) : 0;
      const int above = may_copy && run < left ? same_bytes(at, up + (i - 1), left) : 0;
      if (run >= kMinMatch && run >= above) {
        *tokens++ = Token{static_cast<std::uint16_t>(run), 1};
        i += run;
      } else if (above >= kMinMatch) {
        *tokens++ = Token{static_cast<std::uint16_t>(above), static_cast<std::uint16_t>(row_bytes)};
        i += above;
      } else {
        *tokens++ = Token{static_cast<std::uint16_t>(255 - *at), 0};
        ++i;
      }
    }
  }
  return static_cast<std::size_t>(tokens - start);
}

// The code lengths of both codes, run-length coded with symbols 16 to 18,
// each symbol's extra bits in the high byte.
std::vector<std::uint16_t> code_length_symbols(const std::vector<std::uint8_t>& lengths) {
  std::vector<std::uint16_t> out;
  const std::size_t n = lengths.size();
  for (std::size_t i = 0; i < n;) {
    const std::uint8_t l = lengths[i];
    std::size_t run = 1;
    while (i + run < n && lengths[i + run] == l) ++run;
    if (l == 0 && run >= 3) {
      const std::size_t take = std::min<std::size_t>(run, 138);
      out.push_back(take >= 11 ? static_cast<std::uint16_t>(18 | (take - 11) << 8)
                               : static_cast<std::uint16_t>(17 | (take - 3) << 8));
      i += take;
    } else if (l != 0 && run >= 4) {
      out.push_back(l);
      const std::size_t take = std::min<std::size_t>(run - 1, 6);
      out.push_back(static_cast<std::uint16_t>(16 | (take - 3) << 8));
      i += 1 + take;
    } else {
      out.push_back(l);
      ++i;
    }
  }
  return out;
}

// One block of dynamic codes, not the last, ended by an empty stored block
// so that the next band starts on a byte.
void write_block(std::span<const Token> tokens, std::string& out) {
  std::vector<std::uint32_t> literal_counts(kLiteralLengthSymbols, 0), distance_counts(kDistanceSymbols, 0);
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      ++literal_counts[t.value];
    } else {
      ++literal_counts[257 + length_code(t.value)];
      ++distance_counts[distance_code(t.distance)];
    }
  }
  literal_counts[kEndOfBlock] = 1;
  const Code literals = make_code(literal_counts, kMostCodeLength);
  const Code distances = make_code(distance_counts, kMostCodeLength);

  int literal_used = kLiteralLengthSymbols;
  while (literal_used > 257 && literals.lengths[literal_used - 1] == 0) --literal_used;
  int distance_used = kDistanceSymbols;
  while (distance_used > 1 && distances.lengths[distance_used - 1] == 0) --distance_used;
  std::vector<std::uint8_t> lengths(literals.lengths.begin(), literals.lengths.begin() + literal_used);
  lengths.insert(lengths.end(), distances.lengths.begin(), distances.lengths.begin() + distance_used);
  const std::vector<std::uint16_t> symbols = code_length_symbols(lengths);
  std::vector<std::uint32_t> symbol_counts(kCodeLengthSymbols, 0);
  for (std::uint16_t s : symbols) ++symbol_counts[s & 0xFF];
  const Code length_code_code = make_code(symbol_counts, kMostCodeLengthCodeLength);
  int order_used = kCodeLengthSymbols;
  while (order_used > 4 && length_code_code.lengths[kCodeLengthOrder[order_used - 1]] == 0) --order_used;

  // Room for the longest codes: 48 bits a match, the codes' header and the end.
  const std::unique_ptr<unsigned char[]> room(new unsigned char[tokens.size() * 6 + 1024]);
  BitWriter bits(room.get());
  bits.put(0, 1);  // not the last block
  bits.put(2, 2);  // dynamic codes
  bits.put(static_cast<std::uint32_t>(literal_used - 257), 5);
  bits.put(static_cast<std::uint32_t>(distance_used - 1), 5);
  bits.put(static_cast<std::uint32_t>(order_used - 4), 4);
  for (int k = 0; k < order_used; ++k) bits.put(length_code_code.lengths[kCodeLengthOrder[k]], 3);
  for (std::uint16_t s : symbols) {
    const int symbol = s & 0xFF, extra = s >> 8;
    bits.put(length_code_code.bits[symbol], length_code_code.lengths[symbol]);
    if (symbol == 16) bits.put(static_cast<std::uint32_t>(extra), 2);
    if (symbol == 17) bits.put(static_cast<std::uint32_t>(extra), 3);
    if (symbol == 18) bits.put(static_cast<std::uint32_t>(extra), 7);
  }
  for (const Token& t : tokens) {
    if (t.distance == 0) {
      bits.put(literals.bits[t.value], literals.lengths[t.value]);
      continue;
    }
    const int lc = length_code(t.value);
    bits.put(literals.bits[257 + lc], literals.lengths[257 + lc]);
    bits.put(static_cast<std::uint32_t>(t.value - kLengthBase[lc]), kLengthExtra[lc]);
    const int dc = distance_code(t.distance);
    bits.put(distances.bits[dc], distances.lengths[dc]);
    bits.put(static_cast<std::uint32_t>(t.distance - kDistanceBase[dc]), kDistanceExtra[dc]);
  }
  bits.put(literals.bits[kEndOfBlock], literals.lengths[kEndOfBlock]);
  bits.put(0, 3);  // an empty stored block, not the last
  bits.align();
  bits.bytes("\x00\x00\xFF\xFF", 4);
  out.assign(reinterpret_cast<const char*>(room.get()), static_cast<std::size_t>(bits.end() - room.get()));
}

constexpr std::uint32_t kAdlerModulus = 65521;

// The Adler-32 of rows [first, end) as deflate sees them. Paper, a coverage
// of 0, is taken eight bytes at a time in closed form.
std::uint32_t rows_adler(const InkRows& rows, int first, int end) {
  std::uint64_t a = 1, b = 0;
  const int width = rows.width();
  for (int y = first; y < end; ++y) {
    const unsigned char* cur = rows.row(y);
    b += a;  // the filter byte, 0
    int x = 0;
    while (x < width) {
      int paper = 0;
      while (x + paper + 8 <= width) {
        std::uint64_t eight;
        std::memcpy(&eight, cur + x + paper, 8);
        if (eight != 0) break;
        paper += 8;
      }
      while (x + paper < width && cur[x + paper] == 0) ++paper;
      if (paper > 0) {
        const std::uint64_t n = static_cast<std::uint64_t>(paper);
        b = (b + n * a + 255 * (n * (n + 1) / 2)) % kAdlerModulus;
        a = (a + 255 * n) % kAdlerModulus;
        x += paper;
      }
      // Ink up to the next paper; within a row the sums stay far below 2^64.
      while (x < width && cur[x] != 0) {
        a += 255u - cur[x];
        b += a;
        ++x;
      }
    }
    a %= kAdlerModulus;
    b %= kAdlerModulus;
  }
  return static_cast<std::uint32_t>(b << 16 | a);
}

void put_u32(std::string& out, std::uint32_t v) {
  const char b[4] = {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                     static_cast<char>(v)};
  out.append(b, 4);
}

void put_chunk(std::string& out, const char* type, const std::string& data) {
  if (data.size() > kMostChunkData) throw std::runtime_error("the PNG's picture is too large for one chunk");
  put_u32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = out.size();
  out.append(type, 4);
  out += data;
  uLong crc = crc32(0, nullptr, 0);
  crc = crc32_z(crc, reinterpret_cast<const Bytef*>(out.data() + start), out.size() - start);
  put_u32(out, static_cast<std::uint32_t>(crc));
}

}  // namespace

InkPngEncoder::InkPngEncoder(const unsigned char* ink, int width, int height, int stride, double dpi)
    : ink_(ink), width_(width), height_(height), stride_(stride), dpi_(dpi) {
  if (width <= 0 || height <= 0) throw std::runtime_error("a PNG needs at least one pixel");
  blocks_.resize(static_cast<std::size_t>(block_count()));
}

int InkPngEncoder::block_count() const { return (height_ + kRowsPerBlock - 1) / kRowsPerBlock; }

void InkPngEncoder::encode_block(int block) {
  try {
    const InkRows rows(ink_, width_, stride_);
    const int first = block * kRowsPerBlock, end = std::min(height_, first + kRowsPerBlock);
    // Left unset: only the tokens found are touched.
    std::unique_ptr<Token[]> tokens(new Token[static_cast<std::size_t>(end - first) * rows.row_bytes()]);
    const std::size_t found = find_matches(rows, first, end, tokens.get());
    Block& out = blocks_[static_cast<std::size_t>(block)];
    write_block({tokens.get(), found}, out.deflated);
    out.adler = rows_adler(rows, first, end);
    out.bytes = static_cast<std::size_t>(end - first) * rows.row_bytes();
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("out of memory for the PNG");
  }
}

std::string InkPngEncoder::finish() const {
  try {
    std::string stream = "\x78\x01";  // deflate with a 32 KiB window, no dictionary
    std::size_t total = 2 + 2 + 4;
    for (const Block& block : blocks_) total += block.deflated.size();
    stream.reserve(total);
    uLong adler = adler32(0, nullptr, 0);
    for (const Block& block : blocks_) {
      stream += block.deflated;
      adler = adler32_combine(adler, block.adler, static_cast<z_off_t>(block.bytes));
    }
    stream.append("\x03\x00", 2);  // the last block: empty, with the fixed codes
    put_u32(stream, static_cast<std::uint32_t>(adler));

    std::string header;
    put_u32(header, static_cast<std::uint32_t>(width_));
    put_u32(header, static_cast<std::uint32_t>(height_));
    header.append("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, deflate, filter method 0, not interlaced
    std::string physical;
    const auto per_metre = static_cast<std::uint32_t>(std::lround(dpi_ * kInchesPerMetre));
    put_u32(physical, per_metre);
    put_u32(physical, per_metre);
    physical.push_back('\x01');  // per metre

    std::string png = "\x89PNG\r\n\x1A\n";
    png.reserve(stream.size() + 128);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "pHYs", physical);
    put_chunk(png, "IDAT", stream);
    put_chunk(png, "IEND", std::string());
    return png;
  } catch (const std::bad_alloc&) {
    throw std::runtime_error("out of memory for the PNG");
  }
}

std::string encode_ink_png(const unsigned char* ink, int width, int height, int stride, double dpi, unsigned threads) {
  InkPngEncoder encoder(ink, width, height, stride, dpi);
  run_on_threads(encoder.block_count(), threads, [&](int i) { encoder.encode_block(i); });
  return encoder.finish();
}

}  // namespace cmnview
