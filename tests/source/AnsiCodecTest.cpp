#include "source/AnsiCodec.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

std::string AllBytes() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(AnsiCodec, EveryByteIsOneCharacterAndBack) {
  const std::string bytes = AllBytes();
  const QString text = DecodeAnsi(bytes);
  ASSERT_EQ(text.size(), 256);
  // No two bytes share a character, or the way back would be ambiguous.
  for (int a = 0; a < 256; ++a)
    for (int b = a + 1; b < 256; ++b) ASSERT_NE(text[a], text[b]) << a << " " << b;
  EXPECT_EQ(EncodeAnsi(text), bytes);
  for (int b = 0; b < 256; ++b) EXPECT_EQ(EncodeAnsiChar(text[b]), static_cast<char>(b)) << b;
  EXPECT_EQ(FirstNonAnsiChar(text), -1);
}

TEST(AnsiCodec, CodePageCharactersWhereTheyBelong) {
  const struct {
    unsigned char byte;
    char16_t unicode;
  } cases[] = {
      // The five bytes the code page leaves undefined.
      {0x81, 0x0081},
      {0x8D, 0x008D},
      {0x8F, 0x008F},
      {0x90, 0x0090},
      {0x9D, 0x009D},
      // A few defined ones around them, and the plain ranges.
      {0x80, 0x20AC},
      {0x85, 0x2026},
      {0x8E, 0x017D},
      {0x9F, 0x0178},
      {0x00, 0x0000},
      {0x7F, 0x007F},
      {0xA0, 0x00A0},
      {0xFF, 0x00FF},
  };
  for (const auto& c : cases) {
    const QString text = DecodeAnsi(std::string(1, static_cast<char>(c.byte)));
    ASSERT_EQ(text.size(), 1);
    EXPECT_EQ(text[0].unicode(), c.unicode) << std::hex << int{c.byte};
  }
}

TEST(AnsiCodec, CharacterOutsideTheCodePageIsRefused) {
  for (char16_t u : {char16_t{0x0100}, char16_t{0x20AD}, char16_t{0x2028}, char16_t{0x0080},
                     char16_t{0x009F}, char16_t{0xFFFD}}) {
    EXPECT_FALSE(EncodeAnsiChar(QChar(u)).has_value()) << std::hex << int{u};
    const QString text = QStringLiteral("ab") + QChar(u) + QStringLiteral("c");
    EXPECT_FALSE(EncodeAnsi(text).has_value());
    EXPECT_EQ(FirstNonAnsiChar(text), 2);
  }
}

TEST(AnsiCodec, EditorLineBreaksAreCrLfBytes) {
  const struct {
    std::string_view bytes;
    QString editor;
  } cases[] = {
      {"+\r\n-", QStringLiteral("+\n-")},
      {"+\n-\r", QStringLiteral("+\n-\n")},
      {"\r\r\n\n", QStringLiteral("\n\n\n")},
      {"", QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesToEditor(c.bytes), c.editor) << c.bytes;

  EXPECT_EQ(EditorToBytes(QStringLiteral("+\n-\n")), "+\r\n-\r\n");
  // The editor's document hands out paragraph separators for its line breaks.
  EXPECT_EQ(EditorToBytes(QStringLiteral("+") + QChar(QChar::ParagraphSeparator) + "-"), "+\r\n-");

  // Apart from the line breaks, every byte comes back.
  std::string bytes = AllBytes();
  bytes.erase(13, 1);
  bytes.erase(10, 1);
  EXPECT_EQ(EditorToBytes(BytesToEditor(bytes)), bytes);
}

}  // namespace
}  // namespace tw
