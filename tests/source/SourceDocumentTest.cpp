/*
 * Drives a SourceDocument through New, Open, Save, Save As and close, with a fake editor view and
 * scripted dialogs in place of the window. A test builds a DocumentFixture, queues the dialog
 * answers, runs a command, then compares the editor text, the file name, the modified flag, the
 * recorded dialogs and the files in a temporary folder. Answers must be queued before the command
 * runs, because a dialog that finds its queue empty fails the test and counts as cancelled. A
 * parameterised test crosses New, Open and close with the answers to the save question.
 */
#include "source/SourceDocument.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/source/FakeDocumentView.h"
#include "tests/support/FakeDialogService.h"

namespace tw {
namespace {

// A plain class instead of a gtest fixture, so that a test can build a fresh one in each round of
// a loop or inside a lambda.
class DocumentFixture {
 public:
  // The view and the document refer to each other: doc is built from view, and view gets its
  // pointer back once doc exists.
  DocumentFixture() : view(dialogs), doc(view, dialogs) { view.document = &doc; }

  QString Path(const QString& name) const { return dir.filePath(name); }
  // Returns void because ASSERT_TRUE needs that; a failed open ends this helper but not the test
  // that called it. Without the Text flag the bytes reach the file as given, CR and LF included.
  void Write(const QString& name, const std::string& bytes) const {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes.data(), static_cast<qint64>(bytes.size()));
  }
  // The marker keeps a file that cannot be opened apart from an empty one, which reads as an empty
  // string.
  std::string Read(const QString& name) const {
    QFile f(Path(name));
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return f.readAll().toStdString();
  }
  // The user types: the text changes and the change handler runs.
  void Edit(const std::string& text) { view.SetEditorText(text); }
  // A document opened from "doc.b" and then edited.
  void NamedAndEdited() {
    // The file on disk differs from the edited text, so reading it back later tells whether a save
    // took place.
    Write("doc.b", "old file");
    // The name is set directly instead of through Open, which keeps the dialog records empty and
    // leaves Edit as the one change counted so far.
    doc.FileName = Path("doc.b");
    Edit("+++ edited\r\n");
  }

