#include "compiler/CompileCommands.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "compiler/ConsoleApp.h"

namespace tw {

namespace {

const char kCompiler[] = "bfd.com";

const QString kNotFound = QStringLiteral("ERROR: Compiler (\"bfd.com\") not found!");
const QString kMustSave = QStringLiteral(
    "File must be saved if you want to compile it! You can Compile and run without saveing.");
const QString kSaved = QStringLiteral("Compiled successful and saved to: ");
const QString kFileError = QStringLiteral("Error when processing files");
const QString kLoopError =
    QStringLiteral("Serious syntax error. Probably: At least one wrong loop like \"][\"");
const QString kWarning = QStringLiteral("File compiled, but warning found.");
const QString kUnknown = QStringLiteral("I dunno what happened...");
const QString kSourceIsTarget = QStringLiteral(
    "The source file \"%1\" has the name the compiled program would get, so compiling would "
    "replace it. Save the source under another name (for example with the extension \".b\") "
    "and compile again.");
const QString kNoEmulator = QStringLiteral(
    "The program was compiled, but no DOS emulator was found to run it. Install DOSBox (the "
    "package \"dosbox\") to run compiled programs.");

bool Has(const std::string& answer, const char* marker) {
  return answer.find(marker) != std::string::npos;
}

// Whether two paths name one file, also through links or "..".
bool SameFile(const QString& a, const QString& b) {
  const QFileInfo first(a);
  const QFileInfo second(b);
  if (first.absoluteFilePath() == second.absoluteFilePath()) return true;
  return first.exists() && second.exists() &&
         first.canonicalFilePath() == second.canonicalFilePath();
}

// Anything of that name, a dangling link included, belongs to someone.
bool Occupied(const QString& path) {
  std::error_code ec;
  return std::filesystem::symlink_status(QFile::encodeName(path).toStdString(), ec).type() !=
         std::filesystem::file_type::not_found;
}

std::string Local(const QString& text) {
  return text.toLocal8Bit().toStdString();
}

}  // namespace

// One pass's temporary files in the current directory. Whatever of them exists when the pass
// ends is removed; the names were free when the pass began, so none of them is the user's.
struct CompileCommands::Pass {
  bool ready = false;   // the compiler was found and the source written
  QString sourceName;   // "temp" + N + ".b"
  QString programName;  // "temp" + N + ".com", made by the compiler
  QString sourcePath;
  QString programPath;

