#include "source/LineMap.h"

#include <gtest/gtest.h>

#include <string>

namespace tw {
namespace {

TEST(LineMap, OffsetsAcrossLineBreaks) {
  // "a" CR LF "bc" CR LF CR LF "d": the editor sees "a\nbc\n\nd".
  const std::string text = "a\r\nbc\r\n\r\nd";
  const LineMap map(text);
  const struct {
    std::int64_t bytes;
    std::int64_t editor;
  } pairs[] = {{0, 0}, {1, 1}, {3, 2}, {4, 3}, {5, 4}, {7, 5}, {9, 6}, {10, 7}};
  for (const auto& p : pairs) {
    EXPECT_EQ(map.ToEditor(p.bytes), p.editor) << p.bytes;
    EXPECT_EQ(map.ToBytes(p.editor), p.bytes) << p.editor;
  }
  // The LF of a pair belongs to the break before it.
  EXPECT_EQ(map.ToEditor(2), 1);
  EXPECT_EQ(map.ToEditor(6), 4);
  EXPECT_EQ(map.ToEditor(8), 5);
}

TEST(LineMap, NoBreaksMeansSameOffsets) {
  for (const std::string text : {"", "+-<>[]", "a\rb\nc"}) {
    const LineMap map(text);
    for (std::int64_t i = 0; i <= static_cast<std::int64_t>(text.size()); ++i) {
      EXPECT_EQ(map.ToEditor(i), i);
      EXPECT_EQ(map.ToBytes(i), i);
    }
  }
}

TEST(LineMap, ToBytesThenBackIsIdentity) {
  std::string text;
  for (int i = 0; i < 300; ++i) text += (i % 7 == 0) ? "\r\n" : (i % 11 == 0 ? "\r\n\r\n" : "+");
  const LineMap map(text);
  std::int64_t editorLength = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r')) ++editorLength;
  EXPECT_EQ(map.ToEditor(static_cast<std::int64_t>(text.size())), editorLength);
  std::int64_t last = -1;
  for (std::int64_t p = 0; p <= editorLength; ++p) {
    const std::int64_t b = map.ToBytes(p);
    EXPECT_EQ(map.ToEditor(b), p);
    EXPECT_GT(b, last);  // strictly increasing
    // A position never falls between the CR and the LF of a pair.
    if (b > 0 && b < static_cast<std::int64_t>(text.size())) {
      EXPECT_FALSE(text[static_cast<std::size_t>(b - 1)] == '\r' &&
                   text[static_cast<std::size_t>(b)] == '\n')
          << b;
    }
    last = b;
  }
}

}  // namespace
}  // namespace tw
