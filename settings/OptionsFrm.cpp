/*
 * Builds the Preferences dialog in code and moves values between its controls and a shared
 * MachineSettings. The constructor lays out the controls, connects their signals and then calls
 * FormCreate, which copies the settings into the controls. From then on edits stay in the controls
 * until Save, which checks the instruction characters, copies everything back, updates the warning
 * and has the settings file written through a callback. The dialog closes with acceptance only
 * when that callback reports no error. PreferencesRefused is the separate guard a caller asks
 * before opening the dialog.
 */
#include "settings/OptionsFrm.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QValidator>
#include <algorithm>
#include <array>

#include "dialogs/DialogService.h"
#include "source/AnsiCodec.h"

namespace tw {

namespace {

constexpr int kMinMemSize = 2;
// Both the slider's range and the clamp in FormCreate use these two limits, so the slider can show
// and return only sizes from 2 to 65536.
constexpr int kMaxMemSize = 65536;
// Settings.cpp has its own constant of the same value for a missing key. Change both together, or
// the Default button and an empty settings file would give different sizes.
constexpr int kDefaultMemSize = 32767;

// Only characters that the settings file can hold as one byte may be typed or pasted.
class AnsiCharValidator final : public QValidator {
 public:
  using QValidator::QValidator;
  State validate(QString& input, int&) const override {
    // An empty text has no unmappable character and so passes, which lets the user clear an edit
    // before typing a new character. The check for empty edits therefore has to wait until
    // btnSaveClick.
    return FirstNonAnsiChar(input) < 0 ? Acceptable : Invalid;
  }
};

QString MemSizeCaption(int size) {
  return QStringLiteral("Memory size: ") + QString::number(size) + QStringLiteral(" bytes");
}

// The parent owns the button and deletes it. The geometry is relative to that parent, so btnInfo's
// x of 166 counts from the left edge of GroupBox1.
QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption,
                        const QRect& geometry) {
  auto* button = new QPushButton(caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  // No button answers Enter unless it has the focus (see keyPressEvent).
  button->setAutoDefault(false);
  return button;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const QString& caption, int top) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QString::fromLatin1(name));
  box->setGeometry(6, top, 178, 17);
  return box;
}

}  // namespace

