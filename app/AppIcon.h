#pragma once

#include <QIcon>
#include <QImage>

namespace tw {

// The window's and the application's icon: a strip of tape with the current cell marked.
QIcon AppIcon();

// The same drawing at one size, for the icon files that an installation puts into the theme.
QImage AppIconImage(int size);

}  // namespace tw
