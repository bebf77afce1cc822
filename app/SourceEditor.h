#pragma once

#include <QPlainTextEdit>

namespace tw {

// The source editor. A source is 8-bit text, so a typed, pasted or dropped character that the
// code page lacks is refused as a whole and reported, never changed silently.
class SourceEditor final : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit SourceEditor(QWidget* parent = nullptr);

 signals:
  void CharacterRefused(QChar c);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace tw
