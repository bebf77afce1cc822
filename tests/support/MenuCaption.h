#pragma once

#include <QAction>
#include <QString>

namespace tw {

// A menu item's caption as the user reads it: without the marker of its Alt key.
inline QString Caption(const QAction* action) {
  return QString(action->text()).remove(QLatin1Char('&'));
}

}  // namespace tw
