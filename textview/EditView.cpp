/*
 * Edits an 8-bit text held in text_ and paints it in colours chosen by instruction, with bands for
 * heat, marks and brackets behind it. Typed, pasted, dropped and composed text and the deleting
 * keys go through Replace, which records the undo step, changes the text, updates brackets, caret
 * and scroll range, and emits AboutToChange before and Changed after. Undo takes a similar path.
 * Move and SetSelection change only caret and selection. Positions are byte offsets, and Settle
 * and LineEnd keep the caret from standing between a CR and its LF.
 */
#include "textview/EditView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "source/AnsiCodec.h"
#include "source/BracketPartner.h"

namespace tw {

namespace {

constexpr int kMargin = 4;

// Any line break of a pasted or composed text becomes CR LF; other characters need a byte.
std::optional<std::string> ToBytes(const QString& text, QChar& refused) {
  // Pairs are folded first; replacing single CRs before them would turn each CR LF into two
  // breaks.
  QString lines = text;
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QChar('\r'), QChar('\n'));
  lines.replace(QChar::ParagraphSeparator, QChar('\n'));
  lines.replace(QChar::LineSeparator, QChar('\n'));
  // One character without a byte refuses the whole text, so nothing is inserted in part, and the
  // caller learns which character it was.
  if (const qsizetype bad = FirstNonAnsiChar(lines); bad >= 0) {
    refused = lines[bad];
    return std::nullopt;
  }
  return EditorToBytes(lines);
}

}  // namespace

EditView::EditView(QWidget* parent) : QAbstractScrollArea(parent) {
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setCursor(Qt::IBeamCursor);
  // The viewport is the widget under the mouse, so it has to accept drops; the scroll area passes
  // its drag events on to the handlers below.
  viewport()->setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled);
  // Refresh works out the scroll ranges from the cell sizes, so the font must be measured first.
  cells_.SetFont(font());
  Refresh();
}

// Everything that holds offsets into the old text is reset with it, apart from marks_, which stay
// until SetMarks. Clearing lastEdit_ and typingOn_ keeps the first typed character from joining an
// edit of the old text.
void EditView::SetBytes(std::string bytes) {
  heat_.clear();
  text_ = PieceText(std::move(bytes));
  brackets_.Reset(text_, ops_);
  anchor_ = caret_ = goalColumn_ = 0;
  lastEdit_ = {};
  typingOn_ = false;
  widest_ = 0;
  // The longest line is found by one pass over the whole text. Later edits can only raise widest_,
  // so deleting the longest line leaves the horizontal range as it was.
  for (std::size_t line = 0, start = 0; line < text_.LineCount(); ++line) {
    const std::size_t next = text_.LineStart(line + 1);
    widest_ = std::max(widest_, next - start);
    start = next;
  }
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  FindBracket();
  Refresh();
}

// The offsets must be in increasing order, as painting finds the first one in sight by binary
// search. Edits do not shift or clear them.
void EditView::SetMarks(std::vector<std::size_t> offsets) {
  marks_ = std::move(offsets);
  viewport()->update();
}

// Spans must be disjoint and increasing for the search in paintEvent. Replace and Undo drop them
// all, since their offsets fit only the text they were made for.
void EditView::SetHeat(std::vector<HeatSpan> spans) {
  heat_ = std::move(spans);
  viewport()->update();
}

QColor EditView::HeatTint(std::uint8_t level) const {
  const QColor base = palette().color(QPalette::Base);
  // Level 0 gives the background and 255 the full heat colour. A channel going from 255 to 55 at
  // level 51 becomes 255 - 200 * 51 / 255 = 215.
  const auto mix = [level](int from, int to) { return from + (to - from) * level / 255; };
  return QColor(mix(base.red(), kHeatColour.red()), mix(base.green(), kHeatColour.green()),
                mix(base.blue(), kHeatColour.blue()));
}

void EditView::SetInstructions(const InstructionSet& set) {
  ops_ = OpTable(set);
  // Which bytes are brackets depends on the instruction set, so both the bracket index and the one
  // shown at the caret are worked out again.
  brackets_.Reset(text_, ops_);
  FindBracket();
  viewport()->update();
}

