#pragma once
// How much room a text takes, in millimetres, in the face it will be drawn
// in: DejaVu Sans from its compiled widths, or the plotter's stroke font,
// whose characters are each one cap height wide.

#include <string_view>

namespace diagram {

enum class Face { sans, stroke };

inline constexpr double kMillimetresPerPoint = 25.4 / 72;

class TextMeasure {
 public:
  explicit TextMeasure(Face face) : face_(face) {}
  Face face() const { return face_; }
  // The advance of UTF-8 text at a size of `points` to the em.
  double width(std::string_view utf8, double points) const;
  // How far ink reaches above and below the base line.
  double ascent(double points) const;
  double descent(double points) const;  // positive
  // The height of a capital, to centre a line of figures on a level.
  double cap_height(double points) const;

 private:
  Face face_;
};

// The stroke font's cap height for text of `points` to the em.
inline constexpr double kStrokeCapPerEm = 0.7;

}  // namespace diagram
