// The main window's commands as the user reaches them through its menus and shortcuts: the
// document, the settings file and the fonts, the source tools, the translations, "Code with my
// instructions", the language pages and the compile commands. Every dialog is scripted; the two
// windows that run modally (Preferences, converted code) are closed from a timer.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <memory>

#include "about/ReferenceLinks.h"
#include "app/InputPanel.h"
#include "app/MainFrm.h"
#include "app/OutputPane.h"
#include "app/OutputPaneMenu.h"
#include "compiler/DosBoxRunner.h"
#include "convert/ConvFrm.h"
#include "settings/OptionsFrm.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/FakeDialogService.h"
#include "tests/support/QtTestMain.h"

namespace tw {
namespace {

const QString kQuestion = QStringLiteral("File modified, save ?");
const QString kQuestionCaption = QStringLiteral("Save it?");
const QString kCannotDoIt = QStringLiteral("Cannot do it while BF is executing.");

std::string ReadBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  return file.readAll().toStdString();
}

void WriteBytes(const QString& path, const std::string& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
  ASSERT_EQ(file.write(bytes.data(), static_cast<qint64>(bytes.size())),
            static_cast<qint64>(bytes.size()));
}

// The non-empty lines of an INI file.
QStringList IniLines(const QString& path) {
  QStringList lines;
  for (const QString& line :
       QString::fromLatin1(ReadBytes(path)).split(QRegularExpression("\r\n|\n|\r")))
    if (!line.isEmpty()) lines << line;
  return lines;
}

// Runs `open`, which is expected to show a modal dialog of type D, hands that dialog to
// `inspect` while it runs, and then closes it whatever `inspect` did, so nothing ever waits.
// Returns whether a modal dialog was shown at all; another kind fails the test.
template <typename D>
bool WhileModal(const std::function<void()>& open, const std::function<void(D&)>& inspect) {
  bool shown = false;
  QTimer timer;
  timer.setInterval(0);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!modal) return;
    timer.stop();
    shown = true;
    if (auto* dialog = dynamic_cast<D*>(modal))
      inspect(*dialog);
    else
      ADD_FAILURE() << "unexpected modal window " << modal->metaObject()->className();
    if (modal->isVisible()) modal->reject();
  });
  timer.start();
  open();
  timer.stop();
  return shown;
}

// Runs a command that must not show any modal window; closes one if it does.
bool ShowsModal(const std::function<void()>& command) {
  return WhileModal<QDialog>(command, [](QDialog& dialog) {
    ADD_FAILURE() << "modal window " << dialog.metaObject()->className();
  });
}

class MainWindowCommandsTest : public ::testing::Test {
 protected:
  // A window closed by a test is the last one open; that must not end the test program.
  static void SetUpTestSuite() { QApplication::setQuitOnLastWindowClosed(false); }

  void SetUp() override {
    ASSERT_TRUE(settingsDir.isValid());
    ASSERT_TRUE(compilerDir.isValid());
    ASSERT_TRUE(docsDir.isValid());
    Start();
  }
  void TearDown() override {
    if (w && w->Machine().Executing) w->btnResetClick();
    EXPECT_TRUE(dialogs.AllAnswered()) << "a scripted answer was not asked for";
  }

  // The window over the settings folder and the (empty unless a test fills it) compiler folder.
  void Start() {
    w = std::make_unique<TfrmMain>(dialogs, std::filesystem::path(settingsDir.path().toStdString()),
                                   compilerDir.path());
  }
  // A fresh window, fresh dialogs and no settings file, for the next row of a table.
  void Restart() {
    EXPECT_TRUE(dialogs.AllAnswered()) << "a scripted answer was not asked for";
    w.reset();
    QFile::remove(ConfigPath());
    dialogs = FakeDialogService();
    Start();
  }
  // A fresh window, as after a restart of the application, over these settings.
  void StartWith(const std::string& ini) {
    w.reset();
    WriteBytes(ConfigPath(), ini);
    Start();
  }
  QString ConfigPath() const { return settingsDir.filePath("config.ini"); }
  QString Doc(const QString& name) const { return docsDir.filePath(name); }
  QString Panel(int i) const { return w->Ui().sbPanels[i]->text(); }

  void ShowActive() {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
  }

  // A program that stays executing: it waits for input, then echoes it.
  void StartWaitingProgram() {
    w->SetSourceBytes(",.");
    w->btnRunClick();
    ASSERT_TRUE(w->Machine().Executing);
  }

  // Opens `path` through File > Open on an unmodified document.
  void OpenDocument(const QString& path) {
    dialogs.openFileNames.push_back(path);
    w->Actions().Open1->trigger();
    ASSERT_EQ(w->Document().FileName, path);
    ASSERT_FALSE(w->Document().Modified);
  }

  FakeDialogService dialogs;
  QTemporaryDir settingsDir;
  QTemporaryDir compilerDir;  // holds "bfd.com" only where a test puts a fake one there
  QTemporaryDir docsDir;
  std::unique_ptr<TfrmMain> w;
};

// --- Document commands ------------------------------------------------------------------------

enum class DocCommand { New, Open, Close };

