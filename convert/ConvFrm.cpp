#include "convert/ConvFrm.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QVBoxLayout>

#include "source/AnsiCodec.h"

namespace tw {

namespace {

// The text area's own text: toPlainText() would turn no-break spaces into blanks.
QString RawText(const QPlainTextEdit& edit) {
  return edit.document()->toRawText();
}

bool IsLineBreak(QChar c) {
  return c == QChar::ParagraphSeparator || c == QChar::LineSeparator || c == QChar('\n');
}

// "*.c" in "C files (*.c)|*.c" gives "c"; a filter without a plain "*.ext" keeps the design's
// ".b".
QString DefaultExtensionOf(const QString& filter) {
  const QStringList parts = filter.split(QChar('|'));
  if (parts.size() >= 2) {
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
  for (const QChar c : text)
    if (!IsLineBreak(c) && !EncodeAnsiChar(c)) return c;
  return std::nullopt;
}

}  // namespace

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

  Panel1 = new QWidget(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(41);
  auto makeButton = [this](const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, Panel1);
    b->setObjectName(QLatin1String(name));
    b->setFixedSize(75, 25);
    b->setAutoDefault(false);
    return b;
  };
  btnCopyAll = makeButton("btnCopyAll", QStringLiteral("Copy all"));
  btnSaveToFile = makeButton("btnSaveToFile", QStringLiteral("Save to file"));
  btnClose = makeButton("btnClose", QStringLiteral("Close"));
  // Copy all at 8, Save to file at 88, Close 10 from the right edge, all 8 from the top.
  auto* buttons = new QHBoxLayout(Panel1);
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

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(mmCode, 1);
  layout->addWidget(Panel1);
  layout->addWidget(StatusBar);

  dlgSave.filter = QStringLiteral("BF files (*.b)|*.b");
  dlgSave.defaultExtension = QStringLiteral("b");

  connect(mmCode, &QPlainTextEdit::textChanged, this, [this] { mmCodeChange(); });
  connect(btnCopyAll, &QPushButton::clicked, this, [this] { btnCopyAllClick(); });
  connect(btnSaveToFile, &QPushButton::clicked, this, [this] { btnSaveToFileClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  mmCodeChange();
}

void TfrmConv::SetCode(std::string_view text) {
  mmCode->setPlainText(BytesToEditor(text));
}

void TfrmConv::SetSaveFilter(const QString& filter) {
  dlgSave.filter = filter;
  dlgSave.defaultExtension = DefaultExtensionOf(filter);
}

std::optional<std::string> TfrmConv::CodeBytes() const {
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
  const QString text = RawText(*mmCode);
  qsizetype breaks = 0;
  for (const QChar c : text)
    if (IsLineBreak(c)) ++breaks;
  const qsizetype bytes = text.size() + breaks;
  const bool lastLineEmpty = text.isEmpty() || IsLineBreak(text.back());
  const qsizetype lines = breaks + 1 - (lastLineEmpty ? 1 : 0);
  statusPanels_[0]->setText(QString::number(bytes) + QStringLiteral(" bytes"));
  statusPanels_[1]->setText(QString::number(lines) + QStringLiteral(" lines"));
}

void TfrmConv::btnCopyAllClick() {
  mmCode->selectAll();
  // Plain text with the desktop's line feeds, every other character as the window shows it.
  QString text = RawText(*mmCode);
  for (QChar& c : text)
    if (IsLineBreak(c)) c = QChar('\n');
  QGuiApplication::clipboard()->setText(text);
  QTextCursor caret = mmCode->textCursor();
  caret.movePosition(QTextCursor::Start);
  mmCode->setTextCursor(caret);
  mmCode->ensureCursorVisible();
}

void TfrmConv::btnSaveToFileClick() {
  dlgSave.startFolder = QDir::currentPath();
  const auto name = dialogs_.GetSaveFileName(this, dlgSave);
  if (!name) return;
  const auto bytes = CodeBytes();
  if (!bytes) {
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

void ShowConvertedCode(QWidget* parent, DialogService& dialogs, const Translation& translation) {
  TfrmConv frmConv(dialogs, parent);
  frmConv.SetCode(translation.text);
  frmConv.SetSaveFilter(QString::fromLatin1(translation.filter.data(),
                                            static_cast<qsizetype>(translation.filter.size())));
  frmConv.exec();
}

}  // namespace tw
