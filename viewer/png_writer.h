#pragma once
// The PNG of a pen drawing: 8-bit grey, ink black on white paper. A third of
// the data of colour pixels and a compression made for line art keep a large
// page fast.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cmnview {

// The rows are compressed in blocks of a fixed height, each on its own, so
// that the blocks are compressed on several threads, each as soon as its
// rows are drawn, and the file is the same whatever the threads.
//
// `ink` holds `height` rows of `width` coverage bytes (0 paper, 255 full
// ink) that start `stride` bytes apart. The constructor throws
// std::runtime_error for an image of no pixels.
class InkPngEncoder {
 public:
  static constexpr int kRowsPerBlock = 64;

  InkPngEncoder(const unsigned char* ink, int width, int height, int stride, double dpi);
  int block_count() const;
  // Reads the rows of `block` only. Blocks may be compressed at the same
  // time on different threads. Throws std::runtime_error when the memory
  // runs out.
  void encode_block(int block);
  // The whole file, once every block is compressed. Throws
  // std::runtime_error when the memory runs out or the image is too large
  // for one PNG.
  std::string finish() const;

 private:
  struct Block {
    std::string deflated;
    std::uint32_t adler = 1;
    std::size_t bytes = 0;  // of rows, before deflate
  };

  const unsigned char* ink_;
  int width_;
  int height_;
  int stride_;
  double dpi_;
  std::vector<Block> blocks_;
};

// The whole file at once, the blocks shared among up to `threads` threads.
std::string encode_ink_png(const unsigned char* ink, int width, int height, int stride, double dpi,
                           unsigned threads = 1);

}  // namespace cmnview
