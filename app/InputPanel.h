#pragma once

#include <QWidget>
#include <string>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tw {

class DialogService;

// What the user entered in the input panel: a text (8-bit) or, when the text is empty, the
// number field as typed.
struct InputEntry {
  std::string text;
  std::string number;
  bool nullTerminated = false;
};

// The input panel `pnInputControls`: a text field, the "null terminated" box, a value field and
// the Enter button. Typing into one field empties the other, so at most one holds a value; Enter
// in the panel, or in any widget handed to SubmitOnEnterIn while the panel is shown, submits
// once. A text that an 8-bit program cannot read is refused with a message.
class InputPanel final : public QWidget {
  Q_OBJECT

 public:
  explicit InputPanel(QWidget* parent = nullptr);

  // Needed before the first submission: the refusal's box goes through it.
  void SetDialogs(DialogService& dialogs) { dialogs_ = &dialogs; }

  // Shows the panel with the focus in the text field, or hides it and empties both fields (the
  // check box keeps its state). Returns whether the focus was in the panel when it hid, so that
  // the caller can give it a place.
  bool ShowPanel(bool show);

  // The Enter button; does nothing while the panel is hidden.
  void btnEnterCharClick();

  // While the panel is shown, Enter pressed in `widget` submits instead of reaching it.
  void SubmitOnEnterIn(QWidget* widget);
  // Submits when `event` is Enter and the panel is shown; returns whether it did.
  bool SubmitsInput(const QKeyEvent& event);

  QLabel* lblEnter = nullptr;
  QLineEdit* edtEnterText = nullptr;
  QCheckBox* cbNullTerm = nullptr;
  QLabel* lblEnterNum = nullptr;
  QLineEdit* edtEnterNum = nullptr;
  QPushButton* btnEnterChar = nullptr;

 signals:
  void Submitted(const tw::InputEntry& entry);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Enter in the fields, which they leave to their parent.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  DialogService* dialogs_ = nullptr;
};

// Alt with a key is a menu's key and never types text; true for such a key press.
bool IsAltKey(const QKeyEvent& key);

}  // namespace tw
