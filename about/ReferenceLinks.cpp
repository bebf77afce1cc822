/*
 * Turns the two reference page addresses into URLs and hands them to OpenAddresses in a single
 * call, language reference first.
 */
#include "about/ReferenceLinks.h"

#include <QUrl>

namespace tw {

void OpenBrainfuckPages(DialogService& dialogs, QWidget* parent) {
  QList<QUrl> pages;
  for (const std::string_view page : {kLanguageReferencePage, kEncyclopaediaPage})
    pages << QUrl(QString::fromLatin1(page.data(), static_cast<qsizetype>(page.size())));
  OpenAddresses(dialogs, parent, pages);
}

}  // namespace tw
