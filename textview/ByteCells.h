#pragma once

#include <QColor>
#include <QFont>
#include <QLatin1StringView>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

class QPainter;

namespace tw {

// How the byte views lay out and draw 8-bit text: every byte takes whole columns of the font's
// width, one for a printable byte, a few for a control byte, which shows as its name (NUL,
// ESC) in a box so that it stays legible at small sizes.
class ByteCells {
 public:
  ByteCells() { cells_.fill(1); }

  // Returns true when the width of some byte changed.
  bool SetFont(const QFont& font);
  int CharWidth() const { return charWidth_; }
  int LineHeight() const { return lineHeight_; }
  int Ascent() const { return ascent_; }
  int Columns(unsigned char byte) const { return cells_[byte]; }

  // The character of a byte in the code page (a control byte's own, not its picture).
  static QChar Decoded(unsigned char byte);
  // The name a control byte is drawn as (empty for a printable one).
  static QLatin1StringView PictureName(unsigned char byte);

  // The left edges of `bytes` from `left` on, one more for the end, stopping after the first
  // byte that reaches `right`.
  std::vector<int> Edges(std::string_view bytes, std::int64_t left, std::int64_t right) const;
  // Draws the bytes at the edges that Edges() gave (as many bytes as edges less one), each in
  // the colour `ink` gives for its index; boxes of control bytes are cut out of `ink`'s colour
  // with `paper`.
  void Draw(QPainter& p, std::string_view bytes, const std::vector<int>& edges, int top,
            const std::function<QColor(std::size_t)>& ink, const QColor& paper) const;

 private:
  QFont font_;
  QFont pictureFont_;
  int charWidth_ = 8;
  int lineHeight_ = 16;
  int ascent_ = 12;
  std::array<std::uint8_t, 256> cells_{};
};

}  // namespace tw
