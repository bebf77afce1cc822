#include "app/EditorAdapter.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>
#include <algorithm>

#include "app/InputPanel.h"
#include "app/SourceEditor.h"
#include "dialogs/DialogService.h"
#include "source/AnsiCodec.h"

namespace tw {

EditorAdapter::EditorAdapter(SourceEditor& editor, DialogService& dialogs, QObject* parent)
    : QObject(parent), editor_(editor) {
  connect(&editor_, &QPlainTextEdit::textChanged, this, &EditorAdapter::Changed);
  connect(editor_.document(), &QTextDocument::contentsChange, this, &EditorAdapter::Edited);
  connect(editor_.document(), &QTextDocument::undoCommandAdded, this,
          [this] { lastEditUndone_ = false; });
  connect(&editor_, &SourceEditor::CharacterRefused, this, [this, &dialogs](QChar c) {
    dialogs.ShowMessage(editor_.window(),
                        QStringLiteral("The character \"%1\" (U+%2) has no place in an 8-bit "
                                       "source text and was not inserted.")
                            .arg(c)
                            .arg(c.unicode(), 4, 16, QChar('0')));
  });
  editor_.installEventFilter(this);
}

bool EditorAdapter::eventFilter(QObject* watched, QEvent* event) {
  // An Alt key that is no menu's key types nothing.
  if (watched == &editor_ && event->type() == QEvent::KeyPress &&
      IsAltKey(static_cast<const QKeyEvent&>(*event)))
    return true;
  return QObject::eventFilter(watched, event);
}

std::string EditorAdapter::Bytes() const {
  return EditorToBytes(editor_.document()->toRawText());
}

void EditorAdapter::SetBytes(std::string_view bytes) {
  editor_.setPlainText(BytesToEditor(bytes));
}

bool EditorAdapter::IsEmpty() const {
  return editor_.document()->isEmpty();
}

void EditorAdapter::SetReadOnly(bool readOnly) {
  editor_.setReadOnly(readOnly);
  runLines_ = readOnly ? LineMap(Bytes()) : LineMap();
}

bool EditorAdapter::IsReadOnly() const {
  return editor_.isReadOnly();
}

std::int64_t EditorAdapter::SelectionStart() const {
  // Through the same map as the highlight: a soft line break (Shift+Enter) is one character in
  // the editor and a CR LF in the text, like every other break.
  const int pos = editor_.textCursor().selectionStart();
  if (editor_.isReadOnly()) return runLines_.ToBytes(pos);
  return LineMap(Bytes()).ToBytes(pos);
}

void EditorAdapter::Select(std::int64_t start, std::int64_t length) {
  const int size = editor_.document()->characterCount() - 1;
  const auto from = static_cast<int>(std::clamp<std::int64_t>(runLines_.ToEditor(start), 0, size));
  const auto to =
      static_cast<int>(std::clamp<std::int64_t>(runLines_.ToEditor(start + length), from, size));
  QTextCursor cursor = editor_.textCursor();
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  editor_.setTextCursor(cursor);
  editor_.ensureCursorVisible();
}

void EditorAdapter::CollapseSelection() {
  QTextCursor cursor = editor_.textCursor();
  cursor.setPosition(cursor.selectionStart());
  editor_.setTextCursor(cursor);
}

void EditorAdapter::Undo() {
  if (editor_.isReadOnly()) return;
  QTextDocument* doc = editor_.document();
  if (lastEditUndone_ && doc->isRedoAvailable()) {
    editor_.redo();
    lastEditUndone_ = false;
  } else if (doc->isUndoAvailable()) {
    editor_.undo();
    lastEditUndone_ = true;
  }
}

void EditorAdapter::SelectAll() {
  editor_.selectAll();
}

int EditorAdapter::Caret() const {
  return editor_.textCursor().selectionStart();
}

std::optional<std::uint8_t> EditorAdapter::ByteBefore(int pos) const {
  if (pos <= 0) return std::nullopt;
  const auto byte = EncodeAnsiChar(editor_.document()->characterAt(pos - 1));
  if (!byte) return std::nullopt;
  return static_cast<std::uint8_t>(*byte);
}

void EditorAdapter::ShowBreakpoints(const std::vector<std::int64_t>& positions) {
  editor_.ShowBreakpoints(positions);
}

}  // namespace tw
