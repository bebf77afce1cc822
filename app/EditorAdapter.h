#pragma once

#include <QObject>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/Alphabet.h"
#include "textview/EditView.h"

namespace tw {

class DialogService;

// Everything the window asks of the source editor `mmInput`, in the editor text's terms: 8-bit
// bytes with CR LF line breaks, offsets counting a break as two. The editor holds exactly these
// bytes, so its positions are these offsets. The run view, the document, the
// debugger and the commands reach the editor through here only.
class EditorAdapter final : public QObject {
  Q_OBJECT

 public:
  EditorAdapter(EditView& editor, DialogService& dialogs, QObject* parent = nullptr);

  EditView& Widget() const { return editor_; }

  std::string Bytes() const;
  void SetBytes(std::string_view bytes);
  bool IsEmpty() const;
  std::size_t Size() const;

  // The characters that are instructions: coloured in the editor and counted. The count is kept
  // up to date edit by edit, so a key costs nothing however long the text.
  void SetInstructions(const InstructionSet& set);
  std::int64_t InstructionCount() const { return instructionCount_; }

  // While read-only the text is the one being run.
  void SetReadOnly(bool readOnly);
  bool IsReadOnly() const;
  // The selection's start as an offset into the text.
  std::int64_t SelectionStart() const;
  // Selects `length` characters of the text being run from offset `start` and shows them.
  void Select(std::int64_t start, std::int64_t length);
  // Selection length 0; the caret stays where the selection began.
  void CollapseSelection();

  // One level of undo, as the editor has always had: the first undo reverses the last edit, a
  // second one restores it. Nothing while read-only: a paused program's text stays as started.
  void Undo();
  void SelectAll();

  // The caret (the selection's start), and the byte left of a position; nothing at the start.
  int Caret() const;
  std::optional<std::uint8_t> ByteBefore(int pos) const;
  // Marks the bytes at these offsets (increasing) as breakpoints.
  void ShowBreakpoints(const std::vector<std::int64_t>& positions);
  // Lays a heat map under the text (EditView::SetHeat); empty takes it away.
  void ShowHeat(std::vector<EditView::HeatSpan> spans);

 signals:
  // After every change of the text, by typing or by SetBytes.
  void Changed();
  // Bytes removed and added at an offset.
  void Edited(int pos, int removed, int added);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::int64_t CountIn(std::size_t pos, std::size_t count) const;

  EditView& editor_;
  InstructionSet instructions_ = DefaultInstructions;
  std::int64_t instructionCount_ = 0;
};

}  // namespace tw
