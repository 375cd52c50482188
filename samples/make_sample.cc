// Writes the bundled sample data set: a 6 m sediment core from borehole BH01,
// sampled every 10 cm, twelve measurements per sample.
//
//   make_sample CORE.SET
//
// Only +, -, * and / of doubles go into the values, so every machine writes
// the same bytes.

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

constexpr int kRows = 60;
constexpr int kColumns = 12;
constexpr int kDepthStepCm = 10;

constexpr std::array<const char*, kColumns> kLabels = {
    "WATER %", "DENSITY", "POROSITY", "SAND %", "SILT %", "CLAY %",
    "MEDIAN",  "TOC %",   "CACO3 %",  "MAGSUS", "PH",     "D13C",
};

// Qualifier codes as the data set stores them.
enum Qualifier : int { kNone = 0, kBelowDetection = 1, kLow = 2, kHigh = 6, kDoubtful = 7 };

class Noise {
 public:
  // A value in [-0.5, 0.5), the same sequence everywhere.
  double next() {
    state_ = state_ * 1103515245u + 12345u;
    return static_cast<double>((state_ >> 8) & 0xFFFF) / 65536.0 - 0.5;
  }

 private:
  std::uint32_t state_ = 20260101u;
};

void put16(std::string& out, int v) {
  auto u = static_cast<std::uint16_t>(v);
  out += static_cast<char>(u & 0xFF);
  out += static_cast<char>(u >> 8);
}

void put32(std::string& out, std::uint32_t u) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void put_float(std::string& out, double v) { put32(out, std::bit_cast<std::uint32_t>(static_cast<float>(v))); }

// A record as the package stores it: full blocks of 128 bytes, then the rest.
void put_record(std::string& out, std::string data) {
  while (data.size() > 128) {
    out += '\x81';
    out += data.substr(0, 128);
    out += '\x81';
    data.erase(0, 128);
  }
  out += static_cast<char>(data.size());
  out += data;
  out += static_cast<char>(data.size());
}

// A bump of height 1 at `centre`, falling to 0 at `half_width` either side.
double bump(double depth, double centre, double half_width) {
  double x = (depth - centre) / half_width;
  return x <= -1 || x >= 1 ? 0 : (1 - x * x) * (1 - x * x);
}

std::string header_record() {
  std::string r = "BH01CORE";
  put16(r, kRows);
  put16(r, kColumns);
  for (const char* label : kLabels) {
    std::string field(label);
    field.resize(8, ' ');
    r += field;
  }
  return r;
}

std::string row_record(int row, Noise& noise) {
  const int depth = row * kDepthStepCm;
  const double d = depth;
  std::array<double, kColumns> v{};
  std::array<int, kColumns> q{};

  const double peat = bump(d, 230, 40);    // an organic layer around 2.3 m
  const double tephra = bump(d, 410, 15);  // a volcanic ash layer at 4.1 m
  const double sand_fining = d / 590;      // coarser towards the base

  double water = 68 - 0.045 * d + 25 * peat + 1.5 * noise.next();
  double density = 1.32 + 0.0011 * d - 0.35 * peat + 0.02 * noise.next();
  double porosity = 74 - 0.03 * d + 10 * peat + noise.next();
  double sand = 8 + 30 * sand_fining + 25 * tephra + 3 * noise.next();
  double clay = 38 - 18 * sand_fining - 10 * tephra + 2 * noise.next();
  double silt = 100 - sand - clay;
  double median = 6 + 80 * sand_fining * sand_fining + 90 * tephra + 2 * noise.next();
  double toc = 0.08 + 2.2 * (1 - d / 600) * (1 - d / 600) + 14 * peat + 0.05 * noise.next();
  double carbonate = 12 - 4 * peat + 3 * sand_fining + 0.8 * noise.next();
  double susceptibility = 18 + 6 * sand_fining + 420 * tephra + 3 * noise.next();
  double ph = 7.8 + 0.002 * noise.next();
  double carbon13 = -25.5 - 2.5 * peat + 0.4 * noise.next();

  // Deeper than 5 m the organic carbon falls below the method's reach.
  if (depth >= 500) {
    toc = 0.05;
    q[7] = kBelowDetection;
  }
  if (tephra > 0.5) q[9] = kHigh;
  if (depth == 370) q[1] = kDoubtful;  // a cracked sample
  if (depth == 120 || depth == 130) q[8] = kLow;

  v = {water, density, porosity, sand, silt, clay, median, toc, carbonate, susceptibility, ph, carbon13};

  char identifier[32];  // room for any int; the first 16 are used
  std::snprintf(identifier, sizeof identifier, "BH01%04dCORE A%02d", depth, depth / 100 + 1);
  std::string r;
  put16(r, row + 1);
  r.append(identifier, 16);
  put32(r, static_cast<std::uint32_t>(depth * 10));  // depth in mm
  put32(r, static_cast<std::uint32_t>(2301 + row));  // laboratory number
  for (double value : v) put_float(r, value);
  for (int first = 0; first < kColumns; first += 5) {
    int word = 0;
    for (int c = first; c < first + 5 && c < kColumns; ++c) word = word << 3 | q[static_cast<std::size_t>(c)];
    put16(r, word);
  }
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample OUTPUT\n");
    return 2;
  }
  std::string out = "K";
  put_record(out, header_record());
  Noise noise;
  for (int row = 0; row < kRows; ++row) put_record(out, row_record(row, noise));
  out += '\x82';

  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  ok = std::fclose(f) == 0 && ok;
  if (!ok) {
    std::fprintf(stderr, "make_sample: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
