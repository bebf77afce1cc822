#pragma once

// Reaches the window's editor in the positions the window tests were written in: an editor
// position counts a line break as one, the editor itself holds CR LF bytes.
#include <QApplication>
#include <QKeyEvent>
#include <string>
#include <vector>

#include "source/AnsiCodec.h"
#include "source/LineMap.h"
#include "textview/EditView.h"

namespace tw {

inline int EditorPosition(const EditView& editor, std::size_t offset) {
  return static_cast<int>(LineMap(editor.Bytes()).ToEditor(static_cast<std::int64_t>(offset)));
}

inline std::size_t ByteOffset(const EditView& editor, int position) {
  return static_cast<std::size_t>(LineMap(editor.Bytes()).ToBytes(position));
}

inline void SetCaret(EditView& editor, int position) {
  const std::size_t at = ByteOffset(editor, position);
  editor.SetSelection(at, at);
}

inline void CaretToEnd(EditView& editor) {
  editor.SetSelection(editor.Text().Size(), editor.Text().Size());
}

inline int SelectionStart(const EditView& editor) {
  return EditorPosition(editor, editor.SelectionStart());
}

inline QString SelectedText(const EditView& editor) {
  return DecodeAnsi(editor.SelectedBytes());
}

// Replaces `removed` characters at a position with `text`, as an edit in the editor.
inline void EditAt(EditView& editor, int position, int removed, const QString& text) {
  const std::size_t from = ByteOffset(editor, position);
  editor.SetSelection(from, ByteOffset(editor, position + removed));
  if (text.isEmpty()) {
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(&editor, &del);
  } else {
    editor.InsertText(text);
  }
}

// The positions of the marked (breakpoint) characters.
inline std::vector<int> MarkPositions(const EditView& editor) {
  std::vector<int> marks;
  for (const std::size_t offset : editor.Marks()) marks.push_back(EditorPosition(editor, offset));
  return marks;
}

}  // namespace tw