// The colour depends on what the current instruction set makes of the byte, so the same character
// can change colour after SetInstructions. Bytes that are no instruction get the comment colour.
QColor EditView::InkOf(char byte) const {
  switch (ops_(byte)) {
    case Op::Increment:
    case Op::Decrement:
      return kValueColour;
    case Op::Right:
    case Op::Left:
      return kPointerColour;
    case Op::Output:
    case Op::Input:
      return kInputOutputColour;
    case Op::LoopStart:
    case Op::LoopEnd:
      return kLoopColour;
    case Op::None:
      break;
  }
  return kCommentColour;
}

// Gives the offset before the line break, or the end of the text for the last line. For "ab\r\n"
// at offset 0 the next line starts at 4, the LF is at 3 and the result is 2.
std::size_t EditView::LineEnd(std::size_t line) const {
  if (line + 1 >= text_.LineCount()) return text_.Size();
  std::size_t end = text_.LineStart(line + 1) - 1;  // the LF
  // The first test keeps an empty line from looking at a byte of the line before it.
  if (end > text_.LineStart(line) && text_.At(end - 1) == '\r') --end;
  return end;
}

// Limits a position to the text and moves it off the middle of a CR LF. In "ab\r\n" position 3
// becomes 4 going forward and 2 going back, so arrows and deleting keys treat the pair as one
// character.
std::size_t EditView::Settle(std::size_t pos, bool forward) const {
  pos = std::min(pos, text_.Size());
  if (pos > 0 && pos < text_.Size() && text_.At(pos) == '\n' && text_.At(pos - 1) == '\r')
    return forward ? pos + 1 : pos - 1;
  return pos;
}

void EditView::SetSelection(std::size_t anchor, std::size_t caret) {
  anchor_ = Settle(anchor, false);
  caret_ = Settle(caret, false);
  // The column that Up and Down try to keep, counted in bytes from the line's start.
  goalColumn_ = caret_ - text_.LineStart(text_.LineOf(caret_));
  // Ends the run of typing, so the next character starts an undo step of its own.
  typingOn_ = false;
  FindBracket();
  EnsureCaretVisible();
  viewport()->update();
}

void EditView::SelectAll() {
  SetSelection(0, text_.Size());
}

std::string EditView::SelectedBytes() const {
  return text_.Text(SelectionStart(), SelectionEnd() - SelectionStart());
}

void EditView::Copy() const {
  if (SelectionStart() == SelectionEnd()) return;
  // Decoded straight from the pieces: a copy of 100 MB makes no second copy of the bytes.
  QString text(static_cast<qsizetype>(SelectionEnd() - SelectionStart()), Qt::Uninitialized);
  QChar* out = text.data();
  // Each byte gives exactly one character, so the stretches together fill the string made above.
  text_.ForEachStretch(SelectionStart(), SelectionEnd() - SelectionStart(),
                       [&](std::string_view s) {
                         for (const char c : s)
                           *out++ = ByteCells::Decoded(static_cast<unsigned char>(c));
                       });
  QApplication::clipboard()->setText(text);
}

void EditView::Cut() {
  if (readOnly_ || SelectionStart() == SelectionEnd()) return;
  // Copied first, because Replace removes the bytes and collapses the selection.
  Copy();
  Replace(SelectionStart(), SelectionEnd(), {}, false);
}

void EditView::Paste() {
  if (!readOnly_) InsertText(QApplication::clipboard()->text());
}

void EditView::InsertText(const QString& text) {
  if (readOnly_ || text.isEmpty()) return;
  QChar refused;
  const auto bytes = ToBytes(text, refused);
  if (!bytes) {
    emit CharacterRefused(refused);
    return;
  }
  // A single character counts as typing and may join the undo step before it; longer text gets its
  // own.
  Replace(SelectionStart(), SelectionEnd(), *bytes, text.size() == 1);
}

