#pragma once

#include <QIcon>

namespace tw {

// The window's and the application's icon: a strip of tape with the current cell marked.
QIcon AppIcon();

}  // namespace tw
