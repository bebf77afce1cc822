#include "app/InputPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "dialogs/DialogService.h"
#include "source/AnsiCodec.h"

namespace tw {

namespace {

bool IsEnter(const QKeyEvent& key) {
  return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter;
}

}  // namespace

// Ctrl+Alt is left alone: on some systems it is AltGr, which types brackets on many keyboards.
bool IsAltKey(const QKeyEvent& key) {
  return (key.modifiers() & Qt::AltModifier) && !(key.modifiers() & Qt::ControlModifier) &&
         !key.text().isEmpty() && key.text()[0].isPrint();
}

InputPanel::InputPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnInputControls"));
  setFixedHeight(29);
  auto* controls = new QHBoxLayout(this);
  controls->setContentsMargins(4, 2, 4, 2);
  lblEnter = new QLabel(QStringLiteral("Enter text:"), this);
  edtEnterText = new QLineEdit(this);
  edtEnterText->setObjectName(QStringLiteral("edtEnterText"));
  cbNullTerm = new QCheckBox(QStringLiteral("null terminated"), this);
  cbNullTerm->setObjectName(QStringLiteral("cbNullTerm"));
  lblEnterNum = new QLabel(QStringLiteral("or value:"), this);
  edtEnterNum = new QLineEdit(this);
  edtEnterNum->setObjectName(QStringLiteral("edtEnterNum"));
  edtEnterNum->setMaxLength(3);
  edtEnterNum->setFixedWidth(40);
  btnEnterChar = new QPushButton(QStringLiteral("Enter"), this);
  btnEnterChar->setObjectName(QStringLiteral("btnEnterChar"));
  btnEnterChar->setDefault(true);
  controls->addWidget(lblEnter);
  controls->addWidget(edtEnterText, 1);
  controls->addWidget(cbNullTerm);
  controls->addWidget(lblEnterNum);
  controls->addWidget(edtEnterNum);
  controls->addWidget(btnEnterChar);
  connect(btnEnterChar, &QPushButton::clicked, this, &InputPanel::btnEnterCharClick);
  edtEnterText->installEventFilter(this);
  edtEnterNum->installEventFilter(this);
}

bool InputPanel::ShowPanel(bool show) {
  if (show) {
    this->show();
    edtEnterText->setFocus();
    return false;
  }
  const bool hadFocus = isAncestorOf(QApplication::focusWidget());
  hide();
  edtEnterText->clear();
  edtEnterNum->clear();
  return hadFocus;
}

void InputPanel::btnEnterCharClick() {
  if (isHidden()) return;
  const auto text = EncodeAnsi(edtEnterText->text());
  if (!text) {
    if (dialogs_)
      dialogs_->ShowMessage(window(), QStringLiteral("The text holds characters that an 8-bit "
                                                     "program cannot read; please enter other "
                                                     "characters."));
    return;
  }
  emit Submitted(InputEntry{*text, edtEnterNum->text().toStdString(), cbNullTerm->isChecked()});
}

void InputPanel::SubmitOnEnterIn(QWidget* widget) {
  widget->installEventFilter(this);
}

// The panel's Enter button is the window's default button: while the panel is shown, Enter
// submits wherever the focus is (a focused button other than Enter itself does not take it).
bool InputPanel::SubmitsInput(const QKeyEvent& event) {
  if (!IsEnter(event) || isHidden()) return false;
  btnEnterCharClick();
  return true;
}

void InputPanel::keyPressEvent(QKeyEvent* event) {
  if (!SubmitsInput(*event)) QWidget::keyPressEvent(event);
}

bool InputPanel::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto& key = static_cast<const QKeyEvent&>(*event);
  if (watched == edtEnterText || watched == edtEnterNum) {
    if (IsAltKey(key)) return true;
    // Typing into one field empties the other, so at most one holds a value. Enter goes on to
    // the panel, which submits.
    if (!IsEnter(key) && !key.text().isEmpty())
      (watched == edtEnterText ? edtEnterNum : edtEnterText)->clear();
    return false;
  }
  return SubmitsInput(key);
}

}  // namespace tw
