/*
 * Creates the window's whole widget tree and keeps its fixed pixel design usable when fonts or
 * widths change. SetupUi builds everything once, with layouts for the large areas and plain
 * coordinates for the button bar. The Fit and Place methods then treat the designed sizes as
 * minimums, widening or heightening whatever its text would overflow. An event filter installed at
 * the end of SetupUi calls them again on later font changes and resizes, so they rely on all the
 * widgets being there.
 */
#include "app/MainWindowUi.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMainWindow>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/InputPanel.h"
#include "app/MemoryView.h"
#include "app/OutputPane.h"
#include "settings/Settings.h"
#include "textview/EditView.h"

namespace tw {

namespace {

// The designed geometry at 96 dpi: the client area below the menu, the fixed strips, and the
// run buttons of the button bar (all 25 high and 4 from the bar's top edge) in tab order.
constexpr int kClientWidth = 691;
constexpr int kClientHeight = 511;
constexpr int kRightWidth = 148;
constexpr int kWarningHeight = 41;
constexpr int kButtonBarHeight = 34;
constexpr int kStatusHeight = 19;
// Used both as the splitter's handle width and in the initial split, so that the two areas and the
// handle add up to the client height.
constexpr int kSplitterHeight = 5;
constexpr int kOutputAreaHeight = 134;
// With the height of 25 this puts a button's bottom edge at 29 in the bar of 34.
constexpr int kButtonTop = 4;
constexpr int kButtonHeight = 25;
// The output menu button is measured from the bar's right edge, unlike the run buttons, which are
// placed from the left.
constexpr int kOutputMenuButtonWidth = 20;
constexpr int kOutputMenuButtonRight = 5;

// The first field is a pointer to a member, so the constant table can name a widget slot before
// any MainWindowUi exists; it is resolved later with this->*b.button.
struct RunButton {
  QPushButton* MainWindowUi::*button;
  const char* name;
  const char* caption;
  int left;
  int width;
};
constexpr RunButton kRunButtons[] = {
    {&MainWindowUi::btnRun, "btnRun", "Run (F9)", 3, 75},
    {&MainWindowUi::btnReset, "btnReset", "Reset (F2)", 85, 86},
    {&MainWindowUi::btnDebug, "btnDebug", "Debug (F8)", 179, 75},
    {&MainWindowUi::btnTrace, "btnTrace", "Trace (F7)", 261, 76},
    {&MainWindowUi::btnRunToCursor, "btnRunToCursor", "Run to cursor (F4)", 341, 108},
};

// The status panels: designed width, and the widest text each must hold whole (digits, then the
// rest); the fourth is centred.
struct StatusPanel {
  int width;
  int digits;
  const char* rest;
};
// Entry i describes sbPanels[i]. The first must hold eight digits and " bytes", as in "99999999
// bytes", even if that takes more than 110 pixels.
constexpr StatusPanel kStatusPanels[4] = {
    {110, 8, " bytes"}, {110, 7, " instructions"}, {120, 11, " moves"}, {150, 7, ". seconds"}};

// Room beside a button caption and inside a status panel, so that texts do not touch the edges.
constexpr int kCaptionPadding = 16;
constexpr int kPanelPadding = 6;

QFont DesignFont() {
  return QFont(QStringLiteral("Courier New"), 8);
}

// The maroon bevelled bar between the editor and the output area. Painted by hand: a style
// sheet on the splitter would give every control under it the application's font in place of
// the window's designed one.
class BevelledHandle final : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

 protected:
  // A maroon fill with a lighter line on top and a darker one below gives the raised look. The
  // lines run horizontally, which suits the handle of a vertically stacked splitter.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QRect r = rect();
    painter.fillRect(r, QColor(0x80, 0x00, 0x00));
    painter.setPen(QColor(0xc0, 0x40, 0x40));
    painter.drawLine(r.topLeft(), r.topRight());
    painter.setPen(QColor(0x40, 0x00, 0x00));
    painter.drawLine(r.bottomLeft(), r.bottomRight());
  }
};

class BevelledSplitter final : public QSplitter {
 public:
  using QSplitter::QSplitter;

 protected:
  // QSplitter calls this for the handles it needs, so overriding it is enough to get the painted
  // bar. The splitter is passed as parent and owns the handle.
  QSplitterHandle* createHandle() override { return new BevelledHandle(orientation(), this); }
};