  Pass() = default;
  Pass(const Pass&) = delete;
  Pass& operator=(const Pass&) = delete;
  ~Pass() {
    if (sourcePath.isEmpty()) return;
    QFile::remove(sourcePath);
    QFile::remove(programPath);
  }
};

CompileCommands::CompileCommands(CompileDocument& document, DialogService& dialogs,
                                 RandomSource& random, InstructionTransform toDefaultInstructions,
                                 DosProgramRunner& dosRunner, QString compilerDir)
    : document_(document),
      dialogs_(dialogs),
      random_(random),
      toDefaultInstructions_(std::move(toDefaultInstructions)),
      dosRunner_(dosRunner),
      compilerDir_(std::move(compilerDir)) {}

QString CompileTarget(const QString& fileName) {
  const QFileInfo source(fileName);
  return source.absolutePath() + QLatin1Char('/') + source.completeBaseName() +
         QStringLiteral(".com");
}

void CompileCommands::Prepare(QWidget* parent, Pass& pass) {
  if (!QFileInfo(QDir(compilerDir_).filePath(QString::fromLatin1(kCompiler))).isFile()) {
    Message(parent, kNotFound);
    return;
  }
  const std::uint32_t drawn = random_.RandomBelow(999);
  std::string program = toDefaultInstructions_(document_.EditorBytes());
  if (!program.empty()) program += "\r\n";

  // Qt gives an empty current path when the folder has gone, which would put the files in
  // the root folder.
  std::error_code ec;
  const std::filesystem::path current = std::filesystem::current_path(ec);
  if (ec)
    throw std::runtime_error("Cannot create file \"temp" + std::to_string(drawn) + ".b\". " +
                             ec.message());
  const QDir here(QFile::decodeName(current.c_str()));

  // The drawn number unless a file of the user's has one of its names; then the next free one.
  for (std::uint32_t i = 0;; ++i) {
    const std::uint32_t n = i < 999 ? (drawn + i) % 999 : i;
    const QString sourceName = QStringLiteral("temp%1.b").arg(n);
    const QString programName = QStringLiteral("temp%1.com").arg(n);
    const QString sourcePath = here.absoluteFilePath(sourceName);
    const QString programPath = here.absoluteFilePath(programName);
    if (Occupied(sourcePath) || Occupied(programPath)) continue;
    QFile file(sourcePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      if (Occupied(sourcePath)) continue;  // taken in the meantime
      throw std::runtime_error("Cannot create file \"" + Local(sourcePath) + "\". " +
                               Local(file.errorString()));
    }
    pass.sourceName = sourceName;
    pass.programName = programName;
    pass.sourcePath = sourcePath;
    pass.programPath = programPath;
    const auto size = static_cast<qint64>(program.size());
    if (file.write(program.data(), size) != size || !file.flush())
      throw std::runtime_error("Cannot write file \"" + Local(sourcePath) + "\". " +
                               Local(file.errorString()));
    pass.ready = true;
    return;
  }
}

// The compiler's answer: its lines, each followed by CR LF.
std::string CompileCommands::RunCompiler(const Pass& pass) {
  std::vector<std::string> lines;
  RunHiddenConsole(kCompiler, Local(pass.sourceName), lines, {},
                   QFile::encodeName(compilerDir_).toStdString());
  std::string answer;
  for (const auto& line : lines) answer += line + "\r\n";
  return answer;
}

void CompileCommands::SaveBesideSource(const Pass& pass, const QString& target) {
  // A copy that fails must not be reported as a success; the old file stays whole then.
  QFile compiled(pass.programPath);
  if (!compiled.open(QIODevice::ReadOnly))
    throw std::runtime_error("The compiler reported success, but its program \"" +
                             Local(pass.programName) + "\" cannot be read. " +
                             Local(compiled.errorString()));
  const QByteArray bytes = compiled.readAll();
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    throw std::runtime_error("Cannot save the compiled program to \"" + Local(target) + "\". " +
                             Local(out.errorString()));
}

void CompileCommands::Message(QWidget* parent, const QString& text) {
  dialogs_.ShowMessage(parent, text);
}

void CompileCommands::Error(QWidget* parent, const std::exception& e) {
  QString text = QString::fromLocal8Bit(e.what());
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  dialogs_.ShowError(parent, text);
}

void CompileCommands::Compile2Click(QWidget* parent) {
  try {
    if (document_.FileName().isEmpty()) {
      Message(parent, kMustSave);
      return;
    }
    // A source named like its program would be replaced by it, and the unmodified document
    // would then close without a question: refused before the save question writes anything.
    const QString target = CompileTarget(document_.FileName());
    if (SameFile(target, document_.FileName())) {
      Message(parent, kSourceIsTarget.arg(QDir::toNativeSeparators(document_.FileName())));
      return;
    }
    // On No the unsaved editor text is compiled; the file on disk stays as it is.
    if (document_.Modified() && document_.AskSaveModified() == IDCANCEL) return;
    Pass pass;
    Prepare(parent, pass);
    if (!pass.ready) return;
    const std::string answer = RunCompiler(pass);
    if (Has(answer, "File assembled")) {
      SaveBesideSource(pass, target);
      Message(parent, kSaved + QLatin1Char('\n') + target);
    } else if (Has(answer, "ERR: File")) {
      Message(parent, kFileError);
    } else if (Has(answer, "ERR: Loop")) {
      Message(parent, kLoopError);
    } else if (Has(answer, "WRN: Range")) {
      Message(parent, kWarning);
    } else {
      Message(parent, kUnknown);
    }
  } catch (const std::exception& e) {
    Error(parent, e);
  }
}

void CompileCommands::Compileandrun1Click(QWidget* parent) {
  try {
    Pass pass;
    Prepare(parent, pass);
    if (!pass.ready) return;
    // A compiler that cannot be run still leaves the attempt to start the program, as after
    // any other answer; its error is shown once the temporary files are gone.
    std::exception_ptr failure;
    std::string answer;
    try {
      answer = RunCompiler(pass);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) {
      if (Has(answer, "ERR: File"))
        Message(parent, kFileError);
      else if (Has(answer, "ERR: Loop"))
        Message(parent, kLoopError);
      else if (Has(answer, "WRN: Range"))
        Message(parent, kWarning);
      else if (!Has(answer, "File assembled"))
        Message(parent, kUnknown);
    }
    // No program (the usual case after an error) means nothing to start.
    if (QFileInfo(pass.programPath).isFile() &&
        !dosRunner_.RunAndWait(QFileInfo(pass.programPath).absolutePath(), pass.programName))
      Message(parent, kNoEmulator);
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    Error(parent, e);
  }
}

}  // namespace tw
