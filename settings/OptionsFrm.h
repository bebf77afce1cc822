#pragma once

#include <QDialog>
#include <QString>
#include <functional>
#include <optional>

#include "machine/MachineState.h"

class QCheckBox;
class QGroupBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace tw {

class DialogService;

// The Preferences dialog: memory size, the four fatal-error switches and the eight instruction
// characters. It fills itself from the settings when created; only Save changes them.
class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  // Shows or hides the main window's warning about a changed instruction set.
  using WarningFunction = std::function<void(bool visible)>;
  // Writes the settings file; returns the error to show when that failed.
  using SaveFunction = std::function<std::optional<QString>()>;

  TfrmOptions(MachineSettings& settings, DialogService& dialogs, WarningFunction setWarningVisible,
              SaveFunction saveSettings, QWidget* parent = nullptr);

  // The edit of an instruction position (1 to 8), found by its name "edtInstr" + position.
  QLineEdit* InstructionEdit(int position) const;

  void FormCreate();
  void tbMemSizeChange();
  void btnSaveClick();
  void btnCancelClick();
  void btnDefaultClick();
  void btnInfoClick();

  QGroupBox* GroupBox1;
  QCheckBox* cbVh;
  QCheckBox* cbVl;
  QCheckBox* cbPh;
  QCheckBox* cbPl;
  QPushButton* btnInfo;
  QGroupBox* gbChangeIst;
  QLabel* lblMemSize;
  QSlider* tbMemSize;
  QPushButton* btnSave;
  QPushButton* btnCancel;
  QPushButton* btnDefault;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void SetInstructionEdits(const InstructionSet& instructions);

  MachineSettings& settings_;
  DialogService& dialogs_;
  WarningFunction setWarningVisible_;
  SaveFunction saveSettings_;
};

// The executing guard of Options > Preferences: while a program executes (also paused or
// waiting for input) it shows the refusal and returns true, and the dialog must not open.
bool PreferencesRefused(bool executing, DialogService& dialogs, QWidget* parent);

}  // namespace tw
