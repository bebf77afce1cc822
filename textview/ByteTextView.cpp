/*
 * Shows an 8-bit text as rows, with byte offsets as its only positions. IndexNewBytes turns new
 * bytes into row starts in rows_, Span turns a row back into a byte range, and InSight lays out
 * the part of that range in the viewport. paintEvent and OffsetAt share this layout, so a click
 * lands on the byte that was drawn there. AppendBytes only extends the index; the scroll range and
 * the picture follow at the next Refresh. Moving the scroll bar rewrites followEnd_ through a
 * signal, so code that moves it saves the flag first.
 */
#include "textview/ByteTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <array>
#include <cstring>

#include "source/AnsiCodec.h"

namespace tw {

namespace {

constexpr int kMargin = 4;

// Built once, on the first call. Each byte is decoded alone, so the table has exactly one
// character per byte, and the control bytes are then overwritten with their pictures.
const std::array<QChar, 256>& DisplayTable() {
  static const std::array<QChar, 256> table = [] {
    std::array<QChar, 256> t{};
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      t[static_cast<std::size_t>(b)] = DecodeAnsi(std::string_view(&c, 1)).at(0);
    }
    // The control pictures block has one picture for each of 0 to 31, and one for DEL.
    for (int b = 0; b < 32; ++b)
      t[static_cast<std::size_t>(b)] = QChar(static_cast<char16_t>(0x2400 + b));
    t[0x7F] = QChar(0x2421);
    return t;
  }();
  return table;
}

// One character comes out per byte, so an index into the result is also an index into the bytes.
QString Displayed(std::string_view bytes) {
  const auto& table = DisplayTable();
  QString out(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* d = out.data();
  for (const char c : bytes) *d++ = table[static_cast<unsigned char>(c)];
  return out;
}

}  // namespace

ByteTextView::ByteTextView(Wrap wrap, QWidget* parent) : QAbstractScrollArea(parent), wrap_(wrap) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(wrap == Wrap::None ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  viewport()->setCursor(Qt::IBeamCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Any move of the bar, by the user or by code, decides anew whether the view sticks to the end:
  // at the maximum it follows new text, above it stays put.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { followEnd_ = value >= verticalScrollBar()->maximum(); });
  UpdateColumns();
}

QChar ByteTextView::DisplayChar(unsigned char byte) {
  return DisplayTable()[byte];
}

// Following is switched off before Refresh, which would otherwise jump to the end of the new text.
// A text that fits the view turns it on again, as its only scroll position is also the last.
void ByteTextView::SetBytes(std::string bytes) {
  text_ = std::move(bytes);
  rows_.assign(1, 0);
  indexed_ = 0;
  lastRowChars_ = 0;
  widestRow_ = 0;
  anchor_ = caret_ = 0;
  IndexNewBytes();
  followEnd_ = false;
  Refresh();
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
}

// No Refresh here, so many small appends cost one repaint when the caller asks for it. Until then
// the scroll bar still has its old range.
void ByteTextView::AppendBytes(std::string_view bytes) {
  text_.append(bytes);
  IndexNewBytes();
}

// clear() would keep the buffer, while swapping with an empty string releases it. Following is set
// before Refresh, so text appended later is followed from its first row.
void ByteTextView::ClearBytes() {
  std::string().swap(text_);
  rows_.assign(1, 0);
  indexed_ = 0;
  lastRowChars_ = 0;
  widestRow_ = 0;
  anchor_ = caret_ = 0;
  followEnd_ = true;
  Refresh();
}

// Resumes at indexed_ and goes line by line, leaving the last row open so that the next bytes
// continue it. lastRowChars_ counts columns, so a control byte adds the width of its box.
void ByteTextView::IndexNewBytes() {
  const char* d = text_.data();
  const std::size_t n = text_.size();
  std::size_t p = indexed_;
  const std::size_t cols = static_cast<std::size_t>(columns_);
  while (p < n) {
    const void* hit = std::memchr(d + p, '\n', n - p);
    const std::size_t lf = hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : n;
    std::size_t contentEnd = lf;
    // A CR at the very end may be the first half of a pair that the next bytes complete, so
    // it waits to be looked at again.
    if (contentEnd > p && d[contentEnd - 1] == '\r') --contentEnd;
    const auto* u = reinterpret_cast<const unsigned char*>(d);
    while (p < contentEnd) {
      // A stretch of bytes one column wide each, then perhaps a control byte's wider box.
      std::size_t plain = p;
      while (plain < contentEnd && cells_.Columns(u[plain]) == 1) ++plain;
      std::size_t count = plain - p;
      if (wrap_ == Wrap::AtWidth) {
        while (count > 0) {
          // A full row is closed only when another byte needs room, so a line of exactly the
          // view's width gets no empty row after it. With 80 columns, a line of 200 plain bytes
          // starts rows at 0, 80 and 160.
          if (lastRowChars_ >= cols) {
            rows_.push_back(p);
            lastRowChars_ = 0;
          }
          const std::size_t take = std::min(cols - lastRowChars_, count);
          lastRowChars_ += take;
          p += take;
          count -= take;
        }
      } else {
        lastRowChars_ += count;
        p = plain;
      }
      if (p == contentEnd) break;
      const auto wide = static_cast<std::size_t>(cells_.Columns(u[p]));
      // A box is not split: with 78 of 80 columns used, one of 3 columns moves to the next row. On
      // an empty row it stays even if wider than the view, as a new row would give it no more
      // room.
      if (wrap_ == Wrap::AtWidth && lastRowChars_ > 0 && lastRowChars_ + wide > cols) {
        rows_.push_back(p);
        lastRowChars_ = 0;
      }
      lastRowChars_ += wide;
      ++p;
    }
    widestRow_ = std::max(widestRow_, lastRowChars_);
    p = contentEnd;
    // Without a line feed the row stays open, and p stands before a CR that may be waiting, so
    // indexed_ makes the next call start with it.
    if (!hit) break;
    p = lf + 1;
    rows_.push_back(p);
    lastRowChars_ = 0;
  }
  indexed_ = p;
  ForgetOldRows();
}

void ByteTextView::ForgetOldRows() {
  // Dropping in chunks keeps the cost per row constant.
  if (maxRows_ == 0 || rows_.size() <= maxRows_ + maxRows_ / 4) return;
  // With a limit of 1000, nothing is dropped up to 1250 rows; at 1251 the oldest 251 go. The last
  // row is always kept, so lastRowChars_ stays valid.
  const std::size_t drop = rows_.size() - maxRows_;
  rows_.erase(rows_.begin(), rows_.begin() + static_cast<std::ptrdiff_t>(drop));
  // Row numbers shift down by the dropped count, so the bar moves with them and the reader keeps
  // the same text in sight. A view at the end is placed by Refresh instead.
  if (!followEnd_) {
    QScrollBar* bar = verticalScrollBar();
    const bool follow = followEnd_;
    bar->setValue(static_cast<int>(
        std::max<std::int64_t>(0, bar->value() - static_cast<std::int64_t>(drop))));
    followEnd_ = follow;
  }
}

// Remembers the top row by its byte offset, since row numbers mean nothing after new breaks.
// Starting from the first kept row leaves the forgotten ones forgotten.
void ByteTextView::Reindex() {
  const std::size_t top = rows_[static_cast<std::size_t>(FirstVisibleRow())];
  const std::size_t start = rows_.front();
  rows_.assign(1, start);
  indexed_ = start;
  lastRowChars_ = 0;
  widestRow_ = 0;
  IndexNewBytes();
  const bool follow = followEnd_;
  Refresh();
  if (!follow) verticalScrollBar()->setValue(static_cast<int>(RowOf(top)));
}

void ByteTextView::UpdateColumns() {
  const bool widthsChanged = cells_.SetFont(font());
  // At least one column, because the wrapping loop would not advance with zero. A viewport of 648
  // pixels and a character width of 8 give (648 - 8) / 8 = 80.
  const int columns = std::max(1, (viewport()->width() - 2 * kMargin) / cells_.CharWidth());
  // New box widths move the breaks and change the widest row, so they call for a new index even
  // without wrapping.
  if ((wrap_ == Wrap::AtWidth && columns != columns_) || widthsChanged) {
    if (wrap_ == Wrap::AtWidth) columns_ = columns;
    Reindex();
  } else {
    Refresh();
  }
}

// Counts whole rows only, so the last row can be scrolled fully into sight; a partial one below is
// still painted.
int ByteTextView::VisibleRows() const {
  return std::max(1, viewport()->height() / LineHeight());
}

std::int64_t ByteTextView::FirstVisibleRow() const {
  // The bar may hold a value from before the rows changed, so it is limited to the rows there are.
  // rows_ is never empty, which keeps the upper limit at 0 or more.
  return std::clamp<std::int64_t>(verticalScrollBar()->value(), 0, RowCount() - 1);
}

void ByteTextView::Refresh() {
  QScrollBar* v = verticalScrollBar();
  // Taken before setRange, which can move the bar and so change followEnd_ through the signal.
  const bool follow = followEnd_;
  const int page = VisibleRows();
  // With 1000 rows and 40 in view the range is 0 to 960, so the last position fills the view.
  // Scroll bars hold an int, hence the cap.
  const std::int64_t top = std::max<std::int64_t>(0, RowCount() - page);
  v->setRange(0, static_cast<int>(std::min<std::int64_t>(top, INT32_MAX)));
  v->setPageStep(page);
  v->setSingleStep(1);
  if (follow) v->setValue(v->maximum());
  followEnd_ = v->value() >= v->maximum();
  if (wrap_ == Wrap::None) {
    QScrollBar* h = horizontalScrollBar();
    const int charWidth = cells_.CharWidth();
    const std::int64_t width =
        static_cast<std::int64_t>(widestRow_) * charWidth + 2 * kMargin - viewport()->width();
    h->setRange(0, static_cast<int>(std::clamp<std::int64_t>(width, 0, INT32_MAX)));
    h->setPageStep(viewport()->width());
    h->setSingleStep(charWidth);
  }
  viewport()->update();
}

// A row ended by wrapping runs up to the next row's start, while one ended by a line break stops
// before its LF or CR LF. A CR with no LF after it counts as content.
ByteTextView::RowSpan ByteTextView::Span(std::int64_t row) const {
  const auto r = static_cast<std::size_t>(row);
  const std::size_t begin = rows_[r];
  std::size_t end = r + 1 < rows_.size() ? rows_[r + 1] : text_.size();
  if (end > begin && text_[end - 1] == '\n') {
    --end;
    if (end > begin && text_[end - 1] == '\r') --end;
  }
  return {begin, end};
}

std::int64_t ByteTextView::RowOf(std::size_t offset) const {
  // Finds the last row starting at or before the offset: with rows at 0, 80 and 160, offset 80
  // gives row 1. Offsets in forgotten rows give row 0.
  const auto it = std::upper_bound(rows_.begin(), rows_.end(), offset);
  return std::max<std::int64_t>(0, static_cast<std::int64_t>(it - rows_.begin()) - 1);
}

QString ByteTextView::RowText(std::int64_t row) const {
  const RowSpan s = Span(row);
  return Displayed(std::string_view(text_).substr(s.begin, s.end - s.begin));
}

// Offsets beyond the text are cut to its end. They count in the whole text, so a selection may
// reach into rows the display has forgotten.
void ByteTextView::SetSelection(std::size_t anchor, std::size_t caret) {
  anchor_ = std::min(anchor, text_.size());
  caret_ = std::min(caret, text_.size());
  viewport()->update();
}

void ByteTextView::SelectAll() {
  SetSelection(0, text_.size());
}

QString ByteTextView::SelectedText() const {
  return DecodeAnsi(
      std::string_view(text_).substr(SelectionStart(), SelectionEnd() - SelectionStart()));
}

void ByteTextView::CopySelection() const {
  if (SelectionStart() < SelectionEnd()) QApplication::clipboard()->setText(SelectedText());
}

// Skips the bytes that end left of the view. With a width of 8 and 20 pixels scrolled, the bytes
// at 4 and 12 are skipped and the third, at 20, gets its left edge at 0.
ByteTextView::RowInSight ByteTextView::InSight(const RowSpan& span) const {
  const int charWidth = cells_.CharWidth();
  const int scrolled = wrap_ == Wrap::None ? horizontalScrollBar()->value() : 0;
  const auto* u = reinterpret_cast<const unsigned char*>(text_.data());
  // Without wrapping a row can be very long: only the bytes in sight are laid out.
  std::size_t from = span.begin;
  std::int64_t left = kMargin;
  while (from < span.end && left + cells_.Columns(u[from]) * charWidth <= scrolled)
    left += cells_.Columns(u[from++]) * charWidth;
  return {from, cells_.Edges(std::string_view(text_).substr(from, span.end - from), left - scrolled,
                             viewport()->width())};
}

void ByteTextView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QColor base = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  p.fillRect(event->rect(), base);
  const int lineHeight = LineHeight();
  const int charWidth = cells_.CharWidth();
  const std::size_t selStart = SelectionStart();
  const std::size_t selEnd = SelectionEnd();
  const int height = viewport()->height();
  for (std::int64_t row = FirstVisibleRow(), y = 0; row < RowCount() && y < height;
       ++row, y += lineHeight) {
    const RowSpan span = Span(row);
    const RowInSight shown = InSight(span);
    const std::size_t from = shown.from;
    const std::size_t to = from + shown.edges.size() - 1;
    const int top = static_cast<int>(y);
    const std::string_view bytes = std::string_view(text_).substr(from, to - from);
    cells_.Draw(
        p, bytes, shown.edges, top, [&](std::size_t) { return text; }, base);
    // A selection starting exactly at the row's end is let through, as it may cover the line
    // break.
    if (selStart >= selEnd || selEnd <= span.begin || selStart > span.end) continue;
    const std::size_t a = std::clamp(selStart, from, to);
    const std::size_t b = std::clamp(selEnd, from, to);
    // A selection that goes on past a line break shows a little of it.
    const bool throughBreak = selEnd > span.end && row + 1 < RowCount() &&
                              rows_[static_cast<std::size_t>(row + 1)] > span.end;
    // If only wrapping ends the row, the next one starts at span.end and no strip is added after
    // the text.
    const int x1 = shown.edges[a - from];
    const int x2 = shown.edges[b - from] + (throughBreak && b == span.end ? charWidth / 2 : 0);
    if (x2 <= x1) continue;
    const QRect band(x1, top, x2 - x1, lineHeight);
    const QColor highlight = palette().color(QPalette::Highlight);
    p.fillRect(band, highlight);
    // The same bytes are drawn again at the same edges, clipped to the band, so glyphs do not
    // shift where the selection begins or ends.
    p.save();
    p.setClipRect(band);
    const QColor selected = palette().color(QPalette::HighlightedText);
    cells_.Draw(
        p, bytes, shown.edges, top, [&](std::size_t) { return selected; }, highlight);
    p.restore();
  }
}

// The left half of a byte gives its own offset, the right half the next one: with edges 4, 12 and
// 20, x = 7 gives the first byte and x = 9 the second. A point above the view means the row
// before, which dividing would round to 0.
std::size_t ByteTextView::OffsetAt(const QPoint& pos) const {
  if (text_.empty()) return 0;
  const std::int64_t row = std::clamp<std::int64_t>(
      FirstVisibleRow() + (pos.y() < 0 ? -1 : pos.y() / LineHeight()), 0, RowCount() - 1);
  const RowSpan span = Span(row);
  const RowInSight shown = InSight(span);
  for (std::size_t i = 0; i + 1 < shown.edges.size(); ++i)
    if (pos.x() < (shown.edges[i] + shown.edges[i + 1]) / 2) return shown.from + i;
  return shown.from + shown.edges.size() - 1;
}

void ByteTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateColumns();
}

