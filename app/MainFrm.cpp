/*
 * Builds the main window in one long constructor and then forwards menu items, buttons and signals
 * to the part that does the work. Commands take the editor's text through SourceBytes and put new
 * text back through SetSourceBytes, so the editor holds the one current copy of the program. Each
 * change of that text comes back through mmInputChange, which marks the document modified and
 * refreshes the status panels. The settings are loaded at the end of construction, when the
 * widgets they style exist, and are saved through SaveSettings.
 */
#include "app/MainFrm.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>

#include "about/AboutFrm.h"
#include "about/ReferenceLinks.h"
#include "about/Version.h"
#include "app/AppIcon.h"
#include "app/DebuggerUi.h"
#include "app/EditorAdapter.h"
#include "app/InputPanel.h"
#include "app/MemoryViewMenu.h"
#include "app/OutputPane.h"
#include "app/OutputPaneMenu.h"
#include "app/ProfileUi.h"
#include "app/WindowRunView.h"
#include "convert/ConvFrm.h"
#include "convert/EditorRemap.h"
#include "convert/InstructionRemap.h"
#include "convert/Translators.h"
#include "dialogs/DialogService.h"
#include "machine/MemoryText.h"
#include "machine/Preparation.h"
#include "settings/FontCommands.h"
#include "settings/OptionsFrm.h"
#include "source/AnsiCodec.h"
#include "source/SourceToolCommands.h"
#include "textview/EditView.h"

namespace tw {

namespace {

// Gives the decimal separator as one ASCII character, falling back to a full stop when the
// locale's is longer or outside ASCII. A German locale gives a comma; one whose separator is
// U+066B gives the full stop.
char LocaleDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode())
                                                       : '.';
}

}  // namespace

// The order in the body matters: the widgets come first, then the editor adapter, the run view and
// the run control, each built from the ones before it.
TfrmMain::TfrmMain(DialogService& dialogs, std::optional<std::filesystem::path> settingsDir,
                   std::optional<QString> compilerDir, DosProgramRunner* dosRunner, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      settingsFile_(SettingsFilePath(settingsDir.value_or(
          std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String())))),
      document_(*this, dialogs),
      compile_(
          *this, dialogs, random_,
          [this](std::string_view text) {
            // The instructions are read when the conversion runs, not when this is built, so a
            // change made in the preferences reaches the next compile.
            return ToDefaultInstructions(text, settings_.Machine.Instructions);
          },
          dosRunner ? *dosRunner : dosRunner_,
          compilerDir.value_or(QCoreApplication::applicationDirPath())) {
  setObjectName(QStringLiteral("frmMain"));
  setFont(WindowFont(QStringLiteral("MS Sans Serif"), 8));
  setWindowIcon(AppIcon());
  ui_.SetupUi(this, machine_);

  editor_ = new EditorAdapter(*ui_.mmInput, dialogs_, this);
  runView_ = std::make_unique<WindowRunView>(*this, ui_, *editor_, dialogs_);
  run_ = std::make_unique<RunControl>(machine_, settings_.Machine, *runView_,
                                      LocaleDecimalSeparator());
  // Connected only now because mmInputChange writes to the status panels through runView_, which
  // must exist by then.
  connect(editor_, &EditorAdapter::Changed, this, &TfrmMain::mmInputChange);

  const std::pair<QPushButton*, void (TfrmMain::*)()> buttons[] = {
      {ui_.btnRun, &TfrmMain::btnRunClick},
      {ui_.btnReset, &TfrmMain::btnResetClick},
      {ui_.btnDebug, &TfrmMain::btnDebugClick},
      {ui_.btnTrace, &TfrmMain::btnTraceClick},
      {ui_.btnRunToCursor, &TfrmMain::btnRunToCursorClick}};
  for (const auto& [button, handler] : buttons)
    connect(button, &QPushButton::clicked, this, handler);
  connect(ui_.tmRefresh, &QTimer::timeout, this, &TfrmMain::tmRefreshTimer);
  // Ticks are delivered by the event loop and lead to RunControl::TimerTick, which is why run_ is
  // created before this start.
  ui_.tmRefresh->start();

  ui_.pnInputControls->SetDialogs(dialogs_);
  ui_.pnInputControls->SubmitOnEnterIn(ui_.mmInput);
  connect(ui_.pnInputControls, &InputPanel::Submitted, this, [this](const InputEntry& entry) {
    run_->SubmitInput(entry.text, entry.number, entry.nullTerminated);
  });

  // The window is passed twice, once as the place for the menu bar and once as the receiver of the
  // commands.
  actions_ = new MainActions(*this, *this);
  // The run view was built before the menu and the profile view, so both are handed to it
  // afterwards.
  runView_->SetActions(actions_);
  // The casts give the braced list a single element type, which the loop needs to deduce it.
  for (QWidget* editor : {static_cast<QWidget*>(ui_.mmInput),
                          static_cast<QWidget*>(ui_.pnInputControls->edtEnterText),
                          static_cast<QWidget*>(ui_.pnInputControls->edtEnterNum)})
    actions_->KeepShortcutsIn(editor);
  debugger_ = new DebuggerUi(*editor_, *run_, *ui_.memoryModel, settings_.Machine, this);
  memoryMenu_ = new MemoryViewMenu(*ui_.lbMem, dialogs_, *debugger_, this);
  outputMenu_ = new OutputPaneMenu(
      *ui_.mmOutput, *ui_.btnOutputMenu, dialogs_, [this] { Output1Click(); }, this);
  profile_ = new ProfileUi(*editor_, *ui_.sbTop, this);
  runView_->SetProfileView(profile_);

  FormCreate();
  frmAbout_ = new TfrmAbout(dialogs_, this);
  const QSize client = MainWindowUi::DesignedClientSize();
  // The designed size covers only the area below the menu, so the menu bar's height is added: with
  // a bar of 22, 511 becomes 533.
  resize(client.width(), client.height() + menuBar()->sizeHint().height());
  move(230, 102);
  ui_.mmInput->setFocus();
}