  QTemporaryDir dir;
  // Members are constructed in this order: view takes dialogs, and doc takes both, so dialogs must
  // stay above view and view above doc.
  FakeDialogService dialogs;
  FakeDocumentView view;
  SourceDocument doc;
};

enum class Command { New, Open, Close };

// The result becomes part of generated test names, where gtest accepts only letters, digits and
// underscores.
const char* Name(Command c) {
  switch (c) {
    case Command::New:
      return "New";
    case Command::Open:
      return "Open";
    default:
      return "Close";
  }
}

// Runs a command; for the close, whether the window may close.
bool RunCommand(SourceDocument& doc, Command c) {
  switch (c) {
    case Command::New:
      doc.New1Click();
      return true;
    case Command::Open:
      doc.Open1Click();
      return true;
    default:
      return doc.FormCloseQuery();
  }
}

// One way through the save question: what is answered, the state before it, and what must have
// happened afterwards.
struct AnswerRow {
  const char* name;
  int answer;
  bool named;                         // the document has a file name
  // Three states: nullopt means no save dialog may appear, a null pointer means it appears and is
  // cancelled, and a string is the name chosen in it.
  std::optional<const char*> saveAs;  // the save dialog's answer, when it is shown
  bool goesOn;                        // the command is carried out
  // Separate from goesOn because the answer No carries the command out without writing the file.
  bool saved;
};

const AnswerRow kAnswerRows[] = {
    {"Yes_named", IDYES, true, std::nullopt, true, true},
    {"Yes_unnamed_name_chosen", IDYES, false, "chosen.b", true, true},
    {"Yes_then_save_dialog_cancelled", IDYES, false, nullptr, false, false},
    {"No", IDNO, true, std::nullopt, true, false},
    {"Cancel", IDCANCEL, true, std::nullopt, false, false},
};

class QuestionAnswers : public ::testing::TestWithParam<std::tuple<Command, AnswerRow>> {};

// Runs one command on an edited document with one answer, then checks either the finished command
// or a document left as it was.
TEST_P(QuestionAnswers, EveryAnswerForNewOpenAndClose) {
  const auto [command, row] = GetParam();
  DocumentFixture f;
  if (row.named) {
    f.NamedAndEdited();
  } else {
    // FileName stays empty here, so the answer Yes has to lead on to the save dialog.
    f.Edit("+++ edited\r\n");
  }
  const QString nameBefore = f.doc.FileName;
  f.Write("other.b", "-- other\n");

  f.dialogs.yesNoCancelAnswers.push_back(row.answer);
  // The outer optional decides whether an answer is queued at all; a null pointer inside it is
  // queued as nullopt, which the fake returns as a cancelled dialog.
  if (row.saveAs) {
    f.dialogs.saveFileNames.push_back(*row.saveAs ? std::optional(f.Path(*row.saveAs))
                                                  : std::nullopt);
  }
  // Queued only if the command gets as far as the open dialog. For a stopped command the leftover
  // answer would make AllAnswered fail below.
  if (row.goesOn && command == Command::Open) f.dialogs.openFileNames.push_back(f.Path("other.b"));

  const bool mayClose = RunCommand(f.doc, command);

  // ASSERT and not EXPECT, since the next lines index the first question.
  ASSERT_EQ(f.dialogs.questions.size(), 1u);
  EXPECT_EQ(f.dialogs.questions[0].text, "File modified, save ?");
  EXPECT_EQ(f.dialogs.questions[0].caption, "Save it?");
  // Catches a dialog that was expected but did not appear; one that appears unexpectedly already
  // fails inside the fake.
  EXPECT_TRUE(f.dialogs.AllAnswered());
  EXPECT_TRUE(f.dialogs.errors.empty());

  const QString target = row.named ? "doc.b" : "chosen.b";
  // Three outcomes: a save leaves the edited text, an unsaved named document keeps "old file", and
  // an unsaved unnamed one has created nothing, so "chosen.b" reads as "<missing>".
  EXPECT_EQ(f.Read(target), row.saved ? "+++ edited\r\n" : (row.named ? "old file" : "<missing>"));

  if (row.goesOn) {
    switch (command) {
      case Command::New:
        EXPECT_EQ(f.view.text, "");
        EXPECT_EQ(f.doc.FileName, "");
        break;
      case Command::Open:
        EXPECT_EQ(f.view.text, "-- other\r\n");
        EXPECT_EQ(f.doc.FileName, f.Path("other.b"));
        break;
      case Command::Close:
        EXPECT_TRUE(mayClose);
        break;
    }
    if (command != Command::Close) {
      EXPECT_FALSE(f.doc.Modified);  // also though setting the text ran the change handler
      // One change from the typing in the setup and one from the command replacing the text.
      EXPECT_EQ(f.view.changes, 2);
      EXPECT_EQ(f.view.output, "");
    }
  } else {
    EXPECT_EQ(f.view.text, "+++ edited\r\n");
    EXPECT_TRUE(f.doc.Modified);
    // Compared with the name from before the command, which is empty in the row where the save
    // dialog is cancelled.
    EXPECT_EQ(f.doc.FileName, nameBefore);
    // No test here sets this text; it is what the fake view starts with, so finding it shows that
    // the output was not cleared.
    EXPECT_EQ(f.view.output, "earlier output");
    EXPECT_TRUE(f.dialogs.openDialogs.empty());
    if (command == Command::Close) {
      EXPECT_FALSE(mayClose);
    }
  }
  // The settings are written on every close attempt, before anything is asked.
  if (command == Command::Close) {
    EXPECT_EQ(f.view.settingsWrites, 1);
    EXPECT_EQ(f.view.questionsBeforeSettings, 0u);
  } else {
    EXPECT_EQ(f.view.settingsWrites, 0);
  }
}

// Three commands times five rows give fifteen tests, with names such as
// SourceDocument/QuestionAnswers.EveryAnswerForNewOpenAndClose/Open_Yes_named.
INSTANTIATE_TEST_SUITE_P(SourceDocument, QuestionAnswers,
                         ::testing::Combine(::testing::Values(Command::New, Command::Open,
                                                              Command::Close),
                                            ::testing::ValuesIn(kAnswerRows)),
                         [](const auto& p) {
                           return std::string(Name(std::get<0>(p.param))) + "_" +
                                  std::get<1>(p.param).name;
                         });

// No answer to the save question is queued, so asking it would fail the test at once. One document
// goes through a cancelled Open, then New, then close.
TEST(SourceDocument, NothingIsAskedWhenUnmodified) {
  DocumentFixture f;
  f.Write("doc.b", "+");
  f.doc.FileName = f.Path("doc.b");

  f.dialogs.openFileNames.push_back(std::nullopt);
  f.doc.Open1Click();  // cancelled: nothing changes
  EXPECT_EQ(f.doc.FileName, f.Path("doc.b"));
  EXPECT_EQ(f.view.output, "earlier output");

  f.doc.New1Click();
  EXPECT_EQ(f.doc.FileName, "");
  EXPECT_FALSE(f.doc.Modified);

  EXPECT_TRUE(f.doc.FormCloseQuery());
  // Closing writes the settings even when there is nothing to save.
  EXPECT_EQ(f.view.settingsWrites, 1);
  EXPECT_TRUE(f.dialogs.questions.empty());
  EXPECT_TRUE(f.dialogs.AllAnswered());
}

// While a program runs, New, Open and close must show one message and do nothing else.
TEST(SourceDocument, GuardsWhileExecuting) {
  const struct {
    Command command;
    const char* message;
  } cases[] = {
      {Command::New, "Cannot create new file while BF is executing."},
      {Command::Open, "Cannot open file while BF is executing."},
      {Command::Close, "Cannot exit while BF is executing."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Name(c.command));
    DocumentFixture f;
    // The document is edited on purpose: without the guard the save question would come up, so
    // this also shows that the guard is checked before the question.
    f.NamedAndEdited();
    f.view.executing = true;
    const bool mayClose = RunCommand(f.doc, c.command);
    ASSERT_EQ(f.dialogs.messages.size(), 1u);
    EXPECT_EQ(f.dialogs.messages[0], c.message);
    EXPECT_TRUE(f.dialogs.questions.empty());
    EXPECT_TRUE(f.dialogs.openDialogs.empty());
    EXPECT_TRUE(f.dialogs.saveDialogs.empty());
    EXPECT_EQ(f.view.settingsWrites, 0);  // a refused close writes nothing
    EXPECT_EQ(f.view.text, "+++ edited\r\n");
    EXPECT_EQ(f.view.output, "earlier output");
    EXPECT_EQ(f.doc.FileName, f.Path("doc.b"));
    EXPECT_TRUE(f.doc.Modified);
    EXPECT_EQ(f.Read("doc.b"), "old file");
    if (c.command == Command::Close) {
      EXPECT_FALSE(mayClose);
    }
  }
}

// Both save commands must work while a program runs, without the message that stops New, Open and
// close.
TEST(SourceDocument, SaveAndSaveAsHaveNoGuard) {
  DocumentFixture f;
  f.NamedAndEdited();
  f.view.executing = true;
  f.doc.Save1Click();
  EXPECT_EQ(f.Read("doc.b"), "+++ edited\r\n");

  f.dialogs.saveFileNames.push_back(f.Path("copy.b"));
  f.doc.Saveas1Click();
  EXPECT_EQ(f.Read("copy.b"), "+++ edited\r\n");
  EXPECT_TRUE(f.dialogs.messages.empty());
}

TEST(SourceDocument, SaveOfANamedDocumentWritesAtOnce) {
  DocumentFixture f;
  f.NamedAndEdited();
  // The length is passed because the text holds a zero byte, where a plain string literal would
  // end after "a". The six bytes are a, NUL, b, CR, LF and 0xFF, and all must reach the file
  // unchanged.
  f.Edit(std::string("a\0b\r\n\xFF", 6));
  f.doc.Save1Click();
  EXPECT_TRUE(f.dialogs.saveDialogs.empty());
  EXPECT_EQ(f.Read("doc.b"), std::string("a\0b\r\n\xFF", 6));
  EXPECT_FALSE(f.doc.Modified);
  EXPECT_EQ(f.doc.FileName, f.Path("doc.b"));
}

TEST(SourceDocument, DialogsAsTheFileMenuShowsThem) {
  DocumentFixture f;
  // The new document has no name, so Save asks for one although nothing has been modified.
  f.dialogs.saveFileNames.push_back(f.Path("new.b"));
  f.doc.Save1Click();  // an empty text becomes an empty file
  EXPECT_EQ(f.Read("new.b"), "");
  EXPECT_EQ(f.doc.FileName, f.Path("new.b"));

  f.dialogs.openFileNames.push_back(std::nullopt);
  f.doc.Open1Click();

  ASSERT_EQ(f.dialogs.saveDialogs.size(), 1u);
  const FileDialogSpec& save = f.dialogs.saveDialogs[0];
  EXPECT_EQ(save.filter, "BF files (*.b)|*.b");
  EXPECT_EQ(save.defaultExtension, "b");
  EXPECT_EQ(save.startFolder, QDir::currentPath());
  ASSERT_EQ(f.dialogs.openDialogs.size(), 1u);
  const FileDialogSpec& open = f.dialogs.openDialogs[0];
  EXPECT_EQ(open.filter, "BF files (*.b)|*.b|All files (*.*)|*.*");
  EXPECT_EQ(open.defaultExtension, "");
  // Still the current folder, although the document was just saved in the temporary one: the start
  // folder does not follow FileName.
  EXPECT_EQ(open.startFolder, QDir::currentPath());
}

// Save As drops the old name even when its dialog is cancelled, while the old file and the
// modified flag stay as they were.
TEST(SourceDocument, SaveAsCancelledLeavesNoFileName) {
  DocumentFixture f;
  f.NamedAndEdited();
  f.dialogs.saveFileNames.push_back(std::nullopt);
  f.doc.Saveas1Click();
  EXPECT_EQ(f.doc.FileName, "");
  EXPECT_TRUE(f.doc.Modified);
  EXPECT_EQ(f.Read("doc.b"), "old file");

  // So the next Save asks for a name again.
  f.dialogs.saveFileNames.push_back(f.Path("later.b"));
  f.doc.Save1Click();
  // The first dialog came from the cancelled Save As, the second from this Save.
  EXPECT_EQ(f.dialogs.saveDialogs.size(), 2u);
  EXPECT_EQ(f.Read("later.b"), "+++ edited\r\n");
  EXPECT_FALSE(f.doc.Modified);

  // Cancelling does not make a saved document modified.
  f.dialogs.saveFileNames.push_back(std::nullopt);
  f.doc.Saveas1Click();
  EXPECT_FALSE(f.doc.Modified);
  EXPECT_EQ(f.doc.FileName, "");
}

TEST(SourceDocument, OpenLoadsWithCrLfLineBreaks) {
  DocumentFixture f;
  f.Write("lf.b", "+\n-\r.");
  f.dialogs.openFileNames.push_back(f.Path("lf.b"));
  f.doc.Open1Click();
  EXPECT_EQ(f.view.text, "+\r\n-\r\n.");
  // Saving writes the editor's text as it stands, so the file's LF and lone CR are not restored:
  // "+\n-\r." comes back as "+\r\n-\r\n.".
  f.doc.Save1Click();
  EXPECT_EQ(f.Read("lf.b"), "+\r\n-\r\n.");
}

// Covers a path that does not exist and one that is a folder. In both cases the load must fail
// before the text, the name or the output is touched.
TEST(SourceDocument, UnreadableFileChangesNothing) {
  for (const char* name : {"missing.b", "folder.b"}) {
    SCOPED_TRACE(name);
    DocumentFixture f;
    ASSERT_TRUE(QDir(f.dir.path()).mkdir("folder.b"));
    f.NamedAndEdited();
    // No lets the command pass the save question, so that the failing load itself is reached.
    f.dialogs.yesNoCancelAnswers.push_back(IDNO);
    f.dialogs.openFileNames.push_back(f.Path(name));
    f.doc.Open1Click();
    ASSERT_EQ(f.dialogs.errors.size(), 1u);
    EXPECT_TRUE(f.dialogs.errors[0].contains(QDir::toNativeSeparators(f.Path(name))));
    EXPECT_EQ(f.view.text, "+++ edited\r\n");
    // The one change is the edit in the setup; clearing the text and putting it back would count
    // as more.
    EXPECT_EQ(f.view.changes, 1);
    EXPECT_EQ(f.doc.FileName, f.Path("doc.b"));
    EXPECT_TRUE(f.doc.Modified);
    EXPECT_EQ(f.view.output, "earlier output");
  }
}

// A file named on the command line goes through Open's checks and errors, only without the
// dialog: both roads must leave the same document and show the same boxes.
TEST(SourceDocument, OpenFileActsAsOpenWithTheFileChosen) {
  // Holds copies of the results, so they can be compared after the fixture and its folder are
  // gone.
  struct Outcome {
    std::string text, output;
    QString fileName;
    bool modified;
    std::vector<QString> messages, errors;
    std::size_t questions;
  };
  const auto run = [](const char* name, bool executing, bool edited, bool viaDialog) {
    DocumentFixture f;
    f.Write("prog.b", "+[-]\n.");
    // EXPECT, because the lambda returns a value and ASSERT works only in functions returning
    // void.
    EXPECT_TRUE(QDir(f.dir.path()).mkdir("folder.b"));
    if (edited) f.NamedAndEdited();
    f.view.executing = executing;
    // Queued for all cases but used only when the question comes up, which is why this test does
    // not check AllAnswered.
    f.dialogs.yesNoCancelAnswers.push_back(IDNO);
    if (viaDialog) {
      f.dialogs.openFileNames.push_back(f.Path(name));
      f.doc.Open1Click();
    } else {
      f.doc.OpenFile(f.Path(name));
    }
    Outcome o{f.view.text,
              f.view.output,
              f.doc.FileName,
              f.doc.Modified,
              f.dialogs.messages,
              f.dialogs.errors,
              f.dialogs.questions.size()};
    // The two runs use two folders.
    for (QString* t : {&o.fileName}) t->replace(f.dir.path(), "<dir>");
    // Error texts show the path with native separators, so the folder is searched for in that
    // form.
    for (QString& e : o.errors) e.replace(QDir::toNativeSeparators(f.dir.path()), "<dir>");
    return o;
  };
  const struct {
    const char* name;
    bool executing, edited;
  } cases[] = {{"prog.b", false, false},
               {"prog.b", false, true},
               {"missing.b", false, false},
               {"folder.b", false, true},
               {"prog.b", true, true}};
  // Both runs start from the same state and differ only in the way the file name arrives.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.executing ? " executing" : "") +
                 (c.edited ? " edited" : ""));
    const Outcome open = run(c.name, c.executing, c.edited, true);
    const Outcome file = run(c.name, c.executing, c.edited, false);
    EXPECT_EQ(file.text, open.text);
    EXPECT_EQ(file.output, open.output);
    EXPECT_EQ(file.fileName, open.fileName);
    EXPECT_EQ(file.modified, open.modified);
    EXPECT_EQ(file.messages, open.messages);
    EXPECT_EQ(file.errors, open.errors);
    EXPECT_EQ(file.questions, open.questions);
  }
  // And what the shared road does, once: the file is loaded with CR LF line breaks.
  const Outcome loaded = run("prog.b", false, false, false);
  EXPECT_EQ(loaded.text, "+[-]\r\n.");
  EXPECT_EQ(loaded.fileName, "<dir>/prog.b");
  EXPECT_FALSE(loaded.modified);
  EXPECT_EQ(run("missing.b", false, false, false).errors.size(), 1u);
}