void ByteTextView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) UpdateColumns();
}

bool ByteTextView::event(QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    // Accepting this event makes Qt deliver the key as a normal press instead of running a window
    // shortcut for it.
    event->accept();
    return true;
  }
  return QAbstractScrollArea::event(event);
}

void ByteTextView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
  } else if (event->matches(QKeySequence::MoveToStartOfDocument)) {
    verticalScrollBar()->setValue(0);
  } else if (event->matches(QKeySequence::MoveToEndOfDocument)) {
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
  } else {
    QAbstractScrollArea::keyPressEvent(event);
  }
}

void ByteTextView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const std::size_t at = OffsetAt(event->position().toPoint());
  // With Shift the old anchor stays and the selection stretches to the click.
  if (!(event->modifiers() & Qt::ShiftModifier)) anchor_ = at;
  caret_ = at;
  selecting_ = true;
  viewport()->update();
}

void ByteTextView::mouseMoveEvent(QMouseEvent* event) {
  if (!selecting_ || !(event->buttons() & Qt::LeftButton)) return;
  const QPoint pos = event->position().toPoint();
  // Scrolls one row before the caret is placed, so the selection takes in the row that has just
  // appeared.
  if (pos.y() < 0)
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
  else if (pos.y() >= viewport()->height())
    verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  caret_ = OffsetAt(pos);
  viewport()->update();
}

void ByteTextView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !selecting_) return;
  selecting_ = false;
  QClipboard* clipboard = QApplication::clipboard();
  // Only platforms with a separate mouse selection get this; the ordinary clipboard is left for
  // Copy.
  if (clipboard->supportsSelection() && SelectionStart() < SelectionEnd())
    clipboard->setText(SelectedText(), QClipboard::Selection);
}

void ByteTextView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || text_.empty()) return;
  const std::size_t at = OffsetAt(event->position().toPoint());
  // The word ends at spaces, tabs and the row's own limits, so of a wrapped word only the part on
  // this row is selected.
  const RowSpan span = Span(RowOf(at));
  auto isWordByte = [this](std::size_t i) { return text_[i] != ' ' && text_[i] != '\t'; };
  std::size_t begin = at;
  std::size_t end = at;
  while (begin > span.begin && isWordByte(begin - 1)) --begin;
  while (end < span.end && isWordByte(end)) ++end;
  SetSelection(begin, end);
}

void ByteTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), this, [this] { CopySelection(); });
  copy->setEnabled(SelectionStart() < SelectionEnd());
  menu.addAction(tr("Select &All"), this, [this] { SelectAll(); });
  menu.exec(event->globalPos());
}

}  // namespace tw
