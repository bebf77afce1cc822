#pragma once

#include <QAbstractScrollArea>
#include <QColor>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/Alphabet.h"
#include "source/BracketIndex.h"
#include "source/PieceText.h"
#include "textview/ByteCells.h"

namespace tw {

// An editor over an 8-bit program of any size. The bytes are held once, in pieces, with CR LF
// line breaks; every line is one row, scrolled sideways when longer than the view, and only the
// rows on screen are laid out, so a key costs the same in one line of a megabyte as in ten
// bytes. Instructions show in colours by kind (value, pointer, input/output, loop), other
// characters quieter; with the caret beside a loop bracket its partner is boxed, and every
// bracket on screen that has no partner is marked.
//
// Undo keeps one level: the first undo reverses the last edit (a run of typing is one edit),
// the next restores it. A typed, pasted or composed character that the code page lacks is
// refused as a whole and reported, and no key with Alt or Meta held types.
class EditView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit EditView(QWidget* parent = nullptr);

  // Replaces the whole text; the undo level is forgotten and the caret goes to the start.
  void SetBytes(std::string bytes);
  std::string Bytes() const { return text_.All(); }
  const PieceText& Text() const { return text_; }

  void SetInstructions(const InstructionSet& set);
  void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool IsReadOnly() const { return readOnly_; }

  std::size_t Caret() const { return caret_; }
  std::size_t SelectionStart() const { return std::min(anchor_, caret_); }
  std::size_t SelectionEnd() const { return std::max(anchor_, caret_); }
  // Selects and scrolls the caret into view.
  void SetSelection(std::size_t anchor, std::size_t caret);
  void SelectAll();
  std::string SelectedBytes() const;

  void Copy() const;
  void Cut();
  void Paste();
  void Undo();
  // As if typed: refused whole when the code page lacks a character.
  void InsertText(const QString& text);

  // Marked bytes (breakpoints) show on this background, under the selection. Offsets, in
  // increasing order; the owner moves them with the Changed signal.
  static inline const QColor kMarkColour{255, 150, 150};
  void SetMarks(std::vector<std::size_t> offsets);
  const std::vector<std::size_t>& Marks() const { return marks_; }

  // A heat map under the text: each span of bytes on a tint of kHeatColour as strong as its
  // level (1 faint to 255 full). Offsets increasing, spans disjoint. Painting looks only at the
  // spans of the rows in sight, and nothing at all without a map; any change of the text takes
  // the map away, as its offsets no longer hold.
  struct HeatSpan {
    std::size_t offset;
    std::size_t length;
    std::uint8_t level;
  };
  static inline const QColor kHeatColour{255, 110, 0};
  void SetHeat(std::vector<HeatSpan> spans);
  const std::vector<HeatSpan>& Heat() const { return heat_; }
  // The background of a byte of the given level.
  QColor HeatTint(std::uint8_t level) const;

  // The colour a byte is drawn in when not selected.
  QColor InkOf(char byte) const;
  static inline const QColor kValueColour{0, 110, 0};
  static inline const QColor kPointerColour{0, 70, 200};
  static inline const QColor kInputOutputColour{170, 60, 0};
  static inline const QColor kLoopColour{150, 0, 150};
  static inline const QColor kCommentColour{140, 140, 140};
  static inline const QColor kPartnerColour{255, 230, 120};
  static inline const QColor kUnmatchedColour{255, 120, 120};
  // The bracket beside the caret and its partner, as shown (brackets only).
  struct BracketShown {
    std::size_t bracket;
    std::optional<std::size_t> partner;  // none: marked unmatched
  };
  std::optional<BracketShown> ShownBracket() const { return bracket_; }
  // The brackets without a partner from `from` up to `to`, as marked.
  std::vector<std::size_t> UnmatchedBrackets(std::size_t from, std::size_t to) const {
    return brackets_.Unmatched(text_, from, to);
  }

 signals:
  // `removed` bytes at `pos` are about to be replaced (still readable), and then were replaced
  // by `added` ones.
  void AboutToChange(std::size_t pos, std::size_t removed);
  void Changed(std::size_t pos, std::size_t removed, std::size_t added);
  void CharacterRefused(QChar c);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  std::size_t LineEnd(std::size_t line) const;
  // A position never falls between the CR and the LF of a break.
  std::size_t Settle(std::size_t pos, bool forward) const;
  void Move(std::size_t to, bool extend);
  void Replace(std::size_t from, std::size_t to, std::string_view bytes, bool typing);
  void Refresh();
  void EnsureCaretVisible();
  void FindBracket();
  int VisibleRows() const;
  // The x of a position in the viewport, and the position nearest a point.
  int XOf(std::size_t pos) const;
  std::size_t PositionAt(const QPoint& point) const;

  PieceText text_;
  OpTable ops_{DefaultInstructions};
  ByteCells cells_;
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
  std::size_t goalColumn_ = 0;  // kept across up and down
  std::size_t widest_ = 0;      // bytes in the longest line seen
  bool readOnly_ = false;
  // The last edit, as undo reverses it, and whether typing may still extend it.
  struct Edit {
    std::size_t pos = 0;
    std::size_t removed = 0;
    std::size_t added = 0;
  };
  Edit lastEdit_;
  bool typingOn_ = false;
  std::optional<BracketShown> bracket_;
  BracketIndex brackets_;
  std::vector<std::size_t> marks_;
  std::vector<HeatSpan> heat_;
  // A press inside the selection may start dragging it out.
  std::optional<QPoint> dragFrom_;
};

}  // namespace tw
