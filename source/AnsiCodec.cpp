/*
 * Converts between bytes in code page 1252 and Qt's UTF-16 text. Both directions share one table
 * for 0x80 to 0x9F; outside it a byte and its character have the same number. The editor functions
 * also convert line breaks, while DecodeAnsi and EncodeAnsi leave them as they are.
 */
#include "source/AnsiCodec.h"

#include <array>

namespace tw {

namespace {

// Code page 1252 at 0x80..0x9F; the undefined bytes keep their C1 control characters.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Byte 0x80 gives kHigh[0], U+20AC, while 0x41 and 0xE9 pass through unchanged.
char16_t ToUnicode(unsigned char b) {
  return b >= 0x80 && b < 0xA0 ? kHigh[b - 0x80] : static_cast<char16_t>(b);
}

}  // namespace

QString DecodeAnsi(std::string_view bytes) {
  // The buffer starts uninitialized, so the loop must fill every position; one byte always gives
  // one QChar.
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* dst = out.data();
  for (std::size_t i = 0; i < bytes.size(); ++i)
    dst[i] = QChar(ToUnicode(static_cast<unsigned char>(bytes[i])));
  return out;
}

std::optional<char> EncodeAnsiChar(QChar c) {
  const char16_t u = c.unicode();
  // 0x80 to 0x9F are left to the table search: U+0081 is found there, but U+0080 is not and has no
  // byte.
  if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<char>(u);
  // The index gives the byte: U+2019 stands at index 18, so it becomes 0x80 + 18 = 0x92.
  for (std::size_t i = 0; i < kHigh.size(); ++i)
    if (kHigh[i] == u) return static_cast<char>(0x80 + i);
  return std::nullopt;
}

std::optional<std::string> EncodeAnsi(const QString& text) {
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()));
  for (QChar c : text) {
    const auto b = EncodeAnsiChar(c);
    // One unmappable character discards the whole result, so callers never get a shortened text.
    if (!b) return std::nullopt;
    out += *b;
  }
  return out;
}

qsizetype FirstNonAnsiChar(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i)
    if (!EncodeAnsiChar(text[i])) return i;
  return -1;
}

std::string EditorToBytes(const QString& editorText) {
  std::string out;
  // The extra 64 bytes leave room for the added CRs; longer texts simply grow the string.
  out.reserve(static_cast<std::size_t>(editorText.size()) + 64);
  for (QChar c : editorText) {
    // Qt's text documents can separate blocks and lines with these two Unicode characters instead
    // of '\n'.
    if (c == QChar('\n') || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      out += "\r\n";
    } else {
      // The editor refuses characters without a byte, so this never falls back in practice.
      out += EncodeAnsiChar(c).value_or('?');
    }
  }
  return out;
}

QString BytesToEditor(std::string_view bytes) {
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      out += QChar('\n');
      // Skips the LF of a CR LF pair so that it counts as one break; "\r\r\n" therefore gives two.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (b == '\n') {
      out += QChar('\n');
    } else {
      out += QChar(ToUnicode(b));
    }
  }
  return out;
}

}  // namespace tw
