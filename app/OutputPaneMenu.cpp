/*
 * Builds the output pane's menu, ties it to its button and carries out its commands. Copy and save
 * both take the pane's whole text, including what the display has not caught up with: copy decodes
 * it to Unicode, save writes the bytes as they are. The font command is the caller's function. The
 * pane, button and dialogs are held by reference and must outlive their use here.
 */
#include "app/OutputPaneMenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QMenu>
#include <QSaveFile>
#include <QToolButton>

#include "app/OutputPane.h"
#include "dialogs/DialogService.h"
#include "source/AnsiCodec.h"

namespace tw {

OutputPaneMenu::OutputPaneMenu(OutputPane& pane, QToolButton& button, DialogService& dialogs,
                               std::function<void()> changeFont, QObject* parent)
    : QObject(parent), pane_(pane), button_(button), dialogs_(dialogs) {
  pmOutput = new QMenu(button_.window());
  pmOutput->setObjectName(QStringLiteral("pmOutput"));
  QAction* title = pmOutput->addAction(QStringLiteral("Output options"));
  title->setObjectName(QStringLiteral("Outputoptions1"));
  // Disabled, the entry serves as a heading.
  title->setEnabled(false);
  pmOutput->addSeparator()->setObjectName(QStringLiteral("N5"));
  // Handlers are std::function because the font command comes from outside the class. A null
  // action member marks a separator.
  const struct {
    QAction* OutputPaneMenu::*action;
    const char* name;
    const char* caption;
    std::function<void()> handler;
  } items[] = {
      {&OutputPaneMenu::Copyall1, "Copyall1", "&Copy all", [this] { Copyall1Click(); }},
      {&OutputPaneMenu::Savetofile1, "Savetofile1", "&Save to file",
       [this] { Savetofile1Click(); }},
      {&OutputPaneMenu::Clear1, "Clear1", "C&lear", [this] { Clear1Click(); }},
      {nullptr, "N6", "-", {}},
      {&OutputPaneMenu::Changefont1, "Changefont1", "Change &font", std::move(changeFont)},
  };
  for (const auto& item : items) {
    if (!item.action) {
      pmOutput->addSeparator()->setObjectName(QString::fromLatin1(item.name));
      continue;
    }
    QAction* action = pmOutput->addAction(QString::fromLatin1(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    // The connection keeps its own copy of the handler, so it works on after this local table is
    // gone.
    connect(action, &QAction::triggered, this, item.handler);
    this->*item.action = action;
  }
  connect(&button_, &QToolButton::clicked, this, &OutputPaneMenu::btnOutputMenuClick);
  button_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&button_, &QToolButton::customContextMenuRequested, this,
          [this](const QPoint& at) { pmOutput->popup(button_.mapToGlobal(at)); });
}

// The menu stands above the button, as its upward triangle shows, and leaves the pane visible.
void OutputPaneMenu::btnOutputMenuClick() {
  // A menu 120 pixels high opens 120 pixels above the button's top edge, so its lower edge meets
  // the button.
  pmOutput->popup(button_.mapToGlobal(QPoint(0, -pmOutput->sizeHint().height())));
}

void OutputPaneMenu::Copyall1Click() {
  QApplication::clipboard()->setText(DecodeAnsi(pane_.Text()));
}

void OutputPaneMenu::Savetofile1Click() {
  QWidget* window = pane_.window();
  FileDialogSpec spec{QStringLiteral("BF files (*.b)|*.b"), QStringLiteral("b"),
                      QDir::currentPath()};
  const auto path = GetSaveFileNameInExistingFolder(dialogs_, window, spec);
  if (!path) return;
  // QSaveFile writes to a temporary file and replaces the target at commit, so a failed save
  // leaves an existing file as it was.
  QSaveFile file(*path);
  const std::string& text = pane_.Text();
  // The chain stops at the first step that fails; comparing the count also catches a short write.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    dialogs_.ShowError(window,
                       QStringLiteral("Cannot write %1: %2").arg(*path, file.errorString()));
  }
}

void OutputPaneMenu::Clear1Click() {
  pane_.Clear();
}

}  // namespace tw