// Keeps the fitting up to date: the window's font changes, the warning's width and the button
// bar's width.
class DesignFitter final : public QObject {
 public:
  DesignFitter(MainWindowUi& ui, QObject* parent) : QObject(parent), ui_(ui) {}

 protected:
  // Each case tests the watched object as well as the event type, because one filter serves three
  // widgets. A font change counts only on the parent, which must therefore be the window.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::FontChange && watched == parent())
      ui_.FitDesignedTexts();
    else if (event->type() == QEvent::Resize && watched == ui_.pnTop)
      ui_.FitWarningHeight();
    else if (event->type() == QEvent::Resize && watched == ui_.pnButtons)
      ui_.PlaceOutputMenuButton();
    // The event is only observed; returning true would keep it from the widget itself.
    return false;
  }

 private:
  MainWindowUi& ui_;
};

// A panel is a plain widget; its name is what the rest of the system calls it.
QWidget* Panel(const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  return w;
}

// Starts from the widget's present palette, so roles not listed keep their colours. Setting a role
// without a group changes it for the active, inactive and disabled states alike.
void SetColours(QWidget* widget,
                std::initializer_list<std::pair<QPalette::ColorRole, QColor>> colours) {
  QPalette p = widget->palette();
  for (const auto& [role, colour] : colours) p.setColor(role, colour);
  widget->setPalette(p);
}

}  // namespace

// Qt tries the families in order, so Liberation Sans stands in where the requested face is not
// installed.
QFont WindowFont(const QString& face, int points) {
  QFont font(face, points);
  font.setFamilies({face, QStringLiteral("Liberation Sans")});
  return font;
}