TEST(SourceDocument, ARelativeFileNameIsTakenFromTheCurrentFolder) {
  DocumentFixture f;
  f.Write("prog.b", "+");
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(f.dir.path()));
  f.doc.OpenFile("prog.b");
  // The current folder belongs to the whole process, so it is put back before the checks and
  // before the temporary folder is removed.
  QDir::setCurrent(before);
  // The relative name must be stored as a full path, or it would point elsewhere once the current
  // folder changes.
  EXPECT_EQ(f.doc.FileName, f.Path("prog.b"));
  EXPECT_EQ(f.view.text, "+");
}

TEST(SourceDocument, UnwritableFileKeepsTheDocumentModified) {
  DocumentFixture f;
  f.NamedAndEdited();
  // A folder where the file should be: the dialog takes the name (its folder exists), the
  // write fails.
  const QString target = f.Path("taken.b");
  ASSERT_TRUE(QDir(f.dir.path()).mkdir("taken.b"));
  f.dialogs.saveFileNames.push_back(target);
  f.doc.Saveas1Click();
  ASSERT_EQ(f.dialogs.errors.size(), 1u);
  EXPECT_TRUE(f.dialogs.errors[0].contains(QDir::toNativeSeparators(target)))
      << f.dialogs.errors[0].toStdString();
  EXPECT_TRUE(f.doc.Modified);
  EXPECT_EQ(f.doc.FileName, target);  // the name from the dialog stays
  EXPECT_EQ(f.Read("doc.b"), "old file");
  EXPECT_EQ(f.view.text, "+++ edited\r\n");
}

