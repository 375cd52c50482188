#pragma once
// The diagram as a PDF of cmnview's own PDF surface, its text in the DejaVu
// Sans it was laid out with: the very font file its widths were compiled
// from is compiled into the program, and the PDF embeds the glyphs it shows.

#include <string>

#include "diagram/diagram.h"

namespace diagram {

// The whole file. Throws std::runtime_error where no PDF can be drawn (the
// browser build).
std::string pdf_of(const DiagramTable& table, const DiagramOptions& options, const Layout& layout);

}  // namespace diagram
