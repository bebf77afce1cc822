#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "textview/ByteCells.h"

namespace tw {

// A read-only view over an 8-bit text with CR LF line breaks. It keeps the bytes once and an
// index of where each display row starts, and lays out only the rows on screen, so its cost
// does not grow with the text: a million lines scroll as easily as ten. A control character
// shows as its name in a box (NUL, ESC), as wide as the name needs to stay legible at small
// sizes; its displayed form is its Unicode picture (a 0 byte as U+2400), one per byte.
class ByteTextView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // AtWidth breaks long lines at the view's width, for display only; None gives every line
  // one row and a horizontal scroll bar.
  enum class Wrap { AtWidth, None };

  explicit ByteTextView(Wrap wrap, QWidget* parent = nullptr);

  // Beyond this many rows the oldest are forgotten by the display (0 keeps all); the bytes
  // themselves always stay whole.
  void SetMaxRows(std::size_t rows) { maxRows_ = rows; }

  void SetBytes(std::string bytes);
  void AppendBytes(std::string_view bytes);
  // Empties the text and gives its memory back.
  void ClearBytes();
  const std::string& Bytes() const { return text_; }

  // Brings the scroll range up to date and repaints; a view that showed the end keeps showing
  // it.
  void Refresh();

  // The rows the display keeps and the displayed form of one, without its line break.
  std::int64_t RowCount() const { return static_cast<std::int64_t>(rows_.size()); }
  QString RowText(std::int64_t row) const;
  std::int64_t FirstVisibleRow() const;
  int VisibleRows() const;
  // Characters per row when lines break at the width.
  int Columns() const { return columns_; }

  // The selection, as offsets into Bytes(); empty when both are equal.
  std::size_t SelectionStart() const { return std::min(anchor_, caret_); }
  std::size_t SelectionEnd() const { return std::max(anchor_, caret_); }
  void SetSelection(std::size_t anchor, std::size_t caret);
  void SelectAll();
  // The selected bytes as the text the clipboard gets, line breaks kept as CR LF.
  QString SelectedText() const;
  void CopySelection() const;

  // The character a byte is shown as.
  static QChar DisplayChar(unsigned char byte);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct RowSpan {
    std::size_t begin;
    std::size_t end;  // before the row's line break
  };
  RowSpan Span(std::int64_t row) const;
  std::int64_t RowOf(std::size_t offset) const;
  // Extends the row index over the bytes not indexed yet.
  void IndexNewBytes();
  // Indexes the kept rows afresh, after the width in characters changed.
  void Reindex();
  void ForgetOldRows();
  void UpdateColumns();
  int LineHeight() const { return cells_.LineHeight(); }
  std::size_t OffsetAt(const QPoint& pos) const;
  // The bytes of a row in sight: the first one, and the x of its left edge and of every
  // following byte's, up to the right edge of the viewport.
  struct RowInSight {
    std::size_t from;
    std::vector<int> edges;  // edges[i] is the left of byte from + i; one more at the end
  };
  RowInSight InSight(const RowSpan& span) const;

  const Wrap wrap_;
  std::string text_;
  std::deque<std::size_t> rows_{0};  // start offset of every kept row
  std::size_t indexed_ = 0;          // bytes looked at by the index so far
  std::size_t lastRowChars_ = 0;     // characters in the last row so far
  std::size_t widestRow_ = 0;        // for the horizontal range without wrapping
  std::size_t maxRows_ = 0;
  int columns_ = 80;
  ByteCells cells_;
  bool followEnd_ = true;
  std::size_t anchor_ = 0;
  std::size_t caret_ = 0;
  bool selecting_ = false;
};

}  // namespace tw
