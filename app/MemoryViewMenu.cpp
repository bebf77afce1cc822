/*
 * Turns the mouse on the memory list into watches and messages. A context menu request stores its
 * row in menuRow_, and the menu's actions later hand the debugger a watch on that row, whatever
 * the mouse is over by then. Presses and double-clicks come separately, through an event filter on
 * the list's viewport. The list, dialogs and debugger are held by reference and must outlive their
 * use here.
 */
#include "app/MemoryViewMenu.h"

#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <iterator>

#include "about/ReferenceLinks.h"
#include "app/DebuggerUi.h"
#include "dialogs/DialogService.h"
#include "machine/ProgramIO.h"

namespace tw {

MemoryViewMenu::MemoryViewMenu(QListView& lbMem, DialogService& dialogs, DebuggerUi& debugger,
                               QObject* parent)
    : QObject(parent), lbMem_(lbMem), dialogs_(dialogs), debugger_(debugger) {
  pmMemory = new QMenu(lbMem_.window());
  pmMemory->setObjectName(QStringLiteral("pmMemory"));
  // Each entry pairs the member that will hold the action with its handler, so one loop creates,
  // names, connects and stores them all.
  const struct {
    QAction* MemoryViewMenu::*action;
    const char* name;
    const char* caption;
    void (MemoryViewMenu::*handler)();
  } items[] = {
      {&MemoryViewMenu::Pausewhenthiscellchanges1, "Pausewhenthiscellchanges1",
       "Pause when this cell &changes", &MemoryViewMenu::Pausewhenthiscellchanges1Click},
      {&MemoryViewMenu::Pausewhenthiscellbecomes1, "Pausewhenthiscellbecomes1",
       "Pause when this cell &becomes...", &MemoryViewMenu::Pausewhenthiscellbecomes1Click},
      {&MemoryViewMenu::Pausewhenthepointerreachesthiscell1, "Pausewhenthepointerreachesthiscell1",
       "Pause when the &pointer reaches this cell",
       &MemoryViewMenu::Pausewhenthepointerreachesthiscell1Click},
      {&MemoryViewMenu::Clearwatches1, "Clearwatches1", "C&lear watches",
       &MemoryViewMenu::Clearwatches1Click},
  };
  for (const auto& item : items) {
    QAction* action = pmMemory->addAction(QString::fromLatin1(item.caption));
    action->setObjectName(QString::fromLatin1(item.name));
    connect(action, &QAction::triggered, this, item.handler);
    this->*item.action = action;
  }
  lbMem_.setContextMenuPolicy(Qt::CustomContextMenu);
  connect(&lbMem_, &QListView::customContextMenuRequested, this,
          &MemoryViewMenu::lbMemContextPopup);
  // Qt delivers a scroll area's mouse events to its viewport; a filter on the list itself would
  // miss them.
  lbMem_.viewport()->installEventFilter(this);
}

void MemoryViewMenu::lbMemContextPopup(const QPoint& pos) {
  // Where no row lies under the mouse, indexAt gives an invalid index whose row is -1, and the
  // three row commands are disabled.
  menuRow_ = lbMem_.indexAt(pos).row();
  Pausewhenthiscellchanges1->setEnabled(menuRow_ >= 0);
  Pausewhenthiscellbecomes1->setEnabled(menuRow_ >= 0);
  Pausewhenthepointerreachesthiscell1->setEnabled(menuRow_ >= 0);
  Clearwatches1->setEnabled(debugger_.HasWatches());
  pmMemory->popup(lbMem_.viewport()->mapToGlobal(pos));
}

// The handlers are public and menuRow_ starts at -1, so a call before a menu was opened on a row
// does nothing.
void MemoryViewMenu::Pausewhenthiscellchanges1Click() {
  if (menuRow_ < 0) return;
  // An empty value asks for a pause on a change, not on one particular value.
  debugger_.AddWatch({menuRow_, std::nullopt});
}

void MemoryViewMenu::Pausewhenthiscellbecomes1Click() {
  if (menuRow_ < 0) return;
  QWidget* window = lbMem_.window();
  const auto text = dialogs_.GetText(
      window,
      QStringLiteral("Pause when cell %1 becomes (a value: 65, -1, $41 or x41):").arg(menuRow_));
  if (!text) return;
  // The number may lie outside a byte: -1 passes here and the mask below makes it 255.
  const auto value = ParseInputNumber(text->toStdString());
  if (!value) {
    dialogs_.ShowMessage(window, QStringLiteral("You must enter a number"));
    return;
  }
  // As the input panel takes a value: its low eight bits.
  debugger_.AddWatch({menuRow_, static_cast<std::uint8_t>(*value & 0xFF)});
}

void MemoryViewMenu::Pausewhenthepointerreachesthiscell1Click() {
  if (menuRow_ < 0) return;
  // The third field makes this a watch on the pointer, not on the cell's value.
  debugger_.AddWatch({menuRow_, std::nullopt, true});
}

void MemoryViewMenu::Clearwatches1Click() {
  debugger_.ClearWatches();
}

// Only the viewport is filtered; asking lbMem_ for it here would call into a list that is
// already half destroyed when the window closes.
bool MemoryViewMenu::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress) {
    lbMemMouseDown(static_cast<QMouseEvent*>(event)->modifiers());
  } else if (event->type() == QEvent::MouseButtonDblClick) {
    // Anywhere in the list, rows or none; the second press of the double-click is a press too.
    lbMemDblClick();
    lbMemMouseDown(static_cast<QMouseEvent*>(event)->modifiers());
  }
  // The base class returns false, so the list still handles the event after the filter has seen
  // it.
  return QObject::eventFilter(watched, event);
}

void MemoryViewMenu::lbMemDblClick() {
  dialogs_.ShowMessage(lbMem_.window(), QStringLiteral("Modify memory value window soon..."));
}

void MemoryViewMenu::lbMemMouseDown(Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::AltModifier)) return;
  static const char* const kGreetings[] = {
      "Greetings from author! :)",
      "What do you want more ?",
      "I don't hear you! Say it louder!",
      "Ok, I can smile to you one more time: :)",
      "That's all, sorry...",
      "Yes! I know! You want to see my homepage! Guess I ? ;)",
  };
  // The last index is 5. Counts 0 to 4 show the first five texts; from count 5 on, each Alt-click
  // shows the sixth again and goes on to the link.
  const std::uint32_t last = std::size(kGreetings) - 1;
  QWidget* window = lbMem_.window();
  dialogs_.ShowMessage(window, QString::fromLatin1(kGreetings[std::min(GreetingCount, last)]));
  if (GreetingCount >= last)
    OpenAddresses(dialogs_, window,
                  {QUrl(QString::fromLatin1(kHomePageLink.data(),
                                            static_cast<qsizetype>(kHomePageLink.size())))});
  ++GreetingCount;
}

}  // namespace tw