TEST_F(MainWindowCommandsTest, EveryAnswerToTheSaveQuestion) {
  // Yes saves through the dialog; Yes then a cancelled dialog and Cancel abandon the command;
  // No goes on without saving.
  struct Answer {
    const char* name;
    int answer;
    bool saveDialogConfirmed;  // only asked after Yes
    bool saved;
    bool goesOn;
  };
  const Answer answers[] = {
      {"Yes", IDYES, true, true, true},
      {"Yes, save dialog cancelled", IDYES, false, false, false},
      {"No", IDNO, false, false, true},
      {"Cancel", IDCANCEL, false, false, false},
  };
  const std::pair<DocCommand, const char*> commands[] = {
      {DocCommand::New, "New"}, {DocCommand::Open, "Open"}, {DocCommand::Close, "Exit"}};
  const QString other = Doc("other.b");
  WriteBytes(other, "a\nb");

  int row = 0;
  for (const auto& [command, commandName] : commands) {
    for (const Answer& a : answers) {
      SCOPED_TRACE(std::string(commandName) + " answered " + a.name);
      Restart();
      w->show();
      w->SetSourceBytes("+-");
      w->Ui().mmOutput->Append("out");
      ASSERT_TRUE(w->Document().Modified);

      const QString savePath = Doc(QStringLiteral("saved%1.b").arg(row++));
      dialogs.yesNoCancelAnswers.push_back(a.answer);
      if (a.answer == IDYES)
        dialogs.saveFileNames.push_back(a.saveDialogConfirmed ? std::optional(savePath)
                                                              : std::nullopt);
      if (command == DocCommand::Open && a.goesOn) dialogs.openFileNames.push_back(other);

      switch (command) {
        case DocCommand::New:
          w->Actions().New1->trigger();
          break;
        case DocCommand::Open:
          w->Actions().Open1->trigger();
          break;
        case DocCommand::Close:
          w->Actions().Exit1->trigger();
          break;
      }

      ASSERT_EQ(dialogs.questions.size(), 1u);
      EXPECT_EQ(dialogs.questions[0].text, kQuestion);
      EXPECT_EQ(dialogs.questions[0].caption, kQuestionCaption);
      EXPECT_EQ(dialogs.saveDialogs.size(), a.answer == IDYES ? 1u : 0u);
      EXPECT_EQ(ReadBytes(savePath), a.saved ? "+-" : "<missing>");
      EXPECT_TRUE(dialogs.errors.empty());

      if (command == DocCommand::Close) {
        EXPECT_EQ(w->isVisible(), !a.goesOn);
        // Written before the question, so also when the close is then abandoned.
        EXPECT_TRUE(QFile::exists(ConfigPath()));
        continue;
      }
      EXPECT_FALSE(QFile::exists(ConfigPath()));
      EXPECT_EQ(dialogs.openDialogs.size(), command == DocCommand::Open && a.goesOn ? 1u : 0u);
      if (a.goesOn) {
        EXPECT_EQ(w->SourceBytes(), command == DocCommand::New ? "" : "a\r\nb");
        EXPECT_EQ(w->Document().FileName, command == DocCommand::New ? QString() : other);
        EXPECT_FALSE(w->Document().Modified);
        EXPECT_EQ(w->Ui().mmOutput->Text(), "");
      } else {
        EXPECT_EQ(w->SourceBytes(), "+-");
        EXPECT_TRUE(w->Document().Modified);
        EXPECT_EQ(w->Document().FileName, QString());
        EXPECT_EQ(w->Ui().mmOutput->Text(), "out");
      }
    }
  }
}

TEST_F(MainWindowCommandsTest, AnUnmodifiedDocumentIsReplacedOrClosedWithoutAQuestion) {
  const QString path = Doc("prog.b");
  WriteBytes(path, "+\r\n-");
  OpenDocument(path);
  EXPECT_EQ(dialogs.openDialogs.at(0).filter, "BF files (*.b)|*.b|All files (*.*)|*.*");
  EXPECT_EQ(dialogs.openDialogs.at(0).defaultExtension, "");
  EXPECT_EQ(w->SourceBytes(), "+\r\n-");

  w->Actions().New1->trigger();
  EXPECT_EQ(w->SourceBytes(), "");
  EXPECT_EQ(w->Document().FileName, QString());
  EXPECT_FALSE(w->Document().Modified);

  w->SetSourceBytes("+");
  dialogs.saveFileNames.push_back(Doc("kept.b"));
  w->Actions().Save1->trigger();
  ASSERT_FALSE(w->Document().Modified);
  // A cancelled open dialog changes nothing.
  dialogs.openFileNames.push_back(std::nullopt);
  w->Actions().Open1->trigger();
  EXPECT_EQ(w->Document().FileName, Doc("kept.b"));
  EXPECT_EQ(w->SourceBytes(), "+");

  w->show();
  w->Actions().Exit1->trigger();
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(dialogs.questions.empty());
  EXPECT_TRUE(QFile::exists(ConfigPath()));
}

TEST_F(MainWindowCommandsTest, SaveAndSaveAs) {
  // A file with LF breaks comes back with CR LF breaks.
  const QString lf = Doc("lf.b");
  WriteBytes(lf, "+\n-\n");
  OpenDocument(lf);
  w->SetSourceBytes(w->SourceBytes() + ".");
  ASSERT_TRUE(w->Document().Modified);
  w->Actions().Save1->trigger();  // a named document is written at once
  EXPECT_TRUE(dialogs.saveDialogs.empty());
  EXPECT_EQ(ReadBytes(lf), "+\r\n-\r\n.");
  EXPECT_FALSE(w->Document().Modified);

  // Save as always asks; cancelling it leaves the document without a name.
  dialogs.saveFileNames.push_back(std::nullopt);
  w->Actions().Saveas1->trigger();
  ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
  EXPECT_EQ(dialogs.saveDialogs[0].filter, "BF files (*.b)|*.b");
  EXPECT_EQ(dialogs.saveDialogs[0].defaultExtension, "b");
  EXPECT_EQ(w->Document().FileName, QString());
  // ...so Compile now refuses, and the next Save asks for a name.
  w->Actions().Compile2->trigger();
  EXPECT_EQ(dialogs.messages,
            std::vector<QString>{"File must be saved if you want to compile it! You can Compile "
                                 "and run without saveing."});
  w->Actions().New1->trigger();
  const QString empty = Doc("empty.b");
  dialogs.saveFileNames.push_back(empty);
  w->Actions().Save1->trigger();
  EXPECT_EQ(dialogs.saveDialogs.size(), 2u);
  EXPECT_EQ(w->Document().FileName, empty);
  EXPECT_TRUE(QFile::exists(empty));
  EXPECT_EQ(ReadBytes(empty), "");
}

