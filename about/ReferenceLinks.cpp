#include "about/ReferenceLinks.h"

#include <QUrl>

namespace tw {

void OpenBrainfuckPages(DialogService& dialogs) {
  for (const std::string_view page : {kLanguageReferencePage, kEncyclopaediaPage})
    dialogs.OpenUrl(QUrl(QString::fromLatin1(page.data(), static_cast<qsizetype>(page.size()))));
}

}  // namespace tw