// Defined here, where WindowRunView is a complete type; the header only declares it, and
// unique_ptr needs the full type to delete it. Members go in reverse order of declaration, so run_
// is destroyed before the runView_ it was given.
TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate() {
  // Settings come first: they set the fonts of the editor, the pane and the memory list.
  LoadSettings();
  QStringList rows;
  // Fills the character table with 93 rows, codes 33 to 125 inclusive, so row 0 is code 33.
  for (int code = 33; code <= 125; ++code) rows << QString::fromLatin1(AsciiRowText(code));
  ui_.lbAscii->addItems(rows);
  setWindowTitle(QStringLiteral(TAPEWRIGHT_NAME));
}

void TfrmMain::LoadSettings() {
  // The tw:: prefix is needed: inside the class the plain name finds this member function, which
  // takes no arguments.
  const LoadedSettings loaded =
      tw::LoadSettings(settingsFile_, CurrentFonts(ui_.mmInput, ui_.mmOutput, ui_.lbMem));
  settings_ = loaded.Values;
  ApplyFonts(settings_, ui_.mmInput, ui_.mmOutput, ui_.lbMem);
  editor_->SetInstructions(settings_.Machine.Instructions);
  // Loading only ever shows the warning; hiding it again is left to the callback given to the
  // options dialog.
  if (loaded.ShowWarning) ui_.pnWarning->show();
}

// An empty result means success; on failure the error's bytes are decoded to text for the caller
// to show.
std::optional<QString> TfrmMain::SaveSettings() {
  if (auto error = tw::SaveSettings(settingsFile_, settings_)) return DecodeAnsi(*error);
  return std::nullopt;
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  // The input panel gets the first look at a key, and only one it does not take as a submission
  // goes on to the normal window handling.
  if (!ui_.pnInputControls->SubmitsInput(*event)) QMainWindow::keyPressEvent(event);
}

