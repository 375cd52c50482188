#include "diagram/pdf_drawing.h"

#include <cstdint>
#include <span>

#include "diagram/sans_metrics.h"
#include "viewer/pdf_surface.h"

// The TrueType file the metric table was made from, as the build found it.
// NOLINTBEGIN(hicpp-no-assembler): the assembler takes a file's bytes in as they are
asm(".section .rodata\n"
    ".balign 16\n"
    ".global cmn_diagram_sans_font\n"
    "cmn_diagram_sans_font:\n"
    ".incbin \"" CMN_DIAGRAM_SANS_FONT
    "\"\n"
    ".global cmn_diagram_sans_font_end\n"
    "cmn_diagram_sans_font_end:\n"
    ".previous\n");
// NOLINTEND(hicpp-no-assembler)
extern "C" const std::uint8_t cmn_diagram_sans_font[];
extern "C" const std::uint8_t cmn_diagram_sans_font_end[];

namespace diagram {

std::string pdf_of(const DiagramTable& table, const DiagramOptions& options, const Layout& layout) {
  cmnview::PdfFace face;
  face.name = "DejaVuSans";
  face.truetype = std::span<const std::uint8_t>(cmn_diagram_sans_font, cmn_diagram_sans_font_end);
  face.advance = [](char32_t c) -> std::optional<int> { return sans_advance(c); };
  face.missing_advance = kSansMetrics.missing_advance;
  cmnview::PdfSurface surface(std::move(face), 0.25);
  draw_diagram(table, options, layout, surface);
  return surface.bytes();
}

}  // namespace diagram
