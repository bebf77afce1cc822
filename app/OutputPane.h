#pragma once

#include <QElapsedTimer>
#include <QTimer>
#include <string>

#include "textview/ByteTextView.h"

namespace tw {

// The output pane. It keeps the program's true text (8-bit, CR LF line breaks) whole for Copy
// all and Save to file, and shows it through a view that lays out only the rows on screen, with
// long lines broken at the pane's width; the display catches up a few times a second, so what
// a program prints costs the window no more than the bytes themselves.
class OutputPane final : public ByteTextView {
  Q_OBJECT

 public:
  // Beyond this the pane takes no more text; run control then stops the program.
  static constexpr std::size_t kMaxTextBytes = 64u << 20;
  // The display keeps the last rows only, like a terminal's scrollback.
  static constexpr std::size_t kMaxDisplayRows = 1000000;
  static constexpr int kDisplayIntervalMs = 50;

  explicit OutputPane(QWidget* parent = nullptr);

  // Appends text whose line breaks are CR LF already; false when the pane is full.
  bool Append(const std::string& text);
  void Clear();
  const std::string& Text() const { return Bytes(); }
  // The user never types into the pane.
  bool isReadOnly() const { return true; }

  // Shows whatever has not been shown yet.
  void ShowPending();

 private:
  QTimer displayTimer_;
  QElapsedTimer sinceDisplay_;
};

}  // namespace tw
