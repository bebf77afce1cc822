#pragma once

#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

namespace tw {

// A copy of the unsaved text, kept where the next start finds it after a crash or a kill.
// Each running program writes its own pair of files, named after its process id: the text
// byte for byte, and the name of the file the text belongs to.
class RecoveryCopy {
 public:
  struct Copy {
    std::string text;
    QString fileName;  // empty for a document never saved
  };
  // `unsaved` gives the text to keep, or nothing when the document is saved. Copies go into
  // `folder`, made when the first copy is written.
  RecoveryCopy(QString folder, std::function<std::optional<Copy>()> unsaved,
               int delayMs = kDelayMs);

  // Where copies are kept: $XDG_STATE_HOME/tapewright, by default ~/.local/state/tapewright.
  static QString DefaultFolder();
  static constexpr int kDelayMs = 2000;

  // The text changed: a copy follows within the delay (typing on does not put it off).
  void Changed();
  // Writes the copy now, or removes it when there is nothing unsaved.
  void Update();
  // Removes this program's copy: the text was saved or given up.
  void Discard();

  // The newest copy left by a program that no longer runs, and the path of its text.
  struct LeftOver {
    Copy copy;
    QString path;
  };
  std::optional<LeftOver> FindLeftOver() const;
  // Removes a copy left over, once restored or refused.
  static void Forget(const LeftOver& left);

  // This program's copy of the text.
  QString TextPath() const;

 private:
  QString folder_;
  std::function<std::optional<Copy>()> unsaved_;
  QTimer timer_;
  bool written_ = false;
};

}  // namespace tw
