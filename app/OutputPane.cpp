#include "app/OutputPane.h"

#include <QScrollBar>
#include <QTextCursor>

#include "source/AnsiCodec.h"

namespace tw {

OutputPane::OutputPane(QWidget* parent) : QPlainTextEdit(parent) {
  setReadOnly(true);
  setUndoRedoEnabled(false);
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setMaximumBlockCount(kMaxDisplayLines);
  displayTimer_.setSingleShot(true);
  connect(&displayTimer_, &QTimer::timeout, this, &OutputPane::ShowPending);
  sinceDisplay_.start();
}

bool OutputPane::Append(const std::string& text) {
  if (text_.size() + text.size() > kMaxTextBytes) return false;
  text_ += text;
  pending_ += text;
  if (sinceDisplay_.elapsed() >= kDisplayIntervalMs)
    ShowPending();
  else if (!displayTimer_.isActive())
    displayTimer_.start(kDisplayIntervalMs - static_cast<int>(sinceDisplay_.elapsed()));
  return true;
}

void OutputPane::Clear() {
  text_.clear();
  pending_.clear();
  column_ = 0;
  displayTimer_.stop();
  clear();
}

QString OutputPane::DisplayText(const std::string& piece, int& column) {
  const QString decoded = DecodeAnsi(piece);
  QString out;
  out.reserve(decoded.size() + decoded.size() / kDisplayLineLength + 1);
  for (qsizetype i = 0; i < decoded.size(); ++i) {
    const QChar c = decoded[i];
    if (c == QChar('\r') && i + 1 < decoded.size() && decoded[i + 1] == QChar('\n')) continue;
    if (c == QChar('\n')) {
      out += QChar('\n');
      column = 0;
      continue;
    }
    if (column >= kDisplayLineLength) {
      out += QChar('\n');
      column = 0;
    }
    const char16_t u = c.unicode();
    if (u < 32 && u != '\t')
      out += QChar(static_cast<char16_t>(0x2400 + u));  // the control pictures block
    else if (u == 0x7F)
      out += QChar(0x2421);
    else
      out += c;
    ++column;
  }
  return out;
}

void OutputPane::ShowPending() {
  displayTimer_.stop();
  sinceDisplay_.restart();
  if (pending_.empty()) return;
  // The text comes with CR LF pairs only, so a piece never splits a pair.
  std::string piece;
  piece.swap(pending_);
  QScrollBar* bar = verticalScrollBar();
  const bool atEnd = bar->value() == bar->maximum();
  QTextCursor cursor(document());
  cursor.movePosition(QTextCursor::End);
  cursor.insertText(DisplayText(piece, column_));
  if (atEnd) bar->setValue(bar->maximum());
}

}  // namespace tw
