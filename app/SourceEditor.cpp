#include "app/SourceEditor.h"

#include <QKeyEvent>
#include <QMimeData>

#include "source/AnsiCodec.h"

namespace tw {

namespace {

// Line breaks and paragraph separators become CR LF, so they never count as refused.
qsizetype FirstRefused(const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QChar('\r') || c == QChar('\n') || c == QChar::ParagraphSeparator ||
        c == QChar::LineSeparator)
      continue;
    if (!EncodeAnsiChar(c)) return i;
  }
  return -1;
}

}  // namespace

SourceEditor::SourceEditor(QWidget* parent) : QPlainTextEdit(parent) {
  // A program has no words: looking for a word boundary on every row of a long line of
  // instructions costs seconds per key, and a break anywhere reads as well.
  setWordWrapMode(QTextOption::WrapAnywhere);
}

void SourceEditor::ShowBreakpoints(const std::vector<std::int64_t>& positions) {
  QList<QTextEdit::ExtraSelection> marks;
  const int size = document()->characterCount() - 1;
  for (const std::int64_t pos : positions) {
    if (pos < 0 || pos >= size) continue;
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document());
    mark.cursor.setPosition(static_cast<int>(pos));
    mark.cursor.setPosition(static_cast<int>(pos) + 1, QTextCursor::KeepAnchor);
    mark.format.setBackground(kBreakpointColor);
    marks.append(mark);
  }
  setExtraSelections(marks);
}

void SourceEditor::keyPressEvent(QKeyEvent* event) {
  const QString text = event->text();
  // Alt with a key is a command (a menu's mnemonic), never text.
  if (!text.isEmpty() && (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier))) {
    event->ignore();
    return;
  }
  if (!isReadOnly() && !text.isEmpty()) {
    if (const qsizetype bad = FirstRefused(text); bad >= 0) {
      event->accept();
      emit CharacterRefused(text[bad]);
      return;
    }
  }
  QPlainTextEdit::keyPressEvent(event);
}

void SourceEditor::insertFromMimeData(const QMimeData* source) {
  if (source->hasText()) {
    if (const QString text = source->text(); FirstRefused(text) >= 0) {
      emit CharacterRefused(text[FirstRefused(text)]);
      return;
    }
  }
  QPlainTextEdit::insertFromMimeData(source);
}

}  // namespace tw