TEST(SourceDocument, FailedSaveInTheQuestionEndsTheCommand) {
  for (Command command : {Command::New, Command::Open, Command::Close}) {
    SCOPED_TRACE(Name(command));
    DocumentFixture f;
    // A regular file stands where the path needs a folder, so writing "plain/prog.b" fails
    // whatever the user's permissions are.
    f.Write("plain", "");
    f.doc.FileName = f.Path("plain/prog.b");
    f.Edit("+++ edited\r\n");
    f.dialogs.yesNoCancelAnswers.push_back(IDYES);
    const bool mayClose = RunCommand(f.doc, command);
    // The failed save is reported once and then counts like Cancel: New keeps the text, Open shows
    // no dialog and the window stays open.
    EXPECT_EQ(f.dialogs.errors.size(), 1u);
    EXPECT_TRUE(f.dialogs.openDialogs.empty());
    EXPECT_EQ(f.view.text, "+++ edited\r\n");
    EXPECT_EQ(f.view.output, "earlier output");
    EXPECT_TRUE(f.doc.Modified);
    if (command == Command::Close) {
      EXPECT_FALSE(mayClose);
    }
  }
}

// A settings error must be shown unchanged but must not stop the close, or the user could not
// leave while the settings file cannot be written.
TEST(SourceDocument, CloseGoesOnAfterTheSettingsCouldNotBeWritten) {
  DocumentFixture f;
  f.Edit("+");
  f.view.settingsError = QStringLiteral("Cannot create file \"config.ini\". Permission denied");
  f.dialogs.yesNoCancelAnswers.push_back(IDNO);
  EXPECT_TRUE(f.doc.FormCloseQuery());
  ASSERT_EQ(f.dialogs.errors.size(), 1u);
  EXPECT_EQ(f.dialogs.errors[0], *f.view.settingsError);
  EXPECT_EQ(f.dialogs.questions.size(), 1u);  // the document is still protected
}

}  // namespace
}  // namespace tw
