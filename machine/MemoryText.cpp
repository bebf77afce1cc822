/*
 * Builds the text of memory and character table rows in fixed local buffers.
 */
#include "machine/MemoryText.h"

#include <cstdio>

namespace tw {

std::string CharName(std::uint8_t v) {
  if (v == 32) return " space";
  if (v >= 33 && v <= 125) return std::string(" ") + static_cast<char>(v);
  return {};
}

std::string MemoryRowText(std::int64_t cell, std::uint8_t value) {
  char text[48];
  std::snprintf(text, sizeof text, "%04llX %02X %u", static_cast<unsigned long long>(cell), value,
                static_cast<unsigned>(value));
  // The name brings its own leading blank, so a value without one, such as 200, leaves no trailing
  // space.
  return text + CharName(value);
}

std::string AsciiRowText(int code) {
  char text[32];
  std::snprintf(text, sizeof text, "%02X %d %c", code, code, static_cast<char>(code));
  return text;
}

}  // namespace tw
