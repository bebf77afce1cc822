#include "textview/ByteCells.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

#include "source/AnsiCodec.h"

namespace tw {

namespace {

constexpr std::array<const char*, 32> kControlNames = {
    "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS",  "HT",  "LF",
    "VT",  "FF",  "CR",  "SO",  "SI",  "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
    "SYN", "ETB", "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

const std::array<QChar, 256>& DecodedTable() {
  static const std::array<QChar, 256> table = [] {
    std::array<QChar, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      t[static_cast<std::size_t>(b)] = DecodeAnsi(std::string_view(&c, 1)).at(0);
    }
    return t;
  }();
  return table;
}

}  // namespace

QChar ByteCells::Decoded(unsigned char byte) {
  return DecodedTable()[byte];
}

QLatin1StringView ByteCells::PictureName(unsigned char byte) {
  if (byte < kControlNames.size()) return QLatin1StringView(kControlNames[byte]);
  return byte == 0x7F ? QLatin1StringView("DEL") : QLatin1StringView();
}

bool ByteCells::SetFont(const QFont& font) {
  font_ = font;
  const QFontMetrics fm(font);
  charWidth_ = std::max(1, fm.horizontalAdvance(QLatin1Char('M')));
  // Runs are drawn as text but placed by whole columns, so every glyph must advance exactly one
  // column; a font's own advance is often a fraction of a pixel more or less.
  font_.setKerning(false);
  font_.setLetterSpacing(QFont::AbsoluteSpacing,
                         charWidth_ - QFontMetricsF(font).horizontalAdvance(QLatin1Char('M')));
  lineHeight_ = std::max(1, fm.lineSpacing());
  ascent_ = fm.ascent();
  // The names are drawn in a narrow sans serif filling most of the row's height, in a box of
  // whole columns so that rows still break by counting.
  pictureFont_ = QFont(QStringLiteral("Sans Serif"));
  pictureFont_.setStretch(QFont::Condensed);
  pictureFont_.setPixelSize(std::max(6, lineHeight_ * 3 / 4));
  const QFontMetrics names(pictureFont_);
  bool changed = false;
  for (int b = 0; b < 256; ++b) {
    const QLatin1StringView name = PictureName(static_cast<unsigned char>(b));
    if (name.isEmpty()) continue;
    const int columns = (names.horizontalAdvance(name) + 4 + charWidth_ - 1) / charWidth_;
    const auto cells = static_cast<std::uint8_t>(std::clamp(columns, 1, 8));
    changed |= cells_[static_cast<std::size_t>(b)] != cells;
    cells_[static_cast<std::size_t>(b)] = cells;
  }
  return changed;
}

std::vector<int> ByteCells::Edges(std::string_view bytes, std::int64_t left,
                                  std::int64_t right) const {
  std::vector<int> edges{static_cast<int>(left)};
  for (std::size_t i = 0; i < bytes.size() && left < right; ++i) {
    left += cells_[static_cast<unsigned char>(bytes[i])] * charWidth_;
    edges.push_back(static_cast<int>(left));
  }
  return edges;
}

void ByteCells::Draw(QPainter& p, std::string_view bytes, const std::vector<int>& edges, int top,
                     const std::function<QColor(std::size_t)>& ink, const QColor& paper) const {
  const auto& decoded = DecodedTable();
  const std::size_t count = edges.size() - 1;
  const int baseline = top + ascent_;
  p.setFont(font_);
  QString run;
  for (std::size_t i = 0; i < count;) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const QColor colour = ink(i);
    if (const QLatin1StringView name = PictureName(byte); !name.isEmpty()) {
      const QRect box =
          QRect(edges[i], top, edges[i + 1] - edges[i], lineHeight_).adjusted(1, 1, -1, -1);
      p.save();
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(colour);
      p.drawRoundedRect(box, 2, 2);
      p.setPen(paper);
      p.setFont(pictureFont_);
      p.drawText(box, Qt::AlignCenter, name);
      p.restore();
      ++i;
      continue;
    }
    // A run of printable bytes in one colour is drawn at once, as the font shapes it.
    run.clear();
    std::size_t end = i;
    while (end < count && PictureName(static_cast<unsigned char>(bytes[end])).isEmpty() &&
           (end == i || ink(end) == colour))
      run += decoded[static_cast<unsigned char>(bytes[end++])];
    p.setPen(colour);
    p.drawText(edges[i], baseline, run);
    i = end;
  }
}

}  // namespace tw
