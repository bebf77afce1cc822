/*
 * Stands between the window's code and the edit view, converting offsets and keeping a running
 * count of instructions. The view reports a change twice, before and after it happens, and the
 * count is adjusted at both moments. The adapter then emits Edited with the details, followed by
 * Changed. Replacing the whole text or the instruction set recounts everything instead.
 */
#include "app/EditorAdapter.h"

#include <QKeyEvent>
#include <algorithm>

#include "app/InputPanel.h"
#include "dialogs/DialogService.h"
#include "machine/Preparation.h"
#include "textview/EditView.h"

namespace tw {

EditorAdapter::EditorAdapter(EditView& editor, DialogService& dialogs, QObject* parent)
    : QObject(parent), editor_(editor) {
  // The bytes to be removed can be counted only while they are still in the text. If + and - are
  // instructions, replacing "+a-" with "++" takes off 2 here and adds 2 in the Changed handler.
  connect(&editor_, &EditView::AboutToChange, this, [this](std::size_t pos, std::size_t removed) {
    instructionCount_ -= CountIn(pos, removed);
  });
  connect(&editor_, &EditView::Changed, this,
          [this](std::size_t pos, std::size_t removed, std::size_t added) {
            instructionCount_ += CountIn(pos, added);
            emit Edited(static_cast<int>(pos), static_cast<int>(removed), static_cast<int>(added));
            emit Changed();
          });
  connect(&editor_, &EditView::CharacterRefused, this, [this, &dialogs](QChar c) {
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
  return editor_.Bytes();
}

void EditorAdapter::SetBytes(std::string_view bytes) {
  // Taken before the text is replaced, because Edited has to report the old length as removed.
  const std::size_t removed = editor_.Text().Size();
  editor_.SetBytes(std::string(bytes));
  // Assigned rather than adjusted, so the count does not depend on what was there before.
  instructionCount_ = CountInstructions(bytes, instructions_);
  emit Edited(0, static_cast<int>(removed), static_cast<int>(bytes.size()));
  emit Changed();
}

bool EditorAdapter::IsEmpty() const {
  return editor_.Text().Size() == 0;
}

std::size_t EditorAdapter::Size() const {
  return editor_.Text().Size();
}

void EditorAdapter::SetInstructions(const InstructionSet& set) {
  instructions_ = set;
  editor_.SetInstructions(set);
  // A new set can change which bytes count, even though the text stays the same.
  instructionCount_ = CountIn(0, editor_.Text().Size());
}

std::int64_t EditorAdapter::CountIn(std::size_t pos, std::size_t count) const {
  std::int64_t n = 0;
  // The text arrives in pieces. An instruction is a single byte, so no boundary can split one and
  // the partial counts simply add up.
  editor_.Text().ForEachStretch(
      pos, count, [&](std::string_view s) { n += CountInstructions(s, instructions_); });
  return n;
}

void EditorAdapter::SetReadOnly(bool readOnly) {
  editor_.SetReadOnly(readOnly);
  editor_.viewport()->update();  // the caret shows only while the text can change
}

bool EditorAdapter::IsReadOnly() const {
  return editor_.IsReadOnly();
}

std::int64_t EditorAdapter::SelectionStart() const {
  return static_cast<std::int64_t>(editor_.SelectionStart());
}

void EditorAdapter::Select(std::int64_t start, std::int64_t length) {
  const auto size = static_cast<std::int64_t>(editor_.Text().Size());
  // Both ends are clamped to the text. With 10 bytes, start 8 and length 5 select 8 to 10, and
  // start -3 and length 5 select 0 to 2. A negative length gives an empty selection.
  const std::int64_t from = std::clamp<std::int64_t>(start, 0, size);
  const std::int64_t to = std::clamp<std::int64_t>(start + length, from, size);
  editor_.SetSelection(static_cast<std::size_t>(from), static_cast<std::size_t>(to));
}

void EditorAdapter::CollapseSelection() {
  const std::size_t start = editor_.SelectionStart();
  editor_.SetSelection(start, start);
}

void EditorAdapter::Undo() {
  editor_.Undo();
}

void EditorAdapter::SelectAll() {
  editor_.SelectAll();
}

int EditorAdapter::Caret() const {
  return static_cast<int>(editor_.SelectionStart());
}

std::optional<std::uint8_t> EditorAdapter::ByteBefore(int pos) const {
  // A position equal to the size is valid and yields the last byte.
  if (pos <= 0 || static_cast<std::size_t>(pos) > editor_.Text().Size()) return std::nullopt;
  return static_cast<std::uint8_t>(editor_.Text().At(static_cast<std::size_t>(pos) - 1));
}

void EditorAdapter::ShowHeat(std::vector<EditView::HeatSpan> spans) {
  editor_.SetHeat(std::move(spans));
}

void EditorAdapter::ShowBreakpoints(const std::vector<std::int64_t>& positions) {
  std::vector<std::size_t> marks;
  marks.reserve(positions.size());
  for (const std::int64_t pos : positions)
    if (pos >= 0) marks.push_back(static_cast<std::size_t>(pos));
  editor_.SetMarks(std::move(marks));
}

}  // namespace tw
