#include "compiler/DosBoxRunner.h"

#include <QProcess>
#include <QStandardPaths>

namespace tw {

DosBoxRunner::DosBoxRunner(QStringList searchPaths) : searchPaths_(std::move(searchPaths)) {}

QString DosBoxRunner::Locate() const {
  return QStandardPaths::findExecutable(QStringLiteral("dosbox"), searchPaths_);
}

QStringList DosBoxRunner::Arguments(const QString& folder, const QString& program) {
  const QString c = QStringLiteral("-c");
  return {c, QStringLiteral("mount c \"%1\"").arg(folder),
          c, QStringLiteral("c:"),
          c, program,
          c, QStringLiteral("pause"),
          c, QStringLiteral("exit")};
}

bool DosBoxRunner::RunAndWait(const QString& folder, const QString& program) {
  const QString dosbox = Locate();
  if (dosbox.isEmpty()) return false;
  QProcess process;
  process.setProgram(dosbox);
  process.setArguments(Arguments(folder, program));
  // The emulator's own log is of no use to the user.
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start();
  // No time limit: the user ends a program that does not end by closing its window.
  if (process.waitForStarted()) process.waitForFinished(-1);
  return true;
}

}  // namespace tw
