/*
 * Copies the text byte by byte, writing CR LF at each break.
 */
#include "source/LineBreaks.h"

namespace tw {

std::string ToCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += "\r\n";
      // Skips the LF of a pair, so CR LF gives one break and CR CR LF two.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace tw
