#include "app/Application.h"

#include <cstdio>
#include <exception>
#include <new>

namespace tw {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

void Application::SetErrorReporter(std::function<void(const QString&)> report) {
  report_ = std::move(report);
}

bool Application::notify(QObject* receiver, QEvent* event) {
  QString message;
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    message = QStringLiteral("Not enough memory to complete the command.");
  } catch (const std::exception& e) {
    message = QString::fromLocal8Bit(e.what());
  }
  // The error box runs its own event loop; a second failure inside it is only printed, so that
  // boxes do not pile up.
  if (report_ && !reporting_) {
    reporting_ = true;
    report_(message);
    reporting_ = false;
  } else {
    std::fprintf(stderr, "tapewright: %s\n", message.toLocal8Bit().constData());
  }
  return false;
}

}  // namespace tw