void EditView::Replace(std::size_t from, std::size_t to, std::string_view bytes, bool typing) {
  // Typing joins the last step only where that step's text ends, and only if neither removed
  // anything. Typing "abc" at 10 gives one checkpoint and an edit that grows to 3 added bytes, so
  // one Undo takes all three. After typing over a selection, the second character starts a new
  // step.
  const bool extends = typing && typingOn_ && from == to &&
                       from == lastEdit_.pos + lastEdit_.added && lastEdit_.removed == 0;
  if (!extends) {
    text_.Checkpoint();
    lastEdit_ = {from, to - from, 0};
  }
  // Sent while text_ still holds the old bytes, so a directly connected listener can read what is
  // about to go.
  emit AboutToChange(from, to - from);
  heat_.clear();
  text_.Erase(from, to - from);
  text_.Insert(from, bytes);
  // Called after both changes, with the new text and the sizes of what went and what came.
  brackets_.Changed(text_, from, to - from, bytes.size());
  lastEdit_.added += bytes.size();
  typingOn_ = typing;
  anchor_ = caret_ = from + bytes.size();
  const std::size_t line = text_.LineOf(caret_);
  widest_ = std::max(widest_, LineEnd(line) - text_.LineStart(line));
  goalColumn_ = caret_ - text_.LineStart(line);
  FindBracket();
  // The range must grow before the caret is scrolled to, as a scroll bar refuses values beyond its
  // maximum.
  Refresh();
  EnsureCaretVisible();
  // Comes last, so a listener finds text, brackets, caret and scroll bars agreeing with each
  // other.
  emit Changed(from, to - from, bytes.size());
}

// Reports the last edit turned around: what it added now goes, and what it removed comes back. For
// three bytes typed at 10, three are removed, none return, and the caret ends at 10.
void EditView::Undo() {
  if (readOnly_ || !text_.CanUndo()) return;
  emit AboutToChange(lastEdit_.pos, lastEdit_.added);
  heat_.clear();
  text_.Undo();
  // The same edit, seen from the other side.
  const Edit e = lastEdit_;
  brackets_.Changed(text_, e.pos, e.added, e.removed);
  // With the two counts exchanged, lastEdit_ describes the change just made by undoing.
  lastEdit_ = {e.pos, e.added, e.removed};
  typingOn_ = false;
  anchor_ = caret_ = Settle(e.pos + e.removed, false);
  FindBracket();
  Refresh();
  EnsureCaretVisible();
  emit Changed(e.pos, e.added, e.removed);
}

// Has to run after any change of caret, text or instructions, since bracket_ keeps plain offsets.
// A bracket without a partner is kept too and painted as unmatched.
void EditView::FindBracket() {
  bracket_.reset();
  // The bracket right of the caret first, then the one left of it.
  for (const std::size_t at : {caret_, caret_ - 1}) {
    // At caret 0 the second candidate wraps round to the largest offset, and this test drops it.
    if (at >= text_.Size()) continue;
    const Op op = ops_(text_.At(at));
    if (op != Op::LoopStart && op != Op::LoopEnd) continue;
    bracket_ = BracketShown{at, BracketPartner(text_, at, ops_)};
    return;
  }
}

// Whole rows only, and at least one, so paging always moves.
int EditView::VisibleRows() const {
  return std::max(1, viewport()->height() / cells_.LineHeight());
}

void EditView::Refresh() {
  QScrollBar* v = verticalScrollBar();
  const int page = VisibleRows();
  // Subtracting the smaller of lines and page keeps the unsigned result from going below zero: 100
  // lines in a page of 40 give 60, and 20 lines give 0.
  v->setRange(0,
              static_cast<int>(std::min<std::size_t>(
                  text_.LineCount() - std::min<std::size_t>(text_.LineCount(), page), INT32_MAX)));
  v->setPageStep(page);
  QScrollBar* h = horizontalScrollBar();
  const std::int64_t width = static_cast<std::int64_t>(widest_ + 1) * cells_.CharWidth() +
                             2 * kMargin - viewport()->width();
  h->setRange(0, static_cast<int>(std::clamp<std::int64_t>(width, 0, INT32_MAX)));
  h->setPageStep(viewport()->width());
  h->setSingleStep(cells_.CharWidth());
  viewport()->update();
}

