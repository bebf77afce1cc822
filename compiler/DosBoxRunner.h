#pragma once

#include <QString>
#include <QStringList>

namespace tw {

// Starts a compiled DOS program in a window of its own and waits until that window closes.
class DosProgramRunner {
 public:
  virtual ~DosProgramRunner() = default;
  // Runs `program` (a bare 8.3 name) from `folder`. False when no DOS emulator is installed.
  virtual bool RunAndWait(const QString& folder, const QString& program) = 0;
};

// The DOS emulator is DOSBox: its window mounts the folder as drive C:, runs the program, and
// then waits for a key so that the user sees the output before the window closes.
class DosBoxRunner final : public DosProgramRunner {
 public:
  // `searchPaths` are the folders searched for "dosbox"; empty means the system's PATH.
  explicit DosBoxRunner(QStringList searchPaths = {});

  bool RunAndWait(const QString& folder, const QString& program) override;

  // The full path of the emulator, or empty when there is none.
  QString Locate() const;
  static QStringList Arguments(const QString& folder, const QString& program);

 private:
  QStringList searchPaths_;
};

}  // namespace tw
