#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <cstdint>
#include <vector>

namespace tw {

// The source editor. A source is 8-bit text, so a typed, pasted or dropped character that the
// code page lacks is refused as a whole and reported, never changed silently.
class SourceEditor final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit SourceEditor(QWidget* parent = nullptr);

  // Breakpoints show as a background that needs no focus and that the selection (the next
  // instruction) covers.
  static inline const QColor kBreakpointColor{255, 150, 150};
  // Editor positions, in increasing order.
  void ShowBreakpoints(const std::vector<std::int64_t>& positions);

 signals:
  void CharacterRefused(QChar c);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace tw
