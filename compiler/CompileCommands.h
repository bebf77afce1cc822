#pragma once

// Compile and Compile and run: hand the editor's program to the outside compiler "bfd.com",
// read its console markers, and keep or run the DOS program it makes.

#include <QString>
#include <functional>
#include <string>
#include <string_view>

#include "compiler/DosBoxRunner.h"
#include "dialogs/DialogService.h"
#include "machine/RandomSource.h"

class QWidget;

namespace tw {

// What the compile commands need of the document and its editor.
class CompileDocument {
 public:
  virtual ~CompileDocument() = default;
  // The full path of the document's file; empty for a document that was never saved.
  virtual QString FileName() const = 0;
  virtual bool Modified() const = 0;
  // The save question: IDYES after saving, IDNO, or IDCANCEL to abandon. May throw when the
  // save fails.
  virtual int AskSaveModified() = 0;
  // The editor's whole text as 8-bit bytes, lines separated by CR LF.
  virtual std::string EditorBytes() const = 0;
};

// Rewrites a program from the user's instruction characters into the standard ones.
using InstructionTransform = std::function<std::string(std::string_view)>;

class CompileCommands {
 public:
  // `compilerDir` is the folder that holds "bfd.com", normally the executable's directory.
  // Every reference must outlive this object.
  CompileCommands(CompileDocument& document, DialogService& dialogs, RandomSource& random,
                  InstructionTransform toDefaultInstructions, DosProgramRunner& dosRunner,
                  QString compilerDir);

  // Compile: needs a saved document; keeps the program beside the source file.
  void Compile2Click(QWidget* parent);
  // Compile and run executable: any document; runs the program in a DOS window, then deletes it.
  void Compileandrun1Click(QWidget* parent);

 private:
  struct Pass;
  void Prepare(QWidget* parent, Pass& pass);
  std::string RunCompiler(const Pass& pass);
  void SaveBesideSource(const Pass& pass, const QString& target);
  void Message(QWidget* parent, const QString& text);
  void Error(QWidget* parent, const std::exception& e);

  CompileDocument& document_;
  DialogService& dialogs_;
  RandomSource& random_;
  InstructionTransform toDefaultInstructions_;
  DosProgramRunner& dosRunner_;
  QString compilerDir_;
};

// Compile's target: the source's folder and name with the extension replaced by ".com".
QString CompileTarget(const QString& fileName);

}  // namespace tw