// The close query: refused while a program executes, the settings written on every other
// attempt, then a modified document offered for saving.
void TfrmMain::closeEvent(QCloseEvent* event) {
  // Exit1Click arrives here too, since it calls close(). Ignoring the event keeps the window open.
  if (document_.FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

std::string TfrmMain::SourceBytes() const {
  return editor_->Bytes();
}

void TfrmMain::SetSourceBytes(std::string_view bytes) {
  editor_->SetBytes(bytes);
}

void TfrmMain::ClearOutputPane() {
  ui_.mmOutput->Clear();
}

void TfrmMain::Undo1Click() {
  editor_->Undo();
}

void TfrmMain::Selectall1Click() {
  editor_->SelectAll();
}

void TfrmMain::Preferences1Click() {
  if (PreferencesRefused(machine_.Executing, dialogs_, this)) return;
  // Copied before the dialog opens so that the two sets can be compared afterwards. The dialog's
  // result is not consulted: the editor is updated only if the instructions really differ.
  const auto before = settings_.Machine.Instructions;
  TfrmOptions dialog(
      settings_.Machine, dialogs_, [this](bool visible) { ui_.pnWarning->setVisible(visible); },
      [this] { return SaveSettings(); }, this);
  dialog.exec();
  // The count and the colours depend on which characters are instructions.
  if (settings_.Machine.Instructions != before) {
    editor_->SetInstructions(settings_.Machine.Instructions);
    ShowInstructionCount();
  }
}

// The font commands work also while a program runs; the next save writes their choice.
void TfrmMain::Source1Click() {
  ChooseControlFont(dialogs_, ui_.mmInput, settings_.SourceName, settings_.SourceSize);
}

void TfrmMain::Output1Click() {
  ChooseControlFont(dialogs_, ui_.mmOutput, settings_.OutputName, settings_.OutputSize);
}

void TfrmMain::Memory1Click() {
  ChooseControlFont(dialogs_, ui_.lbMem, settings_.MemoryName, settings_.MemorySize);
}

void TfrmMain::Profileloops1Click() {
  profile_->ShowLoops();
}

void TfrmMain::Togglebreakpoint1Click() {
  debugger_->Togglebreakpoint1Click();
}

void TfrmMain::Clearallbreakpoints1Click() {
  debugger_->Clearallbreakpoints1Click();
}

void TfrmMain::Deleteallnonbfchars1Click() {
  DeleteNonBfCharsCommand(*this, dialogs_, settings_.Machine.Instructions);
}

void TfrmMain::btnRandClick() {
  // This is the same random source that the constructor hands to the compile commands.
  GenerateRandomBfCodeCommand(*this, dialogs_, settings_.Machine.Instructions, random_);
}

// Translates the text now in the editor, unsaved changes included, and passes the result on for
// display without altering the editor.
void TfrmMain::Translate(TranslationTarget target) {
  ShowConvertedCode(this, dialogs_, TranslateProgram(SourceBytes(), target, settings_.Machine));
}

void TfrmMain::C1Click() {
  Translate(TranslationTarget::C);
}

void TfrmMain::Perl1Click() {
  Translate(TranslationTarget::Perl);
}

// Pascal and Delphi share the handler; the item's tag selects the Delphi prefix.
void TfrmMain::Pascal1Click(QAction* sender) {
  Translate(PascalTargetForTag(sender->data().toInt()));
}

void TfrmMain::Codewithmyinstructions1Click() {
  // isHidden reports whether the warning itself was hidden, so the answer holds even while the
  // window around it is not on screen; isVisible would then be false.
  CodeWithMyInstructionsInEditor(
      this, dialogs_, SourceBytes(), [this](const std::string& text) { SetSourceBytes(text); },
      machine_.Executing, !ui_.pnWarning->isHidden(), settings_.Machine.Instructions);
}

void TfrmMain::Brainfuck1Click() {
  OpenBrainfuckPages(dialogs_, this);
}

void TfrmMain::Author1Click() {
  // One dialog object, made in the constructor, is reused each time; exec blocks this handler
  // until it is closed.
  frmAbout_->exec();
}

// Panels 0 and 1 are recomputed from the new text. Panels 2 and 3, sized for moves and seconds,
// are emptied, so figures from an earlier text do not stay beside it.
void TfrmMain::mmInputChange() {
  document_.Modified = true;
  document_.TextChanged();
  runView_->SetStatusText(0, std::to_string(editor_->Size()) + " bytes");
  ShowInstructionCount();
  runView_->SetStatusText(2, "");
  runView_->SetStatusText(3, "");
}

// Kept apart from mmInputChange because the preferences can change the count while the text stays
// the same.
void TfrmMain::ShowInstructionCount() {
  runView_->SetStatusText(1, std::to_string(editor_->InstructionCount()) + " instructions");
}

}  // namespace tw
