#pragma once

#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <string>

namespace tw {

// The output pane. Its true text (8-bit, CR LF line breaks) is kept here in full for Copy all
// and Save to file; the widget shows it appended in pieces a few times a second, with long
// lines broken for display only, so that any output stays cheap to lay out.
class OutputPane final : public QPlainTextEdit {
  Q_OBJECT

 public:
  // Beyond this the pane takes no more text; run control then stops the program.
  static constexpr std::size_t kMaxTextBytes = 64u << 20;
  static constexpr int kDisplayLineLength = 1000;
  static constexpr int kDisplayIntervalMs = 200;
  static constexpr int kMaxDisplayLines = 200000;

  explicit OutputPane(QWidget* parent = nullptr);

  // Appends text whose line breaks are CR LF already; false when the pane is full.
  bool Append(const std::string& text);
  void Clear();
  const std::string& Text() const { return text_; }

  // Shows whatever has not been shown yet.
  void ShowPending();

  // The displayed form of an 8-bit piece: CR LF becomes a line break, other control
  // characters become their visible pictures so that none cuts or hides the output.
  static QString DisplayText(const std::string& piece, int& column);

 private:
  std::string text_;
  std::string pending_;
  int column_ = 0;  // length of the displayed last line
  QTimer displayTimer_;
  QElapsedTimer sinceDisplay_;
};

}  // namespace tw