// Adds up the columns from the line's start to pos, less what is scrolled. The result is negative
// for a position left of the view.
int EditView::XOf(std::size_t pos) const {
  const std::size_t start = text_.LineStart(text_.LineOf(pos));
  std::int64_t x = kMargin;
  text_.ForEachStretch(start, pos - start, [&](std::string_view s) {
    for (const char c : s) x += cells_.Columns(static_cast<unsigned char>(c)) * cells_.CharWidth();
  });
  return static_cast<int>(x - horizontalScrollBar()->value());
}

void EditView::EnsureCaretVisible() {
  QScrollBar* v = verticalScrollBar();
  const auto line = static_cast<std::int64_t>(text_.LineOf(caret_));
  if (line < v->value()) v->setValue(static_cast<int>(line));
  if (line >= v->value() + VisibleRows()) v->setValue(static_cast<int>(line - VisibleRows() + 1));
  QScrollBar* h = horizontalScrollBar();
  const int x = XOf(caret_);
  const int margin = 4 * cells_.CharWidth();
  if (x < kMargin) h->setValue(h->value() + x - kMargin - margin);
  if (x > viewport()->width() - margin) h->setValue(h->value() + x - viewport()->width() + margin);
}

std::size_t EditView::PositionAt(const QPoint& point) const {
  // A point above the view means the row before the first, so dragging there reaches lines not yet
  // shown; the row is then limited to the text.
  const std::int64_t row =
      verticalScrollBar()->value() + (point.y() < 0 ? -1 : point.y() / cells_.LineHeight());
  const auto line = static_cast<std::size_t>(
      std::clamp<std::int64_t>(row, 0, static_cast<std::int64_t>(text_.LineCount()) - 1));
  const std::size_t start = text_.LineStart(line);
  const std::size_t end = LineEnd(line);
  std::int64_t left = kMargin - horizontalScrollBar()->value();
  std::size_t pos = start;
  bool found = false;
  text_.ForEachStretch(start, end - start, [&](std::string_view s) {
    for (std::size_t i = 0; i < s.size() && !found; ++i) {
      const int w = cells_.Columns(static_cast<unsigned char>(s[i])) * cells_.CharWidth();
      // The caret goes before a byte when the point is in its left half, otherwise after it. Past
      // the last byte, pos ends at the line's end, before its break.
      if (point.x() < left + w / 2) {
        // Returning leaves only the current stretch, so the flag stops the ones that follow from
        // moving pos.
        found = true;
        return;
      }
      left += w;
      ++pos;
    }
  });
  return pos;
}

