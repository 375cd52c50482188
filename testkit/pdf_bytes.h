#pragma once
// A PDF says when it was made; two drawings of one plot are compared without it.

#include <string>

namespace testkit {

inline std::string without_creation_date(std::string pdf) {
  const std::string key = "/CreationDate (";
  for (std::size_t at = pdf.find(key); at != std::string::npos; at = pdf.find(key, at + 1)) {
    const std::size_t end = pdf.find(')', at);
    if (end == std::string::npos) break;
    pdf.erase(at + key.size(), end - at - key.size());
  }
  return pdf;
}

}  // namespace testkit