// The save dialogs take only a name in an existing folder: another one is answered at once and
// the dialog comes again, so the document never gets a name that every Save would fail on.
TEST_F(MainWindowCommandsTest, SaveDialogsWantAnExistingFolder) {
  const QString missing = Doc("no such folder/prog.b");
  const QString good = Doc("prog.b");
  const QString folderMessage =
      QStringLiteral("%1\nThe folder does not exist. Check the path and try again.")
          .arg(QDir::toNativeSeparators(Doc("no such folder")));
  w->SetSourceBytes("+.");

  // Cancelled after the refusal: no name, and the next Save asks again.
  dialogs.saveFileNames = {missing, std::nullopt};
  w->Actions().Save1->trigger();
  EXPECT_EQ(dialogs.saveDialogs.size(), 2u);
  EXPECT_EQ(dialogs.messages, std::vector<QString>{folderMessage});
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_EQ(w->Document().FileName, QString());
  EXPECT_TRUE(w->Document().Modified);

  dialogs.saveFileNames = {missing, good};
  w->Actions().Save1->trigger();
  EXPECT_EQ(dialogs.saveDialogs.size(), 4u);
  EXPECT_EQ(w->Document().FileName, good);
  EXPECT_EQ(ReadBytes(good), "+.");
  EXPECT_FALSE(w->Document().Modified);
  EXPECT_TRUE(dialogs.errors.empty());

  // The output pane's Save to file follows the same rule.
  dialogs.messages.clear();
  dialogs.saveFileNames = {missing, Doc("out.txt")};
  w->OutputMenu().Savetofile1->trigger();
  EXPECT_EQ(dialogs.messages, std::vector<QString>{folderMessage});
  EXPECT_TRUE(QFile::exists(Doc("out.txt")));
  EXPECT_FALSE(QFileInfo::exists(Doc("no such folder")));
}

TEST_F(MainWindowCommandsTest, GuardsWhileAProgramExecutes) {
  struct Guarded {
    const char* name;
    std::function<void(TfrmMain&)> command;
    QString message;
  };
  const Guarded guarded[] = {
      {"New", [](TfrmMain& m) { m.Actions().New1->trigger(); },
       "Cannot create new file while BF is executing."},
      {"Open", [](TfrmMain& m) { m.Actions().Open1->trigger(); },
       "Cannot open file while BF is executing."},
      {"Exit", [](TfrmMain& m) { m.Actions().Exit1->trigger(); },
       "Cannot exit while BF is executing."},
      {"window close", [](TfrmMain& m) { m.close(); }, "Cannot exit while BF is executing."},
      {"Preferences", [](TfrmMain& m) { m.Actions().Preferences1->trigger(); }, kCannotDoIt},
      {"Delete all non-BF chars", [](TfrmMain& m) { m.Actions().Deleteallnonbfchars1->trigger(); },
       kCannotDoIt},
      {"Generate random BF code", [](TfrmMain& m) { m.Actions().GeneraterandomBFcode1->trigger(); },
       kCannotDoIt},
      {"Code with my instructions",
       [](TfrmMain& m) { m.Actions().Codewithmyinstructions1->trigger(); }, kCannotDoIt},
  };
  // Waiting for input, and paused in a debug run.
  const std::pair<const char*, bool> states[] = {{"waiting for input", false}, {"paused", true}};
  for (const auto& [stateName, debug] : states) {
    for (const Guarded& g : guarded) {
      SCOPED_TRACE(std::string(g.name) + " while " + stateName);
      Restart();
      w->show();
      w->SetSourceBytes(debug ? "+>+ x" : ", x");
      debug ? w->btnDebugClick() : w->btnRunClick();
      ASSERT_TRUE(w->Machine().Executing);
      const std::string text = w->SourceBytes();

      EXPECT_FALSE(ShowsModal([&] { g.command(*w); }));
      EXPECT_EQ(dialogs.messages, std::vector<QString>{g.message});
      EXPECT_TRUE(dialogs.questions.empty());
      EXPECT_TRUE(dialogs.openDialogs.empty());
      EXPECT_TRUE(dialogs.saveDialogs.empty());
      EXPECT_EQ(w->SourceBytes(), text);
      EXPECT_TRUE(w->Document().Modified);
      EXPECT_TRUE(w->isVisible());
      EXPECT_TRUE(w->Machine().Executing);
      // A refused close writes no settings.
      EXPECT_FALSE(QFile::exists(ConfigPath()));
      w->btnResetClick();
    }
  }
}