void EditView::paintEvent(QPaintEvent* event) {
  QPainter p(viewport());
  const QColor base = palette().color(QPalette::Base);
  p.fillRect(event->rect(), base);
  const int lineHeight = cells_.LineHeight();
  const int charWidth = cells_.CharWidth();
  const int scrolled = horizontalScrollBar()->value();
  const std::size_t selStart = SelectionStart();
  const std::size_t selEnd = SelectionEnd();
  const QColor highlight = palette().color(QPalette::Highlight);
  const QColor selectedInk = palette().color(QPalette::HighlightedText);
  // For each line the background bands go down first, later ones covering earlier ones, then the
  // text and last the caret.
  for (std::size_t line = static_cast<std::size_t>(verticalScrollBar()->value()), y = 0;
       line < text_.LineCount() && static_cast<int>(y) < viewport()->height();
       ++line, y += static_cast<std::size_t>(lineHeight)) {
    const int top = static_cast<int>(y);
    const std::size_t start = text_.LineStart(line);
    const std::size_t end = LineEnd(line);
    // Only the bytes in sight are laid out, however long the line.
    std::size_t from = start;
    std::int64_t left = kMargin;
    text_.ForEachStretch(start, end - start, [&](std::string_view s) {
      for (const char c : s) {
        const int w = cells_.Columns(static_cast<unsigned char>(c)) * charWidth;
        if (left + w > scrolled) return;
        left += w;
        ++from;
      }
    });
    // Each byte takes at least one column, so this many fill the width, with room for those cut at
    // the edges. At 800 pixels and a width of 8, no more than 102 bytes of a line are copied.
    const std::size_t inSight = std::min<std::size_t>(
        end - from, static_cast<std::size_t>(viewport()->width() / charWidth + 2));
    const std::string bytes = text_.Text(from, inSight);
    const std::vector<int> edges = cells_.Edges(bytes, left - scrolled, viewport()->width());
    const std::size_t shown = edges.size() - 1;
    // Both ends are limited to the bytes laid out, so callers may pass ranges on other lines or
    // out of sight, and those paint nothing.
    auto band = [&](std::size_t a, std::size_t b, const QColor& colour) {
      a = std::clamp(a, from, from + shown);
      b = std::clamp(b, from, from + shown);
      if (a < b)
        p.fillRect(edges[a - from], top, edges[b - from] - edges[a - from], lineHeight, colour);
    };
    if (!heat_.empty()) {
      // Spans are disjoint and increasing, so their ends increase too.
      for (auto h = std::partition_point(
               heat_.begin(), heat_.end(),
               [from](const HeatSpan& s) { return s.offset + s.length <= from; });
           h != heat_.end() && h->offset < from + shown; ++h)
        band(h->offset, h->offset + h->length, HeatTint(h->level));
    }
    for (auto m = std::lower_bound(marks_.begin(), marks_.end(), from);
         m != marks_.end() && *m < from + shown; ++m)
      band(*m, *m + 1, kMarkColour);
    for (const std::size_t at : brackets_.Unmatched(text_, from, from + shown))
      band(at, at + 1, kUnmatchedColour);
    if (bracket_) {
      band(bracket_->bracket, bracket_->bracket + 1,
           bracket_->partner ? kPartnerColour : kUnmatchedColour);
      // The partner is often on another line; it is offered for each line and appears only where
      // it belongs.
      if (bracket_->partner) band(*bracket_->partner, *bracket_->partner + 1, kPartnerColour);
    }
    // A selection starting at the line's end still counts, because it may cover the break.
    const bool selected = selStart < selEnd && selStart <= end && selEnd > start;
    if (selected) {
      band(selStart, selEnd, highlight);
      // A selection that goes on past the line break shows a little of it.
      if (selEnd > end && end <= from + shown)
        p.fillRect(edges[end - from], top, charWidth / 2, lineHeight, highlight);
    }
    // Selected bytes give up their instruction colour for the palette's, to stay readable on the
    // highlight.
    cells_.Draw(
        p, bytes, edges, top,
        [&](std::size_t i) {
          const std::size_t at = from + i;
          return at >= selStart && at < selEnd ? selectedInk : InkOf(bytes[i]);
        },
        base);
    // A read-only view, or one without focus, shows no caret.
    if (hasFocus() && !readOnly_ && caret_ >= from && caret_ <= from + shown &&
        text_.LineOf(caret_) == line) {
      p.fillRect(edges[caret_ - from], top, 1, lineHeight, palette().color(QPalette::Text));
    }
  }
}

void EditView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  Refresh();
}

void EditView::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // No pixel positions are kept between paints, so new cell widths need only new scroll ranges
    // and a repaint.
    cells_.SetFont(font());
    Refresh();
  }
}

bool EditView::event(QEvent* event) {
  // The editing keys are the editor's own wherever the window has shortcuts too.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    for (const auto k : {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste,
                         QKeySequence::SelectAll, QKeySequence::Undo}) {
      if (key->matches(k)) {
        // Once accepted, the key comes back as an ordinary press and reaches keyPressEvent instead
        // of a shortcut.
        event->accept();
        return true;
      }
    }
  }
  return QAbstractScrollArea::event(event);
}

// Takes the position as it is, so callers settle it first. It leaves goalColumn_ alone: vertical
// moves rely on that, and sideways ones set it afterwards.
void EditView::Move(std::size_t to, bool extend) {
  caret_ = to;
  if (!extend) anchor_ = to;
  typingOn_ = false;
  FindBracket();
  EnsureCaretVisible();
  viewport()->update();
}