// Call this once, before any other use of the members. Widgets are created with a parent, so Qt
// deletes them with the window and the pointers kept here own nothing.
void MainWindowUi::SetupUi(QMainWindow* window, const MachineState& machine) {
  auto* central = new QWidget(window);
  auto* outer = new QHBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  window->setCentralWidget(central);

  pnMain = Panel(QStringLiteral("pnMain"), central);
  pnRight = Panel(QStringLiteral("pnRight"), central);
  pnRight->setFixedWidth(kRightWidth);
  // Only the left side stretches. At the designed width of 691 it gets 691 - 148 = 543, and a
  // wider window gives it all the extra room.
  outer->addWidget(pnMain, 1);
  outer->addWidget(pnRight);

  // Right: the memory view and the character table on two tabs.
  auto* rightLayout = new QVBoxLayout(pnRight);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  Pages = new QTabWidget(pnRight);
  Pages->setObjectName(QStringLiteral("Pages"));
  rightLayout->addWidget(Pages);
  tsMemory = Panel(QStringLiteral("tsMemory"), Pages);
  tsAscii = Panel(QStringLiteral("tsAscii"), Pages);
  Pages->addTab(tsMemory, QStringLiteral("Memory"));
  Pages->addTab(tsAscii, QStringLiteral("ASCIIs"));
  Pages->setCurrentIndex(0);

  lbMem = new QListView(tsMemory);
  lbMem->setObjectName(QStringLiteral("lbMem"));
  // The model has the list as its parent and so lives as long as the list does; a view does not
  // take ownership through setModel.
  memoryModel = new MemoryModel(machine, lbMem);
  lbMem->setModel(memoryModel);
  lbMem->setItemDelegate(new MemoryDelegate(lbMem));
  // Lets the view measure one row and reuse the size for the rest, which holds only while all rows
  // are equally high.
  lbMem->setUniformItemSizes(true);
  lbMem->setFont(DesignFont());
  // Stops double clicks and keys from opening the built-in item editor.
  lbMem->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lbMem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetColours(lbMem, {{QPalette::Base, Qt::white}});
  auto* memLayout = new QVBoxLayout(tsMemory);
  memLayout->setContentsMargins(0, 0, 0, 0);
  memLayout->addWidget(lbMem);

  lbAscii = new QListWidget(tsAscii);
  lbAscii->setObjectName(QStringLiteral("lbAscii"));
  lbAscii->setFont(DesignFont());
  lbAscii->setUniformItemSizes(true);
  lbAscii->setStyleSheet(QStringLiteral("QListWidget::item { height: 14px; padding: 0px; }"));
  auto* asciiLayout = new QVBoxLayout(tsAscii);
  asciiLayout->setContentsMargins(0, 0, 0, 0);
  asciiLayout->addWidget(lbAscii);

  // Left: the editor area and the output area, divided by the splitter.
  auto* mainLayout = new QVBoxLayout(pnMain);
  mainLayout->setContentsMargins(0, 0, 0, 0);
  splBottom = new BevelledSplitter(Qt::Vertical, pnMain);
  splBottom->setObjectName(QStringLiteral("splBottom"));
  splBottom->setHandleWidth(kSplitterHeight);
  splBottom->setOpaqueResize(true);
  // Without this, dragging the bar far enough would shrink the editor or the output area to
  // nothing.
  splBottom->setChildrenCollapsible(false);
  mainLayout->addWidget(splBottom);

  pnTop = Panel(QStringLiteral("pnTop"), splBottom);
  auto* topLayout = new QVBoxLayout(pnTop);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);

  pnWarning = Panel(QStringLiteral("pnWarning"), pnTop);
  pnWarning->setFixedHeight(kWarningHeight);
  Label1 = new QLabel(pnWarning);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  SetColours(Label1, {{QPalette::WindowText, Qt::red}});
  Label1->setText(QString::fromLatin1(kChangedInstructionsWarning));
  auto* warningLayout = new QVBoxLayout(pnWarning);
  warningLayout->setContentsMargins(2, 0, 2, 0);
  warningLayout->addWidget(Label1);
  // Hidden from the start; a hidden widget takes no space in the layout, so the editor reaches the
  // top until the warning is shown.
  pnWarning->hide();
  topLayout->addWidget(pnWarning);

  mmInput = new EditView(pnTop);
  mmInput->setObjectName(QStringLiteral("mmInput"));
  mmInput->setFont(DesignFont());
  mmInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  {
    // Black on white, and the selection (the next instruction) shown also without focus.
    QPalette p = mmInput->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    // Many styles dim the selection of an unfocused widget, so the active colours are copied to
    // the inactive state.
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
      p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    mmInput->setPalette(p);
  }
  topLayout->addWidget(mmInput, 1);

  pnButtons = Panel(QStringLiteral("pnButtons"), pnTop);
  pnButtons->setFixedHeight(kButtonBarHeight);
  // No layout manages these buttons: FitDesignedTexts sets their geometry. They are created in
  // table order because Qt's tab order follows creation.
  for (const RunButton& b : kRunButtons) {
    auto* button = new QPushButton(QString::fromLatin1(b.caption), pnButtons);
    button->setObjectName(QString::fromLatin1(b.name));
    // The buttons can be reached with Tab, but a mouse click leaves the focus where it was, for
    // instance in the editor.
    button->setFocusPolicy(Qt::TabFocus);
    this->*b.button = button;
  }
  btnOutputMenu = new QToolButton(pnButtons);
  btnOutputMenu->setObjectName(QStringLiteral("btnOutputMenu"));
  btnOutputMenu->setText(QString(QChar(0x25B2)));  // an upward triangle: the menu opens upwards
  btnOutputMenu->setToolTip(QStringLiteral("Output options"));
  topLayout->addWidget(pnButtons);

  sbTop = new QStatusBar(pnTop);
  sbTop->setObjectName(QStringLiteral("sbTop"));
  // The bar sits above the splitter, not at the window's lower corner, where a resize grip would
  // belong.
  sbTop->setSizeGripEnabled(false);
  sbTop->setFixedHeight(kStatusHeight);
  for (int i = 0; i < 4; ++i) {
    auto* label = new QLabel(sbTop);
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    label->setAlignment(i == 3 ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
    sbTop->addWidget(label);
    sbPanels[i] = label;
  }
  topLayout->addWidget(sbTop);

  pnInput = Panel(QStringLiteral("pnInput"), splBottom);
  auto* inputLayout = new QVBoxLayout(pnInput);
  inputLayout->setContentsMargins(0, 0, 0, 0);
  inputLayout->setSpacing(0);
  mmOutput = new OutputPane(pnInput);
  mmOutput->setObjectName(QStringLiteral("mmOutput"));
  mmOutput->setFont(DesignFont());
  SetColours(mmOutput, {{QPalette::Base, Qt::black}, {QPalette::Text, Qt::white}});
  inputLayout->addWidget(mmOutput, 1);

  pnInputControls = new InputPanel(pnInput);
  pnInputControls->cbNullTerm->setFont(WindowFont(QStringLiteral("Small Fonts"), 7));
  // The input controls start out hidden, leaving the whole lower area to the output pane.
  pnInputControls->hide();
  inputLayout->addWidget(pnInputControls);

  // The order of these two calls makes the editor area index 0 and the output area index 1, which
  // the stretch factors and sizes below depend on.
  splBottom->addWidget(pnTop);
  splBottom->addWidget(pnInput);
  // When the window grows, the editor area takes the extra height and the output area keeps its
  // own.
  splBottom->setStretchFactor(0, 1);
  splBottom->setStretchFactor(1, 0);
  // The editor area starts at 511 - 134 - 5 = 372.
  splBottom->setSizes({kClientHeight - kOutputAreaHeight - kSplitterHeight, kOutputAreaHeight});

  tmRefresh = new QTimer(window);
  tmRefresh->setObjectName(QStringLiteral("tmRefresh"));
  // One tick a second; the timer is only configured here and is started by the window.
  tmRefresh->setInterval(1000);

  // This first fit uses the fonts in force now. The filter goes in afterwards and handles later
  // changes, with the window as its parent because its font check compares against parent().
  FitDesignedTexts();
  auto* fitter = new DesignFitter(*this, window);
  for (QObject* watched : {static_cast<QObject*>(window), static_cast<QObject*>(pnTop),
                           static_cast<QObject*>(pnButtons)})
    watched->installEventFilter(fitter);
}

