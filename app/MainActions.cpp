/*
 * Builds the whole menu bar from one ordered table and connects each command item to a method of
 * MainCommands. The constructor walks the table once, creating menus, lines and items, storing the
 * pointers in the public fields and collecting the items that depend on being able to go back.
 * Afterwards ShowCanGoBack switches those items, and the event filter keeps the menu's shortcuts
 * working in the editors handed to KeepShortcutsIn.
 */
#include "app/MainActions.h"

#include <QAction>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <map>

namespace tw {

namespace {

enum class Kind {
  Menu,       // a menu of the bar (no parent) or a submenu
  Command,    // an item calling its command
  Separator,  // a line
  Credit,     // a disabled item without a command
};

// When an item can be chosen; greyed otherwise.
enum class When {
  Always,
  CanGoBack,  // paused with a step behind (RunView::ShowCanGoBack)
};

// One row of the table. Menu rows fill `menu`, and command rows fill `action` and exactly one of
// the two command pointers. The pointers to members let a constant table name fields and methods
// of objects that do not exist until the constructor runs.
struct Entry {
  Kind kind;
  const char* parent;  // the menu it is placed in; empty for the bar
  const char* name;
  const char* caption;  // with the marker of its Alt key
  QMenu* MainActions::*menu = nullptr;
  QAction* MainActions::*action = nullptr;
  QKeyCombination key = {};
  // Takes precedence over senderCommand, which is used only when this one is null.
  void (MainCommands::*command)() = nullptr;
  // For a command shared by several items, which receives the chosen action to tell them apart.
  void (MainCommands::*senderCommand)(QAction*) = nullptr;
  // Stored as the action's data only when it is not 0. Pascal1 and Delphi1 share Pascal1Click:
  // Delphi1 carries 1, Pascal1 carries no data.
  int tag = 0;
  When when = When::Always;
};

using A = MainActions;
using C = MainCommands;
// Marks a row without a shortcut; the constructor compares against it and then sets none.
constexpr QKeyCombination kNone = {};

// The menu bar, in order. Keys are those of the design; the Alt keys keep each menu's letters
// distinct.
const Entry kEntries[] = {
    {Kind::Menu, "", "File1", "&File", &A::File1},
    {Kind::Command, "File1", "New1", "&New", nullptr, &A::New1, Qt::CTRL | Qt::Key_N,
     &C::New1Click},
    {Kind::Command, "File1", "Open1", "&Open", nullptr, &A::Open1, Qt::CTRL | Qt::Key_O,
     &C::Open1Click},
    {Kind::Separator, "File1", "N2", "-"},
    {Kind::Command, "File1", "Save1", "&Save", nullptr, &A::Save1, Qt::CTRL | Qt::Key_S,
     &C::Save1Click},
    {Kind::Command, "File1", "Saveas1", "Save &as", nullptr, &A::Saveas1, kNone, &C::Saveas1Click},
    {Kind::Separator, "File1", "N1", "-"},
    {Kind::Command, "File1", "Exit1", "E&xit", nullptr, &A::Exit1, kNone, &C::Exit1Click},

    {Kind::Menu, "", "Edit1", "&Edit", &A::Edit1},
    {Kind::Command, "Edit1", "Undo1", "&Undo", nullptr, &A::Undo1, Qt::CTRL | Qt::Key_Z,
     &C::Undo1Click},
    {Kind::Command, "Edit1", "Selectall1", "Select &all", nullptr, &A::Selectall1,
     Qt::CTRL | Qt::Key_A, &C::Selectall1Click},

    {Kind::Menu, "", "Options1", "&Options", &A::Options1},
    {Kind::Command, "Options1", "Preferences1", "&Preferences", nullptr, &A::Preferences1,
     Qt::CTRL | Qt::Key_P, &C::Preferences1Click},
    {Kind::Menu, "Options1", "Fonts1", "&Fonts", &A::Fonts1},
    {Kind::Command, "Fonts1", "Source1", "&Source", nullptr, &A::Source1, kNone, &C::Source1Click},
    {Kind::Command, "Fonts1", "Output1", "&Output", nullptr, &A::Output1, kNone, &C::Output1Click},
    {Kind::Command, "Fonts1", "Memory1", "&Memory", nullptr, &A::Memory1, kNone, &C::Memory1Click},

    {Kind::Menu, "", "Run1", "&Run", &A::Run1},
    {Kind::Command, "Run1", "Run2", "&Run", nullptr, &A::Run2, QKeyCombination(Qt::Key_F9),
     &C::btnRunClick},
    {Kind::Command, "Run1", "Reset1", "R&eset", nullptr, &A::Reset1, QKeyCombination(Qt::Key_F2),
     &C::btnResetClick},
    {Kind::Command, "Run1", "Debug1", "&Debug", nullptr, &A::Debug1, QKeyCombination(Qt::Key_F8),
     &C::btnDebugClick},
    {Kind::Separator, "Run1", "N3", "-"},
    {Kind::Command, "Run1", "race1", "&Trace", nullptr, &A::race1, QKeyCombination(Qt::Key_F7),
     &C::btnTraceClick},
    {Kind::Command, "Run1", "Runtocursor1", "Run to &cursor", nullptr, &A::Runtocursor1,
     QKeyCombination(Qt::Key_F4), &C::btnRunToCursorClick},
    {Kind::Separator, "Run1", "N7", "-"},
    {Kind::Command, "Run1", "Togglebreakpoint1", "Toggle &breakpoint", nullptr,
     &A::Togglebreakpoint1, QKeyCombination(Qt::Key_F5), &C::Togglebreakpoint1Click},
    {Kind::Command, "Run1", "Clearallbreakpoints1", "Cle&ar all breakpoints", nullptr,
     &A::Clearallbreakpoints1, kNone, &C::Clearallbreakpoints1Click},
    {Kind::Command, "Run1", "Stepover1", "&Step over", nullptr, &A::Stepover1,
     Qt::SHIFT | Qt::Key_F8, &C::Stepover1Click},
    // Backwards, on the keys of Trace and Run.
    {Kind::Command, "Run1", "Stepback1", "Step bac&k", nullptr, &A::Stepback1,
     Qt::SHIFT | Qt::Key_F7, &C::Stepback1Click, nullptr, 0, When::CanGoBack},
    {Kind::Command, "Run1", "Runback1", "R&un back", nullptr, &A::Runback1, Qt::SHIFT | Qt::Key_F9,
     &C::Runback1Click, nullptr, 0, When::CanGoBack},
    {Kind::Separator, "Run1", "N8", "-"},
    {Kind::Command, "Run1", "Profile1", "&Profile", nullptr, &A::Profile1,
     QKeyCombination(Qt::Key_F6), &C::Profile1Click},
    {Kind::Command, "Run1", "Profileloops1", "Profile &loops...", nullptr, &A::Profileloops1,
     kNone, &C::Profileloops1Click},

    {Kind::Menu, "", "Compile1", "&Compile", &A::Compile1},
    {Kind::Command, "Compile1", "Compile2", "&Compile", nullptr, &A::Compile2, kNone,
     &C::Compile2Click},
    {Kind::Command, "Compile1", "Compileandrun1", "Compile and &run executable", nullptr,
     &A::Compileandrun1, Qt::CTRL | Qt::Key_F9, &C::Compileandrun1Click},
    {Kind::Separator, "Compile1", "N4", "-"},
    {Kind::Credit, "Compile1", "usingBrainfuckedcompiler1", "Using Brainfucked compiler"},
    {Kind::Credit, "Compile1", "Standincompiler1", "Built-in stand-in: 8086 .com code"},
    {Kind::Credit, "Compile1", "Runsindosbox1", "Programs run in DOSBox"},

    {Kind::Menu, "", "Extras1", "E&xtras", &A::Extras1},
    {Kind::Command, "Extras1", "Deleteallnonbfchars1", "&Delete all non-BF chars", nullptr,
     &A::Deleteallnonbfchars1, kNone, &C::Deleteallnonbfchars1Click},
    {Kind::Command, "Extras1", "GeneraterandomBFcode1", "&Generate random BF code", nullptr,
     &A::GeneraterandomBFcode1, QKeyCombination(Qt::Key_F3), &C::btnRandClick},
    {Kind::Menu, "Extras1", "Convertto1", "&Convert to", &A::Convertto1},
    {Kind::Command, "Convertto1", "C1", "&C", nullptr, &A::C1, kNone, &C::C1Click},
    {Kind::Command, "Convertto1", "Perl1", "&Perl", nullptr, &A::Perl1, kNone, &C::Perl1Click},
    {Kind::Command, "Convertto1", "Pascal1", "P&ascal", nullptr, &A::Pascal1, kNone, nullptr,
     &C::Pascal1Click},
    // The tag selects the Delphi prefix.
    {Kind::Command, "Convertto1", "Delphi1", "&Delphi", nullptr, &A::Delphi1, kNone, nullptr,
     &C::Pascal1Click, 1},
    {Kind::Command, "Convertto1", "Codewithmyinstructions1", "Code with my &instructions", nullptr,
     &A::Codewithmyinstructions1, kNone, &C::Codewithmyinstructions1Click},

    {Kind::Menu, "", "Info1", "&About...", &A::Info1},
    {Kind::Command, "Info1", "Brainfuck1", "...&Brainfuck", nullptr, &A::Brainfuck1, kNone,
     &C::Brainfuck1Click},
    {Kind::Command, "Info1", "Author1", "...&author", nullptr, &A::Author1, kNone,
     &C::Author1Click},
};

}  // namespace

// The window becomes the parent, so this object is deleted with it. `commands` is kept by
// reference in the connections and must live as long as the items can be chosen.
MainActions::MainActions(QMainWindow& window, MainCommands& commands)
    : QObject(&window), window_(window) {
  QMenuBar* bar = window.menuBar();
  bar->setObjectName(QStringLiteral("mmMenu"));
  // Menus created so far, by row name. The keys are views of the table's string literals, which
  // last for the whole program.
  std::map<std::string_view, QMenu*> menus;
  for (const Entry& e : kEntries) {
    const QString name = QString::fromLatin1(e.name);
    const QString caption = QString::fromLatin1(e.caption);
    // A menu's row has to come before the rows placed in it, since at() throws for a name not yet
    // entered. Fonts1, for example, is entered under Options1 before Source1 looks it up. An empty
    // parent gives null, which only a Menu row may have.
    QMenu* parent = *e.parent ? menus.at(e.parent) : nullptr;
    switch (e.kind) {
      case Kind::Menu: {
        QMenu* menu = parent ? parent->addMenu(caption) : bar->addMenu(caption);
        menu->setObjectName(name);
        menus[e.name] = menu;
        // Every Menu row must name its field, because this assignment has no null check.
        this->*e.menu = menu;
        break;
      }
      case Kind::Separator:
        parent->addSeparator()->setObjectName(name);
        break;
      // Credits are built like commands, but are disabled and connected to nothing.
      case Kind::Credit:
      case Kind::Command: {
        QAction* action = parent->addAction(caption);
        action->setObjectName(name);
        if (e.key != kNone) action->setShortcut(QKeySequence(e.key));
        // Shortcuts work anywhere in the window, whichever control has the focus.
        action->setShortcutContext(Qt::WindowShortcut);
        if (e.tag) action->setData(e.tag);
        if (e.kind == Kind::Credit) {
          action->setEnabled(false);
        } else if (e.command) {
          // The window is the context object, so the connection ends when the window is destroyed.
          connect(action, &QAction::triggered, &window,
                  [&commands, c = e.command] { (commands.*c)(); });
        } else {
          // A Command row with neither pointer would also arrive here and call through null when
          // chosen, so each new row needs one of them.
          connect(action, &QAction::triggered, &window,
                  [&commands, c = e.senderCommand, action] { (commands.*c)(action); });
        }
        if (e.when == When::CanGoBack) {
          action->setEnabled(false);  // nothing runs yet
          // Remembered here so that ShowCanGoBack needs no names: marking a row CanGoBack is
          // enough to have it switched.
          goingBack_.push_back(action);
        }
        // Credit rows name no field, hence the check.
        if (e.action) this->*e.action = action;
        break;
      }
    }
  }
}

// Switches Step back and Run back together. Both start disabled, so this has to be called with
// true before either can be chosen.
void MainActions::ShowCanGoBack(bool can) {
  for (QAction* action : goingBack_) action->setEnabled(can);
}

void MainActions::KeepShortcutsIn(QWidget* editor) {
  editor->installEventFilter(this);
}

// Qt sends ShortcutOverride to the focused widget before it tries shortcuts, and a widget that
// accepts it gets the key as ordinary input. Text editors do this for keys such as Ctrl+Z and
// Ctrl+A. For a key that belongs to an action of the window, the event is left ignored and
// withheld from the editor, so the menu's shortcut is tried. Other keys and events pass through.
bool MainActions::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ShortcutOverride) {
    const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
    // The search includes submenus and runs for each such event, so shortcuts added or changed
    // later are respected too.
    for (QAction* action : window_.findChildren<QAction*>()) {
      // Only single key combinations can match; a shortcut made of several strokes never equals
      // `pressed`.
      if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
        event->ignore();
        // Returning true keeps the editor from seeing the event and accepting it after all.
        return true;
      }
    }
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace tw