// A refused name comes back in the dialog, to be mended rather than typed again.
TEST_F(MainWindowCommandsTest, TheSaveDialogsOfferARefusedNameAgain) {
  const QString missing = Doc("no such folder/prog.b");
  w->SetSourceBytes("+.");
  dialogs.saveFileNames = {missing, std::nullopt, missing, std::nullopt};
  w->Actions().Save1->trigger();
  w->OutputMenu().Savetofile1->trigger();
  ASSERT_EQ(dialogs.saveDialogs.size(), 4u);
  for (std::size_t i : {0u, 2u}) {
    EXPECT_TRUE(dialogs.saveDialogs[i].initialName.isEmpty());
    EXPECT_EQ(dialogs.saveDialogs[i + 1].initialName, missing);
    EXPECT_EQ(dialogs.saveDialogs[i + 1].startFolder, dialogs.saveDialogs[i].startFolder);
    EXPECT_EQ(dialogs.saveDialogs[i + 1].filter, dialogs.saveDialogs[i].filter);
  }
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

// Without a program for web pages, "...Brainfuck" says so once, naming both pages, which were
// both asked for.
TEST_F(MainWindowCommandsTest, LanguagePagesThatCannotOpenAreReported) {
  dialogs.urlsOpen = false;
  w->Actions().Brainfuck1->trigger();
  EXPECT_EQ(dialogs.openedUrls.size(), 2u);
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("https://esolangs.org/wiki/Brainfuck"));
  EXPECT_TRUE(dialogs.messages[0].contains("https://en.wikipedia.org/wiki/Brainfuck"));
  dialogs.urlsOpen = true;
  w->Actions().Brainfuck1->trigger();
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(MainWindowCommandsTest, CommandsWithoutAGuardWorkWhileAProgramExecutes) {
  StartWaitingProgram();
  dialogs.fonts.push_back(QFont("DejaVu Sans Mono", 12));
  w->Actions().Source1->trigger();
  EXPECT_EQ(w->Ui().mmInput->font().family(), "DejaVu Sans Mono");

  w->Actions().Brainfuck1->trigger();
  EXPECT_EQ(dialogs.openedUrls.size(), 2u);

  QString shown;
  EXPECT_TRUE(WhileModal<TfrmConv>([&] { w->Actions().C1->trigger(); },
                                   [&](TfrmConv& conv) { shown = conv.mmCode->toPlainText(); }));
  EXPECT_TRUE(shown.contains("mem[p] = getchar();"));

  const QString path = Doc("running.b");
  dialogs.saveFileNames.push_back(path);
  w->Actions().Save1->trigger();
  EXPECT_EQ(ReadBytes(path), ",.");

  EXPECT_TRUE(dialogs.messages.empty());
  ASSERT_TRUE(w->Machine().Executing);
  EXPECT_TRUE(w->Ui().mmInput->IsReadOnly());
  // The run goes on as if nothing had happened.
  w->Ui().pnInputControls->edtEnterText->setText("x");
  w->Ui().pnInputControls->btnEnterCharClick();
  EXPECT_EQ(w->Ui().mmOutput->Text(), "x");
  EXPECT_FALSE(w->Machine().Executing);
}

// --- Settings ---------------------------------------------------------------------------------

TEST_F(MainWindowCommandsTest, WithoutASettingsFileTheFirstCloseWritesAllNineteenKeys) {
  for (QWidget* control :
       {static_cast<QWidget*>(w->Ui().mmInput), static_cast<QWidget*>(w->Ui().mmOutput),
        static_cast<QWidget*>(w->Ui().lbMem)}) {
    EXPECT_EQ(control->font().family(), "Courier New") << control->objectName().toStdString();
    EXPECT_EQ(control->font().pointSize(), 8) << control->objectName().toStdString();
  }
  EXPECT_TRUE(w->Ui().pnWarning->isHidden());
  EXPECT_EQ(w->AppSettings().Machine.MemSize, 32767);
  EXPECT_FALSE(QFile::exists(ConfigPath())) << "loading must not create the file";

  EXPECT_TRUE(w->close());
  EXPECT_EQ(IniLines(ConfigPath()), QStringList({"[Font]",        "SourceName=Courier New",
                                                 "SourceSize=8",  "OutputName=Courier New",
                                                 "OutputSize=8",  "MemoryName=Courier New",
                                                 "MemorySize=8",  "[Main]",
                                                 "MemSize=32767", "Vh=0",
                                                 "Vl=0",          "Ph=0",
                                                 "Pl=0",          "Instr1=+",
                                                 "Instr2=-",      "Instr3=>",
                                                 "Instr4=<",      "Instr5=.",
                                                 "Instr6=,",      "Instr7=[",
                                                 "Instr8=]"}));
}

TEST_F(MainWindowCommandsTest, ASettingsFileThatCannotBeWrittenIsReportedAndTheWindowCloses) {
  const QString missing = settingsDir.filePath("no such folder");
  w = std::make_unique<TfrmMain>(dialogs, std::filesystem::path(missing.toStdString()),
                                 compilerDir.path());
  EXPECT_TRUE(w->close());
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_TRUE(dialogs.errors[0].contains("config.ini")) << dialogs.errors[0].toStdString();
}

TEST_F(MainWindowCommandsTest, TheSettingsFileIsReadAtStartUp) {
  StartWith(
      "[Font]\r\nSourceName=Liberation Mono\r\nSourceSize=11\r\nMemorySize=10\r\n"
      "[Main]\r\nMemSize=100\r\nVh=2\r\nPl=256\r\nInstr1=a\r\n");
  EXPECT_EQ(w->Ui().mmInput->font().family(), "Liberation Mono");
  EXPECT_EQ(w->Ui().mmInput->font().pointSize(), 11);
  EXPECT_EQ(w->Ui().mmOutput->font().family(), "Courier New");
  EXPECT_EQ(w->Ui().lbMem->font().family(), "Courier New");
  EXPECT_EQ(w->Ui().lbMem->font().pointSize(), 10);
  const MachineSettings& m = w->AppSettings().Machine;
  EXPECT_EQ(m.MemSize, 100);
  EXPECT_NE(m.FatalValueHigh, 0);
  EXPECT_EQ(m.FatalPtrLow, 0);
  EXPECT_EQ(m.Instructions[0], 'a');

  // The run and the counts read the loaded instruction characters.
  w->SetSourceBytes("aa+.");
  EXPECT_EQ(Panel(1), "3 instructions");
  w->btnRunClick();
  EXPECT_EQ(w->Ui().mmOutput->Text(), "\x02");
}

TEST_F(MainWindowCommandsTest, AChangedInstructionSetShowsTheWarningPanel) {
  const struct {
    const char* ini;
    bool warning;
  } cases[] = {
      {"[Main]\r\nInstr1=-\r\nInstr2=+\r\n", true},  // an exchange counts as a change
      {"[Main]\r\nInstr5=abc\r\n", true},
      {"[Main]\r\nInstr1=+\r\nInstr8=]\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ini);
    StartWith(c.ini);
    EXPECT_EQ(!w->Ui().pnWarning->isHidden(), c.warning);
  }
  EXPECT_EQ(w->Ui().Label1->text(),
            "WARNING: You have changed default Brainfuck instructions. **Some sources may not "
            "work!** If you want to convert code with default instructions use: Extras -> Convert "
            "to -> Code with my instructions. If you want to restore default BF instructions use "
            "\"Default\" button in Preferences window.");
}

TEST_F(MainWindowCommandsTest, AChosenFontIsInEffectAtOnceAndWrittenAtTheNextClose) {
  struct FontCommand {
    const char* name;
    QAction* (*action)(TfrmMain&);
    const char* control;
    const char* nameKey;
    const char* sizeKey;
  };
  const FontCommand commands[] = {
      {"Source", [](TfrmMain& m) { return m.Actions().Source1; }, "mmInput", "SourceName",
       "SourceSize"},
      {"Output", [](TfrmMain& m) { return m.Actions().Output1; }, "mmOutput", "OutputName",
       "OutputSize"},
      {"Memory", [](TfrmMain& m) { return m.Actions().Memory1; }, "lbMem", "MemoryName",
       "MemorySize"},
      {"Change font", [](TfrmMain& m) { return m.OutputMenu().Changefont1; }, "mmOutput",
       "OutputName", "OutputSize"},
  };
  for (const FontCommand& c : commands) {
    SCOPED_TRACE(c.name);
    Restart();
    QWidget* control = w->findChild<QWidget*>(c.control);
    ASSERT_NE(control, nullptr);

    // Cancelled: nothing changes.
    dialogs.fonts.push_back(std::nullopt);
    c.action(*w)->trigger();
    ASSERT_EQ(dialogs.fontDialogs.size(), 1u);
    // The dialog gets the face the set-up's fonts really show for "Courier New".
    EXPECT_EQ(dialogs.fontDialogs[0].family(), "Liberation Mono");
    EXPECT_EQ(control->font().family(), "Courier New");

    QFont chosen("DejaVu Sans Mono", 13);
    chosen.setBold(true);  // a style is not taken over
    dialogs.fonts.push_back(chosen);
    c.action(*w)->trigger();
    EXPECT_EQ(control->font().family(), "DejaVu Sans Mono");
    EXPECT_EQ(control->font().pointSize(), 13);
    EXPECT_FALSE(control->font().bold());
    EXPECT_FALSE(QFile::exists(ConfigPath())) << "the command itself writes nothing";

    EXPECT_TRUE(w->close());
    const QStringList lines = IniLines(ConfigPath());
    EXPECT_TRUE(lines.contains(QString(c.nameKey) + "=DejaVu Sans Mono"))
        << lines.join(' ').toStdString();
    EXPECT_TRUE(lines.contains(QString(c.sizeKey) + "=13"));
    EXPECT_EQ(lines.filter("=DejaVu Sans Mono").size(), 1);
  }
}

TEST_F(MainWindowCommandsTest, PreferencesSaveShowsTheWarningAndWritesTheFile) {
  const auto saveWith = [&](const std::function<void(TfrmOptions&)> edit) {
    return WhileModal<TfrmOptions>([&] { w->Actions().Preferences1->trigger(); },
                                   [&](TfrmOptions& options) {
                                     edit(options);
                                     options.btnSaveClick();
                                     EXPECT_FALSE(options.isVisible()) << "Save closes";
                                   });
  };
  EXPECT_TRUE(saveWith([](TfrmOptions& options) {
    options.InstructionEdit(1)->setText("-");
    options.InstructionEdit(2)->setText("+");
  }));
  EXPECT_FALSE(w->Ui().pnWarning->isHidden());
  EXPECT_TRUE(IniLines(ConfigPath()).contains("Instr1=-"));
  w->SetSourceBytes("-.");
  w->btnRunClick();
  EXPECT_EQ(w->Ui().mmOutput->Text(), "\x01");  // "-" is the increment now

  EXPECT_TRUE(saveWith([](TfrmOptions& options) { options.btnDefaultClick(); }));
  EXPECT_TRUE(w->Ui().pnWarning->isHidden());
  EXPECT_TRUE(IniLines(ConfigPath()).contains("Instr1=+"));
  EXPECT_TRUE(dialogs.messages.empty());
}

// The instruction count follows a changed instruction set at once; the moves and time stay.
TEST_F(MainWindowCommandsTest, PreferencesRecountTheInstructions) {
  w->SetSourceBytes("++ab");
  w->btnRunClick();
  ASSERT_EQ(Panel(1), "2 instructions");
  const QString moves = Panel(2);
  const QString time = Panel(3);
  const auto saveWith = [&](const std::function<void(TfrmOptions&)>& edit) {
    return WhileModal<TfrmOptions>([&] { w->Actions().Preferences1->trigger(); },
                                   [&](TfrmOptions& options) {
                                     edit(options);
                                     options.btnSaveClick();
                                   });
  };
  ASSERT_TRUE(saveWith([](TfrmOptions& options) { options.InstructionEdit(1)->setText("a"); }));
  EXPECT_EQ(Panel(1), "1 instructions");  // a is the increment now, + a comment
  EXPECT_EQ(Panel(2), moves);
  EXPECT_EQ(Panel(3), time);
  ASSERT_TRUE(saveWith([](TfrmOptions& options) { options.InstructionEdit(2)->setText("b"); }));
  EXPECT_EQ(Panel(1), "2 instructions");
  ASSERT_TRUE(saveWith([](TfrmOptions& options) { options.btnDefaultClick(); }));
  EXPECT_EQ(Panel(1), "2 instructions");
  w->SetSourceBytes("+ab-");
  ASSERT_TRUE(saveWith([](TfrmOptions& options) { options.InstructionEdit(1)->setText("a"); }));
  EXPECT_EQ(Panel(1), "2 instructions");  // a and -
  EXPECT_TRUE(dialogs.messages.empty());
}

// --- Editor change handling and source tools ---------------------------------------------------

TEST_F(MainWindowCommandsTest, TypingCountsBytesAndInstructions) {
  ShowActive();
  w->Ui().mmInput->setFocus();
  QTest::keyClicks(w->Ui().mmInput, "+");
  EXPECT_EQ(Panel(0), "1 bytes");
  EXPECT_EQ(Panel(1), "1 instructions");
  EXPECT_TRUE(w->Document().Modified);

  w->btnRunClick();  // fills the moves and time panels
  ASSERT_FALSE(Panel(2).isEmpty());
  ASSERT_FALSE(Panel(3).isEmpty());
  CaretToEnd(*w->Ui().mmInput);
  QTest::keyClick(w->Ui().mmInput, Qt::Key_Return);
  QTest::keyClicks(w->Ui().mmInput, "-");
  EXPECT_EQ(w->SourceBytes(), "+\r\n-");
  EXPECT_EQ(Panel(0), "4 bytes");
  EXPECT_EQ(Panel(1), "2 instructions");
  EXPECT_EQ(Panel(2), "");
  EXPECT_EQ(Panel(3), "");
}

TEST_F(MainWindowCommandsTest, TheFirstGeneratedProgramAfterStartUp) {
  ShowActive();
  QTest::keyClick(w->Ui().mmInput, Qt::Key_F3);
  const std::string first = w->SourceBytes();
  EXPECT_EQ(first.size(), 262u);
  EXPECT_EQ(std::count(first.begin(), first.end(), '['), 34);
  EXPECT_EQ(std::count(first.begin(), first.end(), ']'), 34);
  EXPECT_EQ(first.substr(0, 6), "++.--[");
  EXPECT_EQ(first.find_first_of(",\r\n"), std::string::npos);
  EXPECT_TRUE(w->Document().Modified);
  EXPECT_EQ(Panel(0), "262 bytes");

  QTest::keyClick(w->Ui().mmInput, Qt::Key_F3);  // the sequence goes on
  EXPECT_NE(w->SourceBytes(), first);
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowCommandsTest, DeleteAllNonBfChars) {
  const QString path = Doc("pure.b");
  WriteBytes(path, "+-><.,[]");
  OpenDocument(path);
  w->Actions().Deleteallnonbfchars1->trigger();
  EXPECT_EQ(w->SourceBytes(), "+-><.,[]");
  EXPECT_FALSE(w->Document().Modified) << "an unchanged text leaves the document alone";

  w->SetSourceBytes("a + b\r\n- c");
  w->Actions().Deleteallnonbfchars1->trigger();
  EXPECT_EQ(w->SourceBytes(), "+-");
  EXPECT_EQ(Panel(0), "2 bytes");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(MainWindowCommandsTest, TheSourceToolsUseTheLoadedInstructionCharacters) {
  StartWith("[Main]\r\nInstr1=a\r\n");
  w->SetSourceBytes("a+ba\r\n-");
  w->Actions().Deleteallnonbfchars1->trigger();
  EXPECT_EQ(w->SourceBytes(), "aa-");

  w->Actions().GeneraterandomBFcode1->trigger();
  const std::string generated = w->SourceBytes();
  EXPECT_EQ(generated.substr(0, 6), "aa.--[");
  EXPECT_EQ(generated.find('+'), std::string::npos);
}

// --- Translations and "Code with my instructions" ----------------------------------------------

TEST_F(MainWindowCommandsTest, TranslationsShowTheirCodeWithTheirSaveFilter) {
  StartWith("[Main]\r\nMemSize=100\r\nInstr1=a\r\n");
  w->SetSourceBytes("a+");  // one increment; the plus is a comment now
  const QString path = Doc("shown.b");
  dialogs.saveFileNames.push_back(path);
  w->Actions().Save1->trigger();

  const struct {
    QAction* action;
    const char* firstLine;
    const char* increment;
    const char* filter;
  } cases[] = {
      {w->Actions().C1, "unsigned int p = 0, memsize = 100;", "++mem[p];", "C files (*.c)|*.c"},
      {w->Actions().Perl1, "#!/usr/bin/perl", "$memory[$p]++;", "Perl files (*.pl)|*.pl"},
      {w->Actions().Pascal1, "const", "Inc(Memory[P]);", "Pascal files (*.pas)|*.pas"},
      {w->Actions().Delphi1, "{$APPTYPE CONSOLE}", "Inc(Memory[P]);", "Pascal files (*.pas)|*.pas"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action->text().toStdString());
    dialogs.saveDialogs.clear();
    QString code;
    const bool shown = WhileModal<TfrmConv>([&] { c.action->trigger(); },
                                            [&](TfrmConv& conv) {
                                              code = conv.mmCode->toPlainText();
                                              dialogs.saveFileNames.push_back(std::nullopt);
                                              conv.btnSaveToFileClick();
                                              conv.btnCloseClick();
                                            });
    ASSERT_TRUE(shown);
    const QStringList lines = code.split('\n');
    EXPECT_EQ(lines.front(), c.firstLine);
    EXPECT_EQ(lines.filter(c.increment).size(), 1);
    EXPECT_TRUE(code.contains("100"));
    ASSERT_EQ(dialogs.saveDialogs.size(), 1u);
    EXPECT_EQ(dialogs.saveDialogs[0].filter, c.filter);
    // The editor and the document are left as they were.
    EXPECT_EQ(w->SourceBytes(), "a+");
    EXPECT_FALSE(w->Document().Modified);
  }
  EXPECT_TRUE(dialogs.messages.empty());
}

// A translation of gigabytes is refused in the error box; the window, its unsaved text and its
// other commands go on as before.
TEST_F(MainWindowCommandsTest, ATranslationTooLargeIsRefusedAndTheWindowGoesOn) {
  const std::string deep = "unsaved " + std::string(50000, '[') + std::string(50000, ']');
  w->SetSourceBytes(deep);
  ASSERT_TRUE(w->Document().Modified);
  for (QAction* action :
       {w->Actions().C1, w->Actions().Perl1, w->Actions().Pascal1, w->Actions().Delphi1}) {
    SCOPED_TRACE(action->text().toStdString());
    dialogs.errors.clear();
    EXPECT_FALSE(ShowsModal([&] { action->trigger(); }));
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_TRUE(dialogs.errors[0].contains("MiB allowed")) << dialogs.errors[0].toStdString();
    EXPECT_EQ(w->SourceBytes(), deep);
    EXPECT_TRUE(w->Document().Modified);
  }
  // The window still translates what fits.
  w->SetSourceBytes("+.");
  EXPECT_TRUE(WhileModal<TfrmConv>([&] { w->Actions().C1->trigger(); },
                                   [&](TfrmConv& conv) { conv.btnCloseClick(); }));
}

TEST_F(MainWindowCommandsTest, CodeWithMyInstructionsRefusesTheStandardSet) {
  const QString path = Doc("std.b");
  WriteBytes(path, "+- text");
  OpenDocument(path);
  w->Actions().Codewithmyinstructions1->trigger();
  EXPECT_EQ(dialogs.messages,
            std::vector<QString>{"You doesn't changed default Brainfuck instructions. You can "
                                 "change it using Preferences window!"});
  EXPECT_EQ(w->SourceBytes(), "+- text");
  EXPECT_FALSE(w->Document().Modified);
}

TEST_F(MainWindowCommandsTest, CodeWithMyInstructionsRewritesIntoTheUsersCharacters) {
  StartWith("[Main]\r\nInstr1=a\r\nInstr2=+\r\n");
  const QString path = Doc("mine.b");
  WriteBytes(path, "xyz");
  OpenDocument(path);
  w->Actions()
      .Codewithmyinstructions1->trigger();  // nothing to replace: the document stays unmodified
  EXPECT_EQ(w->SourceBytes(), "xyz");
  EXPECT_FALSE(w->Document().Modified);

  w->SetSourceBytes("a+-\r\n+[.]");
  w->Actions().Codewithmyinstructions1->trigger();
  // Each character is looked up once: + becomes a and - becomes +, never a twice.
  EXPECT_EQ(w->SourceBytes(), "aa+\r\na[.]");
  EXPECT_TRUE(w->Document().Modified);
  EXPECT_EQ(Panel(1), "7 instructions");
  EXPECT_TRUE(dialogs.messages.empty());
}

// --- About ------------------------------------------------------------------------------------

TEST_F(MainWindowCommandsTest, TheBrainfuckCommandOpensBothPagesEveryTime) {
  const auto url = [](std::string_view page) {
    return QUrl(QString::fromLatin1(page.data(), static_cast<qsizetype>(page.size())));
  };
  const std::vector<QUrl> pages = {url(kLanguageReferencePage), url(kEncyclopaediaPage)};
  w->Actions().Brainfuck1->trigger();
  EXPECT_EQ(dialogs.openedUrls, pages);
  w->Actions().Brainfuck1->trigger();
  ASSERT_EQ(dialogs.openedUrls.size(), 4u);
  EXPECT_EQ(dialogs.openedUrls[2], pages[0]);
  EXPECT_EQ(dialogs.openedUrls[3], pages[1]);
}

// --- Compile ----------------------------------------------------------------------------------

// The compile commands write their temporary files into the current folder: each test gets its
// own, and a fake "bfd.com" in the compiler folder that reports what it is told.
class MainWindowCompileTest : public MainWindowCommandsTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(workDir.isValid());
    oldCurrent_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(workDir.path()));
    MainWindowCommandsTest::SetUp();
  }
  void TearDown() override {
    MainWindowCommandsTest::TearDown();
    QDir::setCurrent(oldCurrent_);
  }

  // A compiler that keeps a copy of its source, prints `answer` and, when `makes`, writes the
  // program beside its source as the real one does.
  void FakeCompiler(const std::string& answer, bool makes) {
    const QString compiler = compilerDir.filePath("bfd.com");
    WriteBytes(compiler, "#!/bin/sh\ncp \"$1\" '" + SourceCopy().toStdString() +
                             "'\nprintf '%s' '" + answer + "'\n" +
                             (makes ? "printf 'MZ program' > \"${1%.b}.com\"\n" : ""));
    ASSERT_TRUE(
        QFile::setPermissions(compiler, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QFile::remove(SourceCopy());
  }
  QString SourceCopy() const { return compilerDir.filePath("source.copy"); }
  QStringList WorkFiles() const { return QDir(workDir.path()).entryList(QDir::Files); }

  // A saved document holding `text`.
  void SavedDocument(const QString& path, const std::string& text) {
    w->SetSourceBytes(text);
    dialogs.saveFileNames.push_back(path);
    w->Actions().Save1->trigger();
    ASSERT_FALSE(w->Document().Modified);
  }

  QTemporaryDir workDir;

 private:
  QString oldCurrent_;
};

TEST_F(MainWindowCompileTest, CompileReportsEachMarker) {
  const QString source = Doc("hello.b");
  const QString target = Doc("hello.com");
  const struct {
    const char* answer;
    bool makes;
    QString message;
    bool copied;
  } cases[] = {
      {"File assembled\r\n", true, "Compiled successful and saved to: \n" + target, true},
      {"ERR: File\r\n", false, "Error when processing files", false},
      {"ERR: Loop\r\n", false,
       "Serious syntax error. Probably: At least one wrong loop like \"][\"", false},
      {"WRN: Range\r\n", true, "File compiled, but warning found.", false},
      {"all fine\r\n", false, "I dunno what happened...", false},
  };
  SavedDocument(source, "+++ print\r\n.");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    FakeCompiler(c.answer, c.makes);
    QFile::remove(target);
    dialogs.messages.clear();
    w->Actions().Compile2->trigger();
    EXPECT_EQ(dialogs.messages, std::vector<QString>{c.message});
    EXPECT_TRUE(dialogs.errors.empty());
    EXPECT_EQ(ReadBytes(SourceCopy()), "+++.\r\n");
    EXPECT_EQ(ReadBytes(target), c.copied ? "MZ program" : "<missing>");
    EXPECT_TRUE(WorkFiles().isEmpty()) << WorkFiles().join(' ').toStdString();
  }
  EXPECT_TRUE(dialogs.questions.empty());
}

// Stands in for DOSBox: records what it was asked to start and what lay in the folder then.
class RecordingDosRunner final : public DosProgramRunner {
 public:
  bool installed = true;
  std::vector<std::pair<QString, QString>> runs;
  QStringList filesThen;
  bool RunAndWait(const QString& folder, const QString& program) override {
    runs.emplace_back(folder, program);
    filesThen = QDir(folder).entryList(QDir::Files);
    return installed;
  }
};

TEST_F(MainWindowCompileTest, CompileAndRunStartsTheProgramThenRemovesIt) {
  RecordingDosRunner runner;
  w = std::make_unique<TfrmMain>(dialogs, std::filesystem::path(settingsDir.path().toStdString()),
                                 compilerDir.path(), &runner);
  FakeCompiler("File assembled\r\n", true);
  w->SetSourceBytes("+.");  // never saved: this command does not care
  w->Actions().Compileandrun1->trigger();
  ASSERT_EQ(runner.runs.size(), 1u);
  EXPECT_EQ(QFileInfo(runner.runs[0].first).canonicalFilePath(),
            QFileInfo(workDir.path()).canonicalFilePath());
  EXPECT_TRUE(runner.runs[0].second.startsWith("temp"));
  EXPECT_TRUE(runner.runs[0].second.endsWith(".com"));
  EXPECT_TRUE(runner.filesThen.contains(runner.runs[0].second));
  EXPECT_TRUE(dialogs.messages.empty());
  EXPECT_TRUE(WorkFiles().isEmpty()) << WorkFiles().join(' ').toStdString();

  // Without an emulator the user is told so, and nothing is left behind either.
  runner.installed = false;
  w->Actions().Compileandrun1->trigger();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_TRUE(dialogs.messages[0].contains("DOSBox"));
  EXPECT_TRUE(WorkFiles().isEmpty());

  // After an error marker there is no program to start.
  dialogs.messages.clear();
  FakeCompiler("ERR: Loop\r\n", false);
  w->Actions().Compileandrun1->trigger();
  EXPECT_EQ(runner.runs.size(), 2u);
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

TEST_F(MainWindowCompileTest, CompileRefusesUntilTheDocumentIsSavedOrTheCompilerIsThere) {
  w->SetSourceBytes("+.");
  w->Actions().Compile2->trigger();  // never saved
  EXPECT_EQ(dialogs.messages,
            std::vector<QString>{"File must be saved if you want to compile it! You can Compile "
                                 "and run without saveing."});
  EXPECT_TRUE(dialogs.questions.empty());

  SavedDocument(Doc("p.b"), "+.");
  dialogs.messages.clear();
  w->Actions().Compile2->trigger();  // the compiler folder is empty
  EXPECT_EQ(dialogs.messages, std::vector<QString>{"ERROR: Compiler (\"bfd.com\") not found!"});
  EXPECT_TRUE(WorkFiles().isEmpty());
}

TEST_F(MainWindowCompileTest, CompileOfAModifiedDocumentAsksFirst) {
  const QString source = Doc("m.b");
  SavedDocument(source, "+.");
  FakeCompiler("File assembled\r\n", true);
  w->SetSourceBytes("++.");

  dialogs.yesNoCancelAnswers.push_back(IDCANCEL);
  w->Actions().Compile2->trigger();
  EXPECT_FALSE(QFile::exists(SourceCopy())) << "cancelled before the compiler ran";
  EXPECT_TRUE(dialogs.messages.empty());

  // No: the editor's text is compiled, the file keeps its old content.
  dialogs.yesNoCancelAnswers.push_back(IDNO);
  w->Actions().Compile2->trigger();
  EXPECT_EQ(ReadBytes(SourceCopy()), "++.\r\n");
  EXPECT_EQ(ReadBytes(source), "+.");
  EXPECT_EQ(ReadBytes(Doc("m.com")), "MZ program");
  ASSERT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(dialogs.questions[1].text, kQuestion);
  EXPECT_TRUE(w->Document().Modified);
}

TEST_F(MainWindowCompileTest, TheCompilerGetsTheProgramInStandardCharacters) {
  StartWith("[Main]\r\nInstr1=a\r\nInstr5=!\r\n");
  FakeCompiler("ERR: Loop\r\n", false);  // makes no program, so nothing is started afterwards
  w->SetSourceBytes("aa+ [-]\r\n! done.");
  w->Actions().Compileandrun1->trigger();  // works on a document that was never saved
  EXPECT_EQ(ReadBytes(SourceCopy()), "++[-].\r\n");
  EXPECT_EQ(
      dialogs.messages,
      std::vector<QString>{"Serious syntax error. Probably: At least one wrong loop like \"][\""});
  EXPECT_TRUE(WorkFiles().isEmpty());
}

}  // namespace
}  // namespace tw

TW_QT_TEST_MAIN()