// Measures how high the wrapped text is at the current width and never goes below the designed 41:
// a need of 30 gives 41, a need of 60 gives 60. The width comes from pnTop because a hidden
// pnWarning is not resized by the layout. Word wrap must stay on in Label1, since the height
// depends on the width only then.
void MainWindowUi::FitWarningHeight() {
  const QMargins margins = pnWarning->layout()->contentsMargins();
  const int need = Label1->heightForWidth(pnTop->width() - margins.left() - margins.right()) +
                   margins.top() + margins.bottom();
  pnWarning->setFixedHeight(std::max(kWarningHeight, need));
}

// Keeps the button 5 pixels from the right edge: in a bar 543 wide, its left edge is at 543 - 5 -
// 20 = 518.
void MainWindowUi::PlaceOutputMenuButton() {
  btnOutputMenu->setGeometry(pnButtons->width() - kOutputMenuButtonRight - kOutputMenuButtonWidth,
                             kButtonTop, kOutputMenuButtonWidth, kButtonHeight);
}

void MainWindowUi::FitDesignedTexts() {
  // Sums the extra width of the buttons so far, so that the designed gaps survive. If Run needs 90
  // instead of 75, shift becomes 15 and Reset moves from 85 to 100.
  int shift = 0;
  for (const RunButton& b : kRunButtons) {
    QPushButton* button = this->*b.button;
    const int need = button->fontMetrics().horizontalAdvance(button->text()) + kCaptionPadding;
    const int width = std::max(b.width, need);
    button->setGeometry(b.left + shift, kButtonTop, width, kButtonHeight);
    shift += width - b.width;
  }

  for (int i = 0; i < 4; ++i) {
    const QFontMetrics metrics = sbPanels[i]->fontMetrics();
    int digit = 0;
    // Digits may differ in width in a proportional font, so the widest one is used for every place
    // and any number of that length fits.
    for (char d = '0'; d <= '9'; ++d) digit = std::max(digit, metrics.horizontalAdvance(QChar(d)));
    // With digits 10 wide, " bytes" 50 and a frame of 1, panel 0 needs 8 * 10 + 50 + 2 + 6 = 138
    // and outgrows its designed 110; with digits of 6 and a rest of 30 it needs 86 and stays at
    // 110.
    const int need = kStatusPanels[i].digits * digit +
                     metrics.horizontalAdvance(QString::fromLatin1(kStatusPanels[i].rest)) +
                     2 * sbPanels[i]->frameWidth() + kPanelPadding;
    sbPanels[i]->setFixedWidth(std::max(kStatusPanels[i].width, need));
  }
  // The wrapped height of the warning depends on the font too, so it is measured again here and
  // not only on resizing.
  FitWarningHeight();
  PlaceOutputMenuButton();
}

// Excludes the menu bar, whose height the caller has to add when sizing the window.
QSize MainWindowUi::DesignedClientSize() {
  return {kClientWidth, kClientHeight};
}

}  // namespace tw
