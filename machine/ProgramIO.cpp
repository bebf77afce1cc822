#include "machine/ProgramIO.h"

#include <cstdio>

namespace tw {

std::string NormalizeLineBreaks(std::string_view text) {
  // Sized exactly first, then filled: the converted-code window passes texts of a hundred
  // megabytes through here.
  std::size_t size = text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool loneCr = text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    const bool loneLf = text[i] == '\n' && (i == 0 || text[i - 1] != '\r');
    if (loneCr || loneLf) ++size;
  }
  std::string out(size, '\0');
  char* d = out.data();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      *d++ = '\r';
      *d++ = '\n';
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      *d++ = c;
    }
  }
  return out;
}

namespace {

int DigitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

}  // namespace

std::optional<std::int32_t> ParseInputNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = DigitValue(text[i], base);
    if (d < 0) return std::nullopt;
    value = value * base + d;
    // Hexadecimal may spell the full 32-bit pattern ($FFFFFFFF is -1); decimal must fit.
    const std::int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
    if (value > limit) return std::nullopt;
  }
  if (negative) value = -value;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::string MovesText(std::int64_t moves) {
  return std::to_string(moves) + " moves";
}

std::string ElapsedText(std::uint32_t milliseconds, char decimalSeparator) {
  // Integer arithmetic: printf's decimal point would follow the process locale.
  const std::uint64_t centis = (static_cast<std::uint64_t>(milliseconds) + 5) / 10;
  char text[64];
  std::snprintf(text, sizeof text, "%llu%c%02llu seconds",
                static_cast<unsigned long long>(centis / 100), decimalSeparator,
                static_cast<unsigned long long>(centis % 100));
  return text;
}

}  // namespace tw
