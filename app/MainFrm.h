#pragma once

#include <QMainWindow>
#include <QTimer>
#include <filesystem>
#include <memory>
#include <optional>

#include "compiler/CompileCommands.h"
#include "compiler/DosBoxRunner.h"
#include "machine/MachineState.h"
#include "machine/RandomSource.h"
#include "runcontrol/RunControl.h"
#include "settings/Settings.h"
#include "source/BreakpointMarks.h"
#include "source/DocumentView.h"
#include "source/LineMap.h"
#include "source/SourceDocument.h"

class QAction;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace tw {

class DialogService;
class MemoryModel;
class OutputPane;
class SourceEditor;
class TfrmAbout;
enum class TranslationTarget;

// The main window. It owns the machine, the settings and the document state; run control does
// the work, and the window only shows what it is told.
class TfrmMain final : public QMainWindow,
                       private RunView,
                       private DocumentView,
                       private CompileDocument {
  Q_OBJECT

 public:
  // The settings file lives in `settingsDir`, by default the executable's folder.
  // The compiler "bfd.com" is looked for in `compilerDir`, by default the executable's folder;
  // compiled programs run through `dosRunner`, by default DOSBox.
  explicit TfrmMain(DialogService& dialogs, std::optional<std::filesystem::path> settingsDir = {},
                    std::optional<QString> compilerDir = {}, DosProgramRunner* dosRunner = nullptr,
                    QWidget* parent = nullptr);
  ~TfrmMain() override;

  // Controls, named as the rest of the system knows them.
  QWidget* pnRight = nullptr;
  QTabWidget* Pages = nullptr;
  QWidget* tsMemory = nullptr;
  QListView* lbMem = nullptr;
  QWidget* tsAscii = nullptr;
  QListWidget* lbAscii = nullptr;
  QWidget* pnMain = nullptr;
  QWidget* pnTop = nullptr;
  QWidget* pnWarning = nullptr;
  QLabel* Label1 = nullptr;
  SourceEditor* mmInput = nullptr;
  QWidget* pnButtons = nullptr;
  QStatusBar* sbTop = nullptr;
  QLabel* sbPanels[4] = {};
  QSplitter* splBottom = nullptr;
  QWidget* pnInput = nullptr;
  OutputPane* mmOutput = nullptr;
  QWidget* pnInputControls = nullptr;
  QLabel* lblEnter = nullptr;
  QLineEdit* edtEnterText = nullptr;
  QCheckBox* cbNullTerm = nullptr;
  QLabel* lblEnterNum = nullptr;
  QLineEdit* edtEnterNum = nullptr;
  QPushButton* btnEnterChar = nullptr;
  QPushButton* btnRun = nullptr;
  QPushButton* btnReset = nullptr;
  QPushButton* btnDebug = nullptr;
  QPushButton* btnTrace = nullptr;
  QPushButton* btnRunToCursor = nullptr;
  QToolButton* btnOutputMenu = nullptr;
  QMenu* pmOutput = nullptr;
  QTimer* tmRefresh = nullptr;

  // Menu items with their shortcuts.
  QAction *New1, *Open1, *Save1, *Saveas1, *Exit1;
  QAction *Undo1, *Selectall1;
  QAction *Preferences1, *Source1, *Output1, *Memory1;
  QAction *Run2, *Reset1, *Debug1, *race1, *Runtocursor1;
  QAction *Compile2, *Compileandrun1;
  QAction *Deleteallnonbfchars1, *GeneraterandomBFcode1;
  QAction *C1, *Perl1, *Pascal1, *Delphi1, *Codewithmyinstructions1;
  QAction *Brainfuck1, *Author1;
  QAction *Copyall1, *Savetofile1, *Clear1, *Changefont1;
  // The debugger's commands: the end of the Run menu and the memory view's menu.
  QAction *Togglebreakpoint1, *Clearallbreakpoints1, *Stepover1;
  QMenu* pmMemory = nullptr;
  QAction *Pausewhenthiscellchanges1, *Pausewhenthiscellbecomes1, *Clearwatches1;

  MachineState& Machine() { return machine_; }
  tw::Settings& AppSettings() { return settings_; }
  RandomSource& Random() { return random_; }
  RunControl& Runner() { return run_; }
  SourceDocument& Document() { return document_; }
  const std::filesystem::path& SettingsFile() const { return settingsFile_; }
  TfrmAbout* frmAbout = nullptr;

  // The editor's text as 8-bit bytes with CR LF line breaks, and setting it.
  std::string SourceBytes() const;
  void SetSourceBytes(std::string_view bytes);

  // Command handlers.
  void btnRunClick() { run_.Run(); }
  void btnResetClick() { run_.Reset(); }
  void btnDebugClick() { run_.Debug(); }
  void btnTraceClick() { run_.Trace(); }
  void btnRunToCursorClick() { run_.RunToCursor(); }
  void tmRefreshTimer() { run_.TimerTick(); }
  void btnEnterCharClick();
  void btnOutputMenuClick();
  void Copyall1Click();
  void Savetofile1Click();
  void Clear1Click();
  void New1Click() { document_.New1Click(); }
  void Open1Click() { document_.Open1Click(); }
  void OpenFile(const QString& path) { document_.OpenFile(path); }
  void Save1Click() { document_.Save1Click(); }
  void Saveas1Click() { document_.Saveas1Click(); }
  void Exit1Click() { close(); }
  void Undo1Click();
  void Selectall1Click();
  void Preferences1Click();
  void Source1Click();
  void Output1Click();
  void Memory1Click();
  void Deleteallnonbfchars1Click();
  void btnRandClick();
  void C1Click();
  void Perl1Click();
  void Pascal1Click(QAction* sender);
  void Codewithmyinstructions1Click();
  void Compile2Click() { compile_.Compile2Click(this); }
  void Compileandrun1Click() { compile_.Compileandrun1Click(this); }
  void Brainfuck1Click();
  void Author1Click();
  void mmInputChange();
  void lbMemDblClick();
  void lbMemMouseDown(Qt::KeyboardModifiers modifiers);
  void Togglebreakpoint1Click();
  void Clearallbreakpoints1Click();
  void Stepover1Click() { run_.StepOver(); }
  // The memory view's menu, for the row under `pos` (viewport coordinates).
  void lbMemContextPopup(const QPoint& pos);
  void Pausewhenthiscellchanges1Click();
  void Pausewhenthiscellbecomes1Click();
  void Clearwatches1Click();
  const BreakpointMarks& Breakpoints() const { return breakpoints_; }

  std::uint32_t GreetingCount = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void LoadSettings();
  void CreateControls();
  void CreateMenus();
  void PlaceOutputMenuButton();
  void FitWarningHeight();
  void FitDesignedTexts();
  bool SubmitsInput(QKeyEvent* event);
  void ShowInstructionCount(const std::string& text);
  QAction* AddAction(QMenu* menu, const QString& name, const QString& caption,
                     const QKeySequence& shortcut = {});
  void CreateDebuggerCommands(QMenu* runMenu);
  // Shows the marks and hands their positions to run control.
  void BreakpointsChanged();
  void WatchesChanged();

  // RunView
  std::string EditorText() const override;
  bool EditorIsEmpty() const override;
  std::int64_t EditorSelectionStart() const override;
  void SetEditorReadOnly(bool readOnly) override;
  void SelectInEditor(std::int64_t start, std::int64_t length) override;
  void CollapseEditorSelection() override;
  void SetCaption(const std::string& caption) override;
  void SetStatusText(int panel, const std::string& text) override;
  void ClearOutputPane() override;
  bool AppendToOutputPane(const std::string& text) override;
  void ShowInputPanel(bool show) override;
  std::int64_t MemoryRowCount() const override;
  void SetMemoryRowCount(std::int64_t rows) override;
  void ShowCurrentCell(std::int64_t row) override;
  void ShowMessage(const std::string& text) override;
  void ShowPauseReason(const std::string& text) override;
  void ProcessPendingEvents() override;
  std::uint32_t TickCount() const override;
  int SecondsOfDay() const override;

  // DocumentView (EditorText and ClearOutputPane serve both interfaces)
  void SetEditorText(const std::string& text) override;
  bool IsExecuting() const override { return machine_.Executing; }
  std::optional<QString> SaveSettings() override;
  QWidget* DialogParent() override { return this; }

  // CompileDocument (EditorBytes is the editor text as well)
  QString FileName() const override { return document_.FileName; }
  bool Modified() const override { return document_.Modified; }
  int AskSaveModified() override { return document_.AskSaveModified(); }
  std::string EditorBytes() const override { return SourceBytes(); }

  void Translate(TranslationTarget target);

  DialogService& dialogs_;
  std::filesystem::path settingsFile_;
  tw::Settings settings_;
  MachineState machine_;
  RandomSource random_;
  RunControl run_;
  SourceDocument document_;
  DosBoxRunner dosRunner_;
  CompileCommands compile_;
  MemoryModel* memoryModel_ = nullptr;
  LineMap runLines_;  // positions of the text being run, fixed while the editor is read-only
  bool lastEditUndone_ = false;
  BreakpointMarks breakpoints_;
  int memoryMenuRow_ = -1;  // the row the memory view's menu was opened on
};

}  // namespace tw
