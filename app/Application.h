#pragma once

#include <QApplication>
#include <functional>

namespace tw {

// The application object of the window. A command that runs out of memory (a huge program,
// paste or translation) throws std::bad_alloc from somewhere deep in its work; it ends here as
// the command's error message, and the window with its unsaved text goes on.
class Application : public QApplication {
 public:
  Application(int& argc, char** argv);

  // Shows the message of a command that could not complete; until set, it goes to stderr.
  void SetErrorReporter(std::function<void(const QString&)> report);

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  std::function<void(const QString&)> report_;
  bool reporting_ = false;
};

}  // namespace tw
