#pragma once

#include <QMainWindow>
#include <filesystem>
#include <memory>
#include <optional>

#include "app/MainActions.h"
#include "app/MainWindowUi.h"
#include "compiler/CompileCommands.h"
#include "compiler/DosBoxRunner.h"
#include "machine/MachineState.h"
#include "machine/RandomSource.h"
#include "runcontrol/RunControl.h"
#include "settings/Settings.h"
#include "source/DocumentView.h"
#include "source/SourceDocument.h"

namespace tw {

class DebuggerUi;
class DialogService;
class EditorAdapter;
class MemoryViewMenu;
class OutputPaneMenu;
class ProfileUi;
class TfrmAbout;
class WindowRunView;
enum class TranslationTarget;

// The main window: it owns the machine, the settings and the document state, builds its parts
// (the widget tree, the menu, the run view, the input panel, the debugger's window side, the
// memory view's and the output pane's menus) and wires them to the commands. Run control and the
// document commands do the work; the window only shows what it is told.
class TfrmMain final : public QMainWindow,
                       public MainCommands,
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

  // The parts.
  MainWindowUi& Ui() { return ui_; }
  const MainWindowUi& Ui() const { return ui_; }
  MainActions& Actions() { return *actions_; }
  OutputPaneMenu& OutputMenu() { return *outputMenu_; }
  MemoryViewMenu& MemoryMenu() { return *memoryMenu_; }
  DebuggerUi& Debugger() { return *debugger_; }
  EditorAdapter& Editor() { return *editor_; }
  ProfileUi& Profiler() { return *profile_; }
  TfrmAbout& About() { return *frmAbout_; }

  MachineState& Machine() { return machine_; }
  tw::Settings& AppSettings() { return settings_; }
  RandomSource& Random() { return random_; }
  RunControl& Runner() { return *run_; }
  SourceDocument& Document() { return document_; }
  const std::filesystem::path& SettingsFile() const { return settingsFile_; }

  // The editor's text as 8-bit bytes with CR LF line breaks, and setting it.
  std::string SourceBytes() const;
  void SetSourceBytes(std::string_view bytes);
  void OpenFile(const QString& path) { document_.OpenFile(path); }

  // Command handlers.
  void btnRunClick() override { run_->Run(); }
  void btnResetClick() override { run_->Reset(); }
  void btnDebugClick() override { run_->Debug(); }
  void btnTraceClick() override { run_->Trace(); }
  void btnRunToCursorClick() override { run_->RunToCursor(); }
  void Stepover1Click() override { run_->StepOver(); }
  void Stepback1Click() override { run_->StepBack(); }
  void Runback1Click() override { run_->RunBack(); }
  void Profile1Click() override { run_->Profile(); }
  void Profileloops1Click() override;
  void tmRefreshTimer() { run_->TimerTick(); }
  void New1Click() override { document_.New1Click(); }
  void Open1Click() override { document_.Open1Click(); }
  void Save1Click() override { document_.Save1Click(); }
  void Saveas1Click() override { document_.Saveas1Click(); }
  void Exit1Click() override { close(); }
  void Undo1Click() override;
  void Selectall1Click() override;
  void Preferences1Click() override;
  void Source1Click() override;
  void Output1Click() override;
  void Memory1Click() override;
  void Togglebreakpoint1Click() override;
  void Clearallbreakpoints1Click() override;
  void Compile2Click() override { compile_.Compile2Click(this); }
  void Compileandrun1Click() override { compile_.Compileandrun1Click(this); }
  void Deleteallnonbfchars1Click() override;
  void btnRandClick() override;
  void C1Click() override;
  void Perl1Click() override;
  void Pascal1Click(QAction* sender) override;
  void Codewithmyinstructions1Click() override;
  void Brainfuck1Click() override;
  void Author1Click() override;
  void mmInputChange();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormCreate();
  void LoadSettings();
  void ShowInstructionCount();
  void Translate(TranslationTarget target);

  // DocumentView
  std::string EditorText() const override { return SourceBytes(); }
  void SetEditorText(const std::string& text) override { SetSourceBytes(text); }
  void ClearOutputPane() override;
  bool IsExecuting() const override { return machine_.Executing; }
  std::optional<QString> SaveSettings() override;
  QWidget* DialogParent() override { return this; }

  // CompileDocument
  QString FileName() const override { return document_.FileName; }
  bool Modified() const override { return document_.Modified; }
  int AskSaveModified() override { return document_.AskSaveModified(); }
  std::string EditorBytes() const override { return SourceBytes(); }

  DialogService& dialogs_;
  std::filesystem::path settingsFile_;
  tw::Settings settings_;
  MachineState machine_;
  RandomSource random_;
  MainWindowUi ui_;
  EditorAdapter* editor_ = nullptr;
  std::unique_ptr<WindowRunView> runView_;
  std::unique_ptr<RunControl> run_;
  SourceDocument document_;
  DosBoxRunner dosRunner_;
  CompileCommands compile_;
  MainActions* actions_ = nullptr;
  DebuggerUi* debugger_ = nullptr;
  MemoryViewMenu* memoryMenu_ = nullptr;
  OutputPaneMenu* outputMenu_ = nullptr;
  ProfileUi* profile_ = nullptr;
  TfrmAbout* frmAbout_ = nullptr;
};

}  // namespace tw
