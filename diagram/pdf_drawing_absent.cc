// The browser build draws the diagram as SVG and HP-GL; a PDF asked for
// there is refused as cmnview's is.

#include <stdexcept>

#include "diagram/pdf_drawing.h"

namespace diagram {

std::string pdf_of(const DiagramTable&, const DiagramOptions&, const Layout&) {
  throw std::runtime_error("PDF is not drawn in the browser; SVG and HP-GL are");
}

}  // namespace diagram