// The settings and the dialog service are held by reference and must outlive the dialog. The
// controls have to exist before FormCreate runs, because it fills them without checking for null.
TfrmOptions::TfrmOptions(MachineSettings& settings, DialogService& dialogs,
                         WarningFunction setWarningVisible, SaveFunction saveSettings,
                         QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      dialogs_(dialogs),
      setWarningVisible_(std::move(setWarningVisible)),
      saveSettings_(std::move(saveSettings)) {
  setObjectName(QStringLiteral("frmOptions"));
  setWindowTitle(QStringLiteral("Preferences"));
  // CustomizeWindowHint switches off the default window hints, so the title bar gets only what is
  // listed here: a title and a close button.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
  // Where the system lacks the design face, a sans face of similar width keeps the captions
  // inside their controls; fontconfig's own choice for it is much wider.
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  setFont(font);
  setFixedSize(321, 228);

  GroupBox1 = new QGroupBox(QStringLiteral("Fatal error on:"), this);
  GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
  GroupBox1->setGeometry(8, 8, 185, 121);
  cbVh = MakeCheckBox(GroupBox1, "cbVh", QStringLiteral("Value higher than 255"), 24);
  cbVl = MakeCheckBox(GroupBox1, "cbVl", QStringLiteral("Value less than 0"), 48);
  cbPh = MakeCheckBox(GroupBox1, "cbPh", QStringLiteral("Pointer higher than memory size"), 72);
  cbPl = MakeCheckBox(GroupBox1, "cbPl", QStringLiteral("Pointer less than 0"), 96);
  btnInfo = MakeButton(GroupBox1, "btnInfo", QStringLiteral("?"), QRect(166, 0, 17, 17));

  gbChangeIst = new QGroupBox(QStringLiteral("Change instructions"), this);
  gbChangeIst->setObjectName(QStringLiteral("gbChangeIst"));
  gbChangeIst->setGeometry(200, 8, 113, 121);
  // Each label stands beside the edit of its own instruction; note that the left column
  // names "<" before ">", while the edits keep the alphabet order of their positions.
  struct Row {
    // The position is the instruction's number from 1 and ends up in the edit's object name;
    // column and row only place the pair on screen. Reordering the display must leave the
    // positions alone, or a character would be saved for another instruction.
    const char* caption;
    int position;
    int column;
    int row;
  };
  constexpr std::array<Row, kInstructionCount> kRows{{
      {"+ =>", 1, 0, 0},
      {"- =>", 2, 0, 1},
      {"< =>", 4, 0, 2},
      {"> =>", 3, 0, 3},
      {". =>", 5, 1, 0},
      {", =>", 6, 1, 1},
      {"[ =>", 7, 1, 2},
      {"] =>", 8, 1, 3},
  }};
  // One validator serves all the edits. setValidator takes no ownership, so the dialog is made its
  // parent.
  auto* validator = new AnsiCharValidator(this);
  for (const Row& r : kRows) {
    // Columns are 52 pixels apart and rows 24. For "[ =>" in column 1, row 2, left is 8 + 52 = 60
    // and top is 22 + 48 = 70; its edit then starts at 60 + 24 = 84.
    const int left = 8 + r.column * 52;
    const int top = 22 + r.row * 24;
    auto* label = new QLabel(QString::fromLatin1(r.caption), gbChangeIst);
    label->setObjectName(QStringLiteral("lblInstr%1").arg(r.position));
    label->setGeometry(left, top + 2, 24, 17);
    auto* edit = new QLineEdit(gbChangeIst);
    // InstructionEdit looks the edit up by exactly this name, since no member points to it. Both
    // format strings must change together.
    edit->setObjectName(QStringLiteral("edtInstr%1").arg(r.position));
    edit->setGeometry(left + 24, top, 22, 21);
    edit->setMaxLength(1);
    edit->setAlignment(Qt::AlignCenter);
    edit->setValidator(validator);
    label->setBuddy(edit);
  }

  lblMemSize = new QLabel(this);
  lblMemSize->setObjectName(QStringLiteral("lblMemSize"));
  lblMemSize->setGeometry(8, 136, 305, 16);

  tbMemSize = new QSlider(Qt::Horizontal, this);
  tbMemSize->setObjectName(QStringLiteral("tbMemSize"));
  tbMemSize->setGeometry(8, 154, 305, 32);
  tbMemSize->setRange(kMinMemSize, kMaxMemSize);
  tbMemSize->setPageStep(20);
  tbMemSize->setSingleStep(1);
  tbMemSize->setTickInterval(50);
  tbMemSize->setTickPosition(QSlider::TicksBelow);

  btnSave = MakeButton(this, "btnSave", QStringLiteral("Save"), QRect(8, 195, 75, 25));
  btnCancel = MakeButton(this, "btnCancel", QStringLiteral("Cancel"), QRect(88, 195, 75, 25));
  btnDefault = MakeButton(this, "btnDefault", QStringLiteral("Default"), QRect(238, 195, 75, 25));

  connect(tbMemSize, &QSlider::valueChanged, this, &TfrmOptions::tbMemSizeChange);
  connect(btnSave, &QPushButton::clicked, this, &TfrmOptions::btnSaveClick);
  connect(btnCancel, &QPushButton::clicked, this, &TfrmOptions::btnCancelClick);
  connect(btnDefault, &QPushButton::clicked, this, &TfrmOptions::btnDefaultClick);
  connect(btnInfo, &QPushButton::clicked, this, &TfrmOptions::btnInfoClick);

  // Runs last, after the signals are connected, so that moving the slider already updates the
  // label.
  FormCreate();
}

QLineEdit* TfrmOptions::InstructionEdit(int position) const {
  // Gives null for a position outside 1 to 8. The callers here use the result unchecked and rely
  // on looping from 1 to kInstructionCount.
  return gbChangeIst->findChild<QLineEdit*>(QStringLiteral("edtInstr%1").arg(position));
}

void TfrmOptions::SetInstructionEdits(const InstructionSet& instructions) {
  // Positions count from 1 and the array from 0. Each character is passed as a view of length one
  // because the array elements are not separate terminated strings.
  for (int n = 1; n <= kInstructionCount; ++n)
    InstructionEdit(n)->setText(
        DecodeAnsi(std::string_view(&instructions[static_cast<std::size_t>(n - 1)], 1)));
}

void TfrmOptions::FormCreate() {
  cbVh->setChecked(settings_.FatalValueHigh != 0);
  cbVl->setChecked(settings_.FatalValueLow != 0);
  cbPh->setChecked(settings_.FatalPtrHigh != 0);
  cbPl->setChecked(settings_.FatalPtrLow != 0);
  SetInstructionEdits(settings_.Instructions);
  // A stored size outside the range moves only the slider: 100000 shows as 65536 and 0 as 2, while
  // settings_.MemSize keeps its number until Save. With a stored 2 the slider does not move,
  // because setRange has already raised it from 0 to 2.
  tbMemSize->setValue(std::clamp(settings_.MemSize, kMinMemSize, kMaxMemSize));
  // The slider reports no change when it already stands there, so the label is set here too.
  tbMemSizeChange();
}

void TfrmOptions::tbMemSizeChange() {
  lblMemSize->setText(MemSizeCaption(tbMemSize->value()));
}

void TfrmOptions::btnSaveClick() {
  // The characters are collected in a local set first, so both early returns below leave the
  // settings and the warning untouched.
  InstructionSet chosen{};
  for (int n = 1; n <= kInstructionCount; ++n) {
    const QString text = InstructionEdit(n)->text();
    // The validator keeps characters out that have no byte; an empty edit has no character.
    const std::optional<char> c = text.isEmpty() ? std::nullopt : EncodeAnsiChar(text.front());
    if (!c) {
      dialogs_.ShowMessage(this, QStringLiteral("Instructions must not be empty!"));
      return;
    }
    chosen[static_cast<std::size_t>(n - 1)] = *c;
  }
  // Compares each pair once, by byte, so "a" and "A" count as different. Two equal characters
  // would leave one of them standing for two instructions.
  for (int i = 0; i < kInstructionCount; ++i)
    for (int j = i + 1; j < kInstructionCount; ++j)
      if (chosen[static_cast<std::size_t>(i)] == chosen[static_cast<std::size_t>(j)]) {
        dialogs_.ShowMessage(this, QStringLiteral("Instructions must by unique!"));
        return;
      }

  // Switches are stored as exactly 1 or 0. A switch loaded as 255 shows as checked and becomes 1
  // after a save.
  settings_.FatalValueHigh = cbVh->isChecked() ? 1 : 0;
  settings_.FatalValueLow = cbVl->isChecked() ? 1 : 0;
  settings_.FatalPtrHigh = cbPh->isChecked() ? 1 : 0;
  settings_.FatalPtrLow = cbPl->isChecked() ? 1 : 0;
  settings_.Instructions = chosen;
  // The warning follows the set now in effect, so saving the standard set hides it again. It
  // changes before the file is written and stays changed if the write fails.
  setWarningVisible_(chosen != DefaultInstructions);
  settings_.MemSize = tbMemSize->value();

  // A failed write leaves the new settings in effect and the dialog open, so the user may
  // try again or cancel.
  if (const std::optional<QString> error = saveSettings_()) {
    dialogs_.ShowError(this, *error);
    return;
  }
  accept();
}

// Closes without copying any control back. It does not undo settings that an earlier Save put in
// effect before its write failed.
void TfrmOptions::btnCancelClick() {
  reject();
}

// Resets only the controls; the settings and the file change when the user then presses Save, and
// Cancel still drops the reset.
void TfrmOptions::btnDefaultClick() {
  cbVh->setChecked(false);
  cbVl->setChecked(false);
  cbPh->setChecked(false);
  cbPl->setChecked(false);
  SetInstructionEdits(DefaultInstructions);
  // The label needs no call here: either the slider moves and its signal updates the label, or it
  // already stands at 32767 and the label is right.
  tbMemSize->setValue(kDefaultMemSize);
}

void TfrmOptions::btnInfoClick() {
  dialogs_.ShowMessage(this,
                       QStringLiteral("Default, pointers and values are wrapped without errors."));
}

void TfrmOptions::keyPressEvent(QKeyEvent* event) {
  // The dialog has neither a default nor a cancel button: Esc does nothing, and Enter only
  // presses the button that has the focus.
  switch (event->key()) {
    case Qt::Key_Escape:
      // QDialog's own handler would reject the dialog on Esc, so the key must not reach it.
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // focusWidget() can name a child that would get the focus while the window is inactive,
      // hence the extra hasFocus() test. In an edit the cast gives null and Enter does nothing.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget()); button && button->hasFocus())
        button->click();
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

bool PreferencesRefused(bool executing, DialogService& dialogs, QWidget* parent) {
  if (!executing) return false;
  dialogs.ShowMessage(parent, QStringLiteral("Cannot do it while BF is executing."));
  return true;
}

}  // namespace tw
