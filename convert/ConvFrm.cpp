/*
 * Shows converted program text in a modal dialog, where it can be copied whole or saved as 8-bit
 * bytes. SetCode puts text up to a size limit into an editor and larger text into a read-only byte
 * view; viewOnly_ records the choice, and counting, copying and saving follow it to the widget
 * that holds the text. Edits reach the status bar through the editor's change signal.
 * ShowConvertedCode drives it all: it reports a refusal, or fills the form, sets the save filter
 * and waits until the dialog is closed.
 */
#include "convert/ConvFrm.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollBar>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

#include "machine/ProgramIO.h"
#include "source/AnsiCodec.h"
#include "textview/ByteTextView.h"

namespace tw {

namespace {

// The text area's own text: toPlainText() would turn no-break spaces into blanks.
QString RawText(const QPlainTextEdit& edit) {
  return edit.document()->toRawText();
}

// Raw document text separates paragraphs with U+2029 and soft line breaks with U+2028, not with
// LF. Counting, copying and saving share this test so that they agree on what becomes CR LF.
bool IsLineBreak(QChar c) {
  return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar('\n');
}

// "*.c" in "C files (*.c)|*.c" gives "c"; a filter without a plain "*.ext" keeps the design's
// ".b".
QString DefaultExtensionOf(const QString& filter) {
  const QStringList parts = filter.split(QChar('|'));
  if (parts.size() >= 2) {
    // Only the first pattern counts: "*.c;*.h" gives "*.c" and then "c". A pattern such as "*.*"
    // is rejected by the wildcard checks and falls through to "b".
    const QString pattern = parts[1].section(QChar(';'), 0, 0).trimmed();
    const QString ext = pattern.mid(2);
    if (pattern.startsWith(QStringLiteral("*.")) && !ext.isEmpty() && !ext.contains(QChar('*')) &&
        !ext.contains(QChar('?')))
      return ext;
  }
  return QStringLiteral("b");
}

// The first character that an 8-bit file cannot hold.
std::optional<QChar> FirstUnsavable(const QString& text) {
  // Line breaks are skipped because they are saved as CR LF and need no byte of their own. The
  // test must match the one in CodeBytes, whose failure this explains.
  for (const QChar c : text)
    if (!IsLineBreak(c) && !EncodeAnsiChar(c)) return c;
  return std::nullopt;
}

}  // namespace

// Builds the form in code; the child widgets are owned by their Qt parents. The editor and the
// byte view share one place in the layout, and the view stays hidden until SetCode needs it.
TfrmConv::TfrmConv(DialogService& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("frmConv"));
  setWindowTitle(QStringLiteral("Converted code"));
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
  // The client area of the 437 x 341 window (its frame and caption take the rest).
  resize(429, 314);