void EditView::keyPressEvent(QKeyEvent* event) {
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  const std::size_t line = text_.LineOf(caret_);
  auto column = [&] { goalColumn_ = caret_ - text_.LineStart(text_.LineOf(caret_)); };
  // Limits the target to existing lines and the column to the line's length. From column 30, a
  // line of 10 bytes puts the caret at 10, and the next long line brings it back to 30.
  auto toLine = [&](std::int64_t target) {
    const auto l = static_cast<std::size_t>(
        std::clamp<std::int64_t>(target, 0, static_cast<std::int64_t>(text_.LineCount()) - 1));
    return std::min(text_.LineStart(l) + goalColumn_, LineEnd(l));
  };
  if (event->matches(QKeySequence::Copy)) return Copy();
  if (event->matches(QKeySequence::Cut)) return Cut();
  if (event->matches(QKeySequence::Paste)) return Paste();
  if (event->matches(QKeySequence::SelectAll)) return SelectAll();
  if (event->matches(QKeySequence::Undo)) return Undo();
  switch (event->key()) {
    case Qt::Key_Left:
      // Without Shift an arrow first collapses the selection to the end it points to and goes no
      // further.
      if (!shift && SelectionStart() < SelectionEnd())
        Move(SelectionStart(), false);
      else
        Move(caret_ > 0 ? Settle(caret_ - 1, false) : 0, shift);
      return column();
    case Qt::Key_Right:
      if (!shift && SelectionStart() < SelectionEnd())
        Move(SelectionEnd(), false);
      else
        Move(Settle(caret_ + 1, true), shift);
      return column();
    case Qt::Key_Up:
      return Move(toLine(static_cast<std::int64_t>(line) - 1), shift);
    case Qt::Key_Down:
      return Move(toLine(static_cast<std::int64_t>(line) + 1), shift);
    case Qt::Key_PageUp:
      // View and caret move by the same number of lines, so the caret keeps its row on screen
      // unless an end of the text is reached.
      verticalScrollBar()->setValue(verticalScrollBar()->value() - VisibleRows());
      return Move(toLine(static_cast<std::int64_t>(line) - VisibleRows()), shift);
    case Qt::Key_PageDown:
      verticalScrollBar()->setValue(verticalScrollBar()->value() + VisibleRows());
      return Move(toLine(static_cast<std::int64_t>(line) + VisibleRows()), shift);
    case Qt::Key_Home:
      Move(ctrl ? 0 : text_.LineStart(line), shift);
      return column();
    case Qt::Key_End:
      Move(ctrl ? text_.Size() : LineEnd(line), shift);
      return column();
    case Qt::Key_Backspace:
      if (readOnly_) return;
      if (SelectionStart() < SelectionEnd())
        Replace(SelectionStart(), SelectionEnd(), {}, false);
      else if (caret_ > 0)
        Replace(Settle(caret_ - 1, false), caret_, {}, false);
      return;
    case Qt::Key_Delete:
      if (readOnly_) return;
      if (SelectionStart() < SelectionEnd())
        Replace(SelectionStart(), SelectionEnd(), {}, false);
      else if (caret_ < text_.Size())
        Replace(caret_, Settle(caret_ + 1, true), {}, false);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Passed as no typing, so each new line is an undo step of its own and ends the run before
      // it.
      if (!readOnly_) Replace(SelectionStart(), SelectionEnd(), "\r\n", false);
      return;
    default:
      break;
  }
  const QString text = event->text();
  // Alt with a key is a command (a menu's mnemonic), never text; control characters are keys.
  if (text.isEmpty() ||
      (event->modifiers() & (Qt::AltModifier | Qt::MetaModifier | Qt::ControlModifier)) ||
      text[0].unicode() < 0x20 || text[0].unicode() == 0x7F) {
    // Left unhandled, so the key can travel on to the parent widget.
    event->ignore();
    return;
  }
  if (readOnly_) return;
  InsertText(text);
}