  mmCode = new QPlainTextEdit(this);
  mmCode->setObjectName(QStringLiteral("mmCode"));
  QFont code(QStringLiteral("Courier New"), 8);
  code.setStyleHint(QFont::TypeWriter);
  mmCode->setFont(code);
  mmCode->setLineWrapMode(QPlainTextEdit::NoWrap);
  mmCode->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmCode->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  vwCode = new ByteTextView(ByteTextView::Wrap::None, this);
  vwCode->setObjectName(QStringLiteral("vwCode"));
  vwCode->setFont(code);
  vwCode->hide();

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(41);
  auto makeButton = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, Panel1);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(75, 25);
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter could then press one
    // of them.
    b->setAutoDefault(false);
    return b;
  };
  btnCopyAll = makeButton("btnCopyAll", QStringLiteral("Copy all"));
  btnSaveToFile = makeButton("btnSaveToFile", QStringLiteral("Save to file"));
  btnClose = makeButton("btnClose", QStringLiteral("Close"));
  // Copy all at 8, Save to file at 88, Close 10 from the right edge, all 8 from the top.
  auto* buttons = new QHBoxLayout(Panel1);
  // The margins and the button height fill the panel exactly (8 + 25 + 8 = 41), and the spacing of
  // 5 puts the second button at 8 + 75 + 5 = 88.
  buttons->setContentsMargins(8, 8, 10, 8);
  buttons->setSpacing(5);
  buttons->addWidget(btnCopyAll);
  buttons->addWidget(btnSaveToFile);
  buttons->addStretch(1);
  buttons->addWidget(btnClose);

  StatusBar = new QStatusBar(this);
  StatusBar->setObjectName(QStringLiteral("StatusBar"));
  for (auto*& panel : statusPanels_) {
    panel = new QLabel(StatusBar);
    panel->setFixedWidth(150);
    StatusBar->addWidget(panel);
  }
  lblReadOnly = new QLabel(QStringLiteral("Too large to edit: read-only"), StatusBar);
  lblReadOnly->hide();
  StatusBar->addWidget(lblReadOnly);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Both text widgets get the stretch; a hidden one takes no room, so the visible one fills the
  // space above the panel.
  layout->addWidget(mmCode, 1);
  layout->addWidget(vwCode, 1);
  layout->addWidget(Panel1);
  layout->addWidget(StatusBar);

  dlgSave.filter = QStringLiteral("BF files (*.b)|*.b");
  dlgSave.defaultExtension = QStringLiteral("b");

  connect(mmCode, &QPlainTextEdit::textChanged, this, [this] { mmCodeChange(); });
  connect(btnCopyAll, &QPushButton::clicked, this, [this] { btnCopyAllClick(); });
  connect(btnSaveToFile, &QPushButton::clicked, this, [this] { btnSaveToFileClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  // Nothing has changed yet, so no signal has come: this first call fills the panels with "0
  // bytes" and "0 lines".
  mmCodeChange();
}

void TfrmConv::SetCode(std::string_view text) {
  std::string bytes = NormalizeLineBreaks(text);
  // Measured after the line breaks are normalized, since that can change the length. The flag is
  // set before either widget is touched because the editor's change signal runs mmCodeChange at
  // once, and that reads it.
  viewOnly_ = bytes.size() > kEditableBytes;
  if (viewOnly_) {
    vwCode->SetBytes(std::move(bytes));
    // Empties the editor so that it does not keep an earlier text alive behind the view.
    mmCode->clear();
  } else {
    vwCode->ClearBytes();
    mmCode->setPlainText(BytesToEditor(text));
  }
  mmCode->setVisible(!viewOnly_);
  vwCode->setVisible(viewOnly_);
  lblReadOnly->setVisible(viewOnly_);
  // The view has no change signal connected here, so its counts are refreshed by hand; for the
  // editor, setPlainText has already done it.
  if (viewOnly_) mmCodeChange();
}

void TfrmConv::SetSaveFilter(const QString& filter) {
  dlgSave.filter = filter;
  // Derived anew each time, so the extension never stays behind from an earlier filter.
  dlgSave.defaultExtension = DefaultExtensionOf(filter);
}

// Gives the text as it will stand in the file, or nothing at all if a single character has no
// byte. The view already holds bytes and needs no encoding.
std::optional<std::string> TfrmConv::CodeBytes() const {
  if (viewOnly_) return vwCode->Bytes();
  const QString text = RawText(*mmCode);
  std::string out;
  out.reserve(static_cast<std::size_t>(text.size()) + 64);
  for (const QChar c : text) {
    if (IsLineBreak(c)) {
      out += "\r\n";
    } else if (const auto b = EncodeAnsiChar(c)) {
      out += *b;
    } else {
      return std::nullopt;
    }
  }
  return out;
}

QString TfrmConv::StatusPanelText(int panel) const {
  return statusPanels_[panel]->text();
}

void TfrmConv::mmCodeChange() {
  // Counted as the text is saved: a line break is CR LF, two bytes; the empty line after a
  // final line break is no line.
  qsizetype bytes = 0;
  qsizetype breaks = 0;
  bool lastLineEmpty = true;
  if (viewOnly_) {
    const std::string& text = vwCode->Bytes();
    bytes = static_cast<qsizetype>(text.size());
    breaks = static_cast<qsizetype>(vwCode->RowCount()) - 1;  // one row per line
    lastLineEmpty = text.empty() || text.back() == '\n';
  } else {
    const QString text = RawText(*mmCode);
    for (const QChar c : text)
      if (IsLineBreak(c)) ++breaks;
    // The raw text counts each break as one character, so adding the breaks once more makes them
    // two bytes each.
    bytes = text.size() + breaks;
    lastLineEmpty = text.isEmpty() || IsLineBreak(text.back());
  }
  // "ab", break, "cd", break: 6 characters and 2 breaks give 8 bytes, and 2 + 1 - 1 = 2 lines. An
  // empty text gives 0 + 1 - 1 = 0 lines.
  const qsizetype lines = breaks + 1 - (lastLineEmpty ? 1 : 0);
  statusPanels_[0]->setText(QString::number(bytes) + QStringLiteral(" bytes"));
  statusPanels_[1]->setText(QString::number(lines) + QStringLiteral(" lines"));
}

void TfrmConv::btnCopyAllClick() {
  // The clipboard gets CR LF line breaks, as the text is saved and as the output pane copies.
  if (viewOnly_) {
    QGuiApplication::clipboard()->setText(DecodeAnsi(vwCode->Bytes()));
    // Drops the selection and scrolls back to the start, as the editor branch does with its caret.
    vwCode->SetSelection(0, 0);
    vwCode->verticalScrollBar()->setValue(0);
    vwCode->horizontalScrollBar()->setValue(0);
    return;
  }
  mmCode->selectAll();
  const QString raw = RawText(*mmCode);
  QString text;
  // Room for one added character per 16; more breaks than that only make the string grow.
  text.reserve(raw.size() + raw.size() / 16);
  for (const QChar c : raw) {
    if (IsLineBreak(c))
      text += QStringLiteral("\r\n");
    else
      text += c;
  }
  QGuiApplication::clipboard()->setText(text);
  // Moving the caret to the start without keeping the anchor also clears the selection made above.
  QTextCursor caret = mmCode->textCursor();
  caret.movePosition(QTextCursor::Start);
  mmCode->setTextCursor(caret);
  mmCode->ensureCursorVisible();
}

void TfrmConv::btnSaveToFileClick() {
  dlgSave.startFolder = QDir::currentPath();
  const auto name = dialogs_.GetSaveFileName(this, dlgSave);
  if (!name) return;
  // Encoded before any file is opened, so a character that cannot be saved leaves an existing file
  // untouched.
  const auto bytes = CodeBytes();
  if (!bytes) {
    // CodeBytes fails only in editor mode, so the editor is the right place to look for the
    // character.
    const QChar bad = FirstUnsavable(RawText(*mmCode)).value_or(QChar('?'));
    dialogs_.ShowError(this, QStringLiteral("Cannot save the text: the character \"%1\" (U+%2) "
                                            "has no byte in the 8-bit character set. Nothing "
                                            "was written")
                                 .arg(bad)
                                 .arg(bad.unicode(), 4, 16, QChar('0')));
    return;
  }
  // Written whole or not at all; an existing file is replaced without a question.
  QSaveFile file(*name);
  // The order matters: commit, which replaces the target, runs only after every byte was written.
  // Otherwise QSaveFile discards its temporary file and the old one stays.
  const bool ok = file.open(QIODevice::WriteOnly) &&
                  file.write(bytes->data(), static_cast<qint64>(bytes->size())) ==
                      static_cast<qint64>(bytes->size()) &&
                  file.commit();
  if (!ok) {
    dialogs_.ShowError(this, QStringLiteral("Cannot create file \"%1\". %2")
                                 .arg(QDir::toNativeSeparators(*name), file.errorString()));
  }
}

void TfrmConv::btnCloseClick() {
  close();
}

// Takes the result by value so that its text can be released while the dialog is open.
void ShowConvertedCode(QWidget* parent, DialogService& dialogs,
                       std::variant<Translation, std::string> result) {
  if (const auto* refusal = std::get_if<std::string>(&result)) {
    dialogs.ShowError(parent, QString::fromStdString(*refusal));
    return;
  }
  auto& translation = std::get<Translation>(result);
  TfrmConv frmConv(dialogs, parent);
  frmConv.SetCode(translation.text);
  // Swapping with a temporary frees the memory, which clear() need not do. The form has its own
  // copy by now, and exec below may block for a long time.
  std::string().swap(translation.text);
  // The length is passed along, so the filter need not end in a zero byte.
  frmConv.SetSaveFilter(QString::fromLatin1(translation.filter.data(),
                                            static_cast<qsizetype>(translation.filter.size())));
  frmConv.exec();
}

}  // namespace tw