void EditView::inputMethodEvent(QInputMethodEvent* event) {
  // A composed character (a dead key and a letter) arrives as the commit string.
  if (!event->commitString().isEmpty()) InsertText(event->commitString());
  event->accept();
}

// An input method is offered only where text can be entered. The caret's rectangle, counted from
// the first row in view, tells the platform where to place its own window.
QVariant EditView::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImEnabled:
      return !readOnly_;
    case Qt::ImCursorRectangle: {
      const int row = static_cast<int>(text_.LineOf(caret_)) - verticalScrollBar()->value();
      return QRect(XOf(caret_), row * cells_.LineHeight(), 1, cells_.LineHeight());
    }
    default:
      return QAbstractScrollArea::inputMethodQuery(query);
  }
}

void EditView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const std::size_t pos = PositionAt(at);
  // A press strictly inside the selection may begin a drag, so the selection is left alone and
  // only the point is kept; moving or releasing decides.
  if (!(event->modifiers() & Qt::ShiftModifier) && SelectionStart() < SelectionEnd() &&
      pos > SelectionStart() && pos < SelectionEnd()) {
    dragFrom_ = at;
    return;
  }
  dragFrom_.reset();
  Move(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
  goalColumn_ = caret_ - text_.LineStart(text_.LineOf(caret_));
}

void EditView::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  if (dragFrom_) {
    // Small movements of the hand stay a click until the platform's drag distance is reached.
    if ((event->position().toPoint() - *dragFrom_).manhattanLength() <
        QApplication::startDragDistance())
      return;
    // Forgotten before the drag starts, so the release does not treat it as a click and move the
    // caret.
    dragFrom_.reset();
    // Dragged out as a copy: the text here stays as it is.
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    mime->setText(DecodeAnsi(SelectedBytes()));
    // The drag takes ownership of the data, so it is not deleted here.
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction);
    return;
  }
  // A caret placed outside the view makes Move scroll after it, which is how selecting goes on
  // past the edges.
  Move(PositionAt(event->position().toPoint()), true);
}

void EditView::mouseReleaseEvent(QMouseEvent* event) {
  // A click inside the selection that did not drag puts the caret there.
  if (event->button() == Qt::LeftButton && dragFrom_) Move(PositionAt(*dragFrom_), false);
  // Cleared on the release of any button, so an old point cannot start a drag later.
  dragFrom_.reset();
}

// Without this acceptance Qt sends neither the moves nor the drop.
void EditView::dragEnterEvent(QDragEnterEvent* event) {
  if (!readOnly_ && event->mimeData()->hasText()) event->acceptProposedAction();
}

void EditView::dragMoveEvent(QDragMoveEvent* event) {
  if (readOnly_ || !event->mimeData()->hasText()) return event->ignore();
  event->acceptProposedAction();
}

void EditView::dropEvent(QDropEvent* event) {
  if (readOnly_ || !event->mimeData()->hasText()) return;
  const std::size_t at = PositionAt(event->position().toPoint());
  // Collapses the selection at the drop point, so dropped text is inserted there and does not
  // replace what was selected.
  SetSelection(at, at);
  InsertText(event->mimeData()->text());
  // Reports a copy even when a move was proposed, so the source keeps its text.
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void EditView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool selection = SelectionStart() < SelectionEnd();
  // The entries are enabled under the same conditions that the methods check themselves.
  menu.addAction(tr("&Undo"), this, [this] { Undo(); })->setEnabled(!readOnly_ && text_.CanUndo());
  menu.addSeparator();
  menu.addAction(tr("Cu&t"), this, [this] { Cut(); })->setEnabled(!readOnly_ && selection);
  menu.addAction(tr("&Copy"), this, [this] { Copy(); })->setEnabled(selection);
  menu.addAction(tr("&Paste"), this, [this] { Paste(); })->setEnabled(!readOnly_);
  menu.addSeparator();
  menu.addAction(tr("Select &All"), this, [this] { SelectAll(); });
  menu.exec(event->globalPos());
}

// The caret is painted only with focus, so gaining or losing it needs a repaint.
void EditView::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  viewport()->update();
}

void EditView::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

}  // namespace tw
