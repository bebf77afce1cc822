#include "app/MainFrm.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>

#include "about/AboutFrm.h"
#include "about/ReferenceLinks.h"
#include "about/Version.h"
#include "app/AppIcon.h"
#include "app/MemoryView.h"
#include "app/OutputPane.h"
#include "app/SourceEditor.h"
#include "convert/ConvFrm.h"
#include "convert/EditorRemap.h"
#include "convert/InstructionRemap.h"
#include "convert/Translators.h"
#include "dialogs/DialogService.h"
#include "machine/MemoryText.h"
#include "machine/Preparation.h"
#include "machine/ProgramIO.h"
#include "settings/FontCommands.h"
#include "settings/OptionsFrm.h"
#include "source/AnsiCodec.h"
#include "source/SourceToolCommands.h"

namespace tw {

namespace {

const QString kTitle = QStringLiteral(TAPEWRIGHT_NAME);
const QString kAuthorHomePage = QString::fromLatin1(kHomePageLink.data(), kHomePageLink.size());

char LocaleDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  return point.size() == 1 && point[0].unicode() < 128 ? static_cast<char>(point[0].unicode())
                                                       : '.';
}

constexpr int kWarningHeight = 41;
// Room beside a button caption and inside a status panel, so that texts do not touch the edges.
constexpr int kCaptionPadding = 16;
constexpr int kPanelPadding = 6;

// Where the system lacks a designed sans face, one of similar width keeps the texts close to
// the design; fontconfig's own choice is much wider. The name stays the designed one.
QFont WindowFont(const QString& face, int points) {
  QFont font(face, points);
  font.setFamilies({face, QStringLiteral("Liberation Sans")});
  return font;
}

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
  QSplitterHandle* createHandle() override { return new BevelledHandle(orientation(), this); }
};

// A panel is a plain widget; its name is what the rest of the system calls it.
QWidget* Panel(const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  return w;
}

}  // namespace

TfrmMain::TfrmMain(DialogService& dialogs, std::optional<std::filesystem::path> settingsDir,
                   std::optional<QString> compilerDir, DosProgramRunner* dosRunner, QWidget* parent)
    : QMainWindow(parent),
      dialogs_(dialogs),
      settingsFile_(SettingsFilePath(settingsDir.value_or(
          std::filesystem::path(QCoreApplication::applicationDirPath().toStdU16String())))),
      run_(machine_, settings_.Machine, *this, LocaleDecimalSeparator()),
      document_(*this, dialogs),
      compile_(
          *this, dialogs, random_,
          [this](std::string_view text) {
            return ToDefaultInstructions(text, settings_.Machine.Instructions);
          },
          dosRunner ? *dosRunner : dosRunner_,
          compilerDir.value_or(QCoreApplication::applicationDirPath())) {
  setObjectName(QStringLiteral("frmMain"));
  setFont(WindowFont(QStringLiteral("MS Sans Serif"), 8));
  setWindowIcon(AppIcon());
  CreateControls();
  FitDesignedTexts();
  CreateMenus();
  FormCreate();
  frmAbout = new TfrmAbout(dialogs_, this);
  // The designed client area is 691 by 511 below the menu.
  resize(691, 511 + menuBar()->sizeHint().height());
  move(230, 102);
  mmInput->setFocus();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate() {
  // Settings come first: they set the fonts of the editor, the pane and the memory list.
  LoadSettings();
  QStringList rows;
  for (int code = 33; code <= 125; ++code) rows << QString::fromLatin1(AsciiRowText(code));
  lbAscii->addItems(rows);
  setWindowTitle(kTitle);
}

void TfrmMain::LoadSettings() {
  const LoadedSettings loaded =
      tw::LoadSettings(settingsFile_, CurrentFonts(mmInput, mmOutput, lbMem));
  settings_ = loaded.Values;
  ApplyFonts(settings_, mmInput, mmOutput, lbMem);
  if (loaded.ShowWarning) pnWarning->show();
}

std::optional<QString> TfrmMain::SaveSettings() {
  if (auto error = tw::SaveSettings(settingsFile_, settings_)) return DecodeAnsi(*error);
  return std::nullopt;
}

void TfrmMain::CreateControls() {
  auto* central = new QWidget(this);
  auto* outer = new QHBoxLayout(central);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  setCentralWidget(central);

  pnMain = Panel(QStringLiteral("pnMain"), central);
  pnRight = Panel(QStringLiteral("pnRight"), central);
  pnRight->setFixedWidth(148);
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
  memoryModel_ = new MemoryModel(machine_, lbMem);
  lbMem->setModel(memoryModel_);
  lbMem->setItemDelegate(new MemoryDelegate(lbMem));
  lbMem->setUniformItemSizes(true);
  lbMem->setFont(DesignFont());
  lbMem->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lbMem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  {
    QPalette p = lbMem->palette();
    p.setColor(QPalette::Base, Qt::white);
    lbMem->setPalette(p);
  }
  lbMem->viewport()->installEventFilter(this);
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
  splBottom->setHandleWidth(5);
  splBottom->setOpaqueResize(true);
  splBottom->setChildrenCollapsible(false);
  mainLayout->addWidget(splBottom);

  pnTop = Panel(QStringLiteral("pnTop"), splBottom);
  auto* topLayout = new QVBoxLayout(pnTop);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(0);

  pnWarning = Panel(QStringLiteral("pnWarning"), pnTop);
  pnWarning->setFixedHeight(kWarningHeight);
  pnTop->installEventFilter(this);
  Label1 = new QLabel(pnWarning);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setWordWrap(true);
  {
    QPalette p = Label1->palette();
    p.setColor(QPalette::WindowText, Qt::red);
    Label1->setPalette(p);
  }
  Label1->setText(QString::fromLatin1(kChangedInstructionsWarning));
  auto* warningLayout = new QVBoxLayout(pnWarning);
  warningLayout->setContentsMargins(2, 0, 2, 0);
  warningLayout->addWidget(Label1);
  pnWarning->hide();
  topLayout->addWidget(pnWarning);

  mmInput = new SourceEditor(pnTop);
  mmInput->setObjectName(QStringLiteral("mmInput"));
  mmInput->setFont(DesignFont());
  mmInput->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  mmInput->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  {
    // Black on white, and the selection (the next instruction) shown also without focus.
    QPalette p = mmInput->palette();
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, Qt::black);
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
      p.setColor(QPalette::Inactive, role, p.color(QPalette::Active, role));
    mmInput->setPalette(p);
  }
  connect(mmInput, &QPlainTextEdit::textChanged, this, &TfrmMain::mmInputChange);
  connect(mmInput->document(), &QTextDocument::undoCommandAdded, this,
          [this] { lastEditUndone_ = false; });
  connect(mmInput, &SourceEditor::CharacterRefused, this, [this](QChar c) {
    dialogs_.ShowMessage(this,
                         QStringLiteral("The character \"%1\" (U+%2) has no place in an 8-bit "
                                        "source text and was not inserted.")
                             .arg(c)
                             .arg(c.unicode(), 4, 16, QChar('0')));
  });
  mmInput->installEventFilter(this);
  topLayout->addWidget(mmInput, 1);

  pnButtons = Panel(QStringLiteral("pnButtons"), pnTop);
  pnButtons->setFixedHeight(34);
  pnButtons->installEventFilter(this);
  struct ButtonSpec {
    QPushButton** button;
    const char* name;
    const char* caption;
    int left;
    int width;
    void (TfrmMain::*handler)();
  };
  const ButtonSpec buttons[] = {
      {&btnRun, "btnRun", "Run (F9)", 3, 75, &TfrmMain::btnRunClick},
      {&btnReset, "btnReset", "Reset (F2)", 85, 86, &TfrmMain::btnResetClick},
      {&btnDebug, "btnDebug", "Debug (F8)", 179, 75, &TfrmMain::btnDebugClick},
      {&btnTrace, "btnTrace", "Trace (F7)", 261, 76, &TfrmMain::btnTraceClick},
      {&btnRunToCursor, "btnRunToCursor", "Run to cursor (F4)", 341, 108,
       &TfrmMain::btnRunToCursorClick},
  };
  for (const auto& b : buttons) {
    auto* button = new QPushButton(QString::fromLatin1(b.caption), pnButtons);
    button->setObjectName(QString::fromLatin1(b.name));
    button->setGeometry(b.left, 4, b.width, 25);
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QPushButton::clicked, this, b.handler);
    *b.button = button;
  }
  btnOutputMenu = new QToolButton(pnButtons);
  btnOutputMenu->setObjectName(QStringLiteral("btnOutputMenu"));
  btnOutputMenu->setText(QString(QChar(0x25B2)));  // an upward triangle: the menu opens upwards
  btnOutputMenu->setToolTip(QStringLiteral("Output options"));
  btnOutputMenu->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(btnOutputMenu, &QToolButton::clicked, this, &TfrmMain::btnOutputMenuClick);
  connect(btnOutputMenu, &QToolButton::customContextMenuRequested, this,
          [this](const QPoint& at) { pmOutput->popup(btnOutputMenu->mapToGlobal(at)); });
  PlaceOutputMenuButton();
  topLayout->addWidget(pnButtons);

  sbTop = new QStatusBar(pnTop);
  sbTop->setObjectName(QStringLiteral("sbTop"));
  sbTop->setSizeGripEnabled(false);
  sbTop->setFixedHeight(19);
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
  {
    QPalette p = mmOutput->palette();
    p.setColor(QPalette::Base, Qt::black);
    p.setColor(QPalette::Text, Qt::white);
    mmOutput->setPalette(p);
  }
  inputLayout->addWidget(mmOutput, 1);

  pnInputControls = Panel(QStringLiteral("pnInputControls"), pnInput);
  pnInputControls->setFixedHeight(29);
  auto* controls = new QHBoxLayout(pnInputControls);
  controls->setContentsMargins(4, 2, 4, 2);
  lblEnter = new QLabel(QStringLiteral("Enter text:"), pnInputControls);
  edtEnterText = new QLineEdit(pnInputControls);
  edtEnterText->setObjectName(QStringLiteral("edtEnterText"));
  cbNullTerm = new QCheckBox(QStringLiteral("null terminated"), pnInputControls);
  cbNullTerm->setObjectName(QStringLiteral("cbNullTerm"));
  cbNullTerm->setFont(WindowFont(QStringLiteral("Small Fonts"), 7));
  lblEnterNum = new QLabel(QStringLiteral("or value:"), pnInputControls);
  edtEnterNum = new QLineEdit(pnInputControls);
  edtEnterNum->setObjectName(QStringLiteral("edtEnterNum"));
  edtEnterNum->setMaxLength(3);
  edtEnterNum->setFixedWidth(40);
  btnEnterChar = new QPushButton(QStringLiteral("Enter"), pnInputControls);
  btnEnterChar->setObjectName(QStringLiteral("btnEnterChar"));
  btnEnterChar->setDefault(true);
  controls->addWidget(lblEnter);
  controls->addWidget(edtEnterText, 1);
  controls->addWidget(cbNullTerm);
  controls->addWidget(lblEnterNum);
  controls->addWidget(edtEnterNum);
  controls->addWidget(btnEnterChar);
  connect(btnEnterChar, &QPushButton::clicked, this, &TfrmMain::btnEnterCharClick);
  // Enter in the fields reaches the window, which submits (see keyPressEvent).
  edtEnterText->installEventFilter(this);
  edtEnterNum->installEventFilter(this);
  pnInputControls->hide();
  inputLayout->addWidget(pnInputControls);

  splBottom->addWidget(pnTop);
  splBottom->addWidget(pnInput);
  splBottom->setStretchFactor(0, 1);
  splBottom->setStretchFactor(1, 0);
  splBottom->setSizes({511 - 134 - 5, 134});

  tmRefresh = new QTimer(this);
  tmRefresh->setInterval(1000);
  connect(tmRefresh, &QTimer::timeout, this, &TfrmMain::tmRefreshTimer);
  tmRefresh->start();
}

QAction* TfrmMain::AddAction(QMenu* menu, const QString& name, const QString& caption,
                             const QKeySequence& shortcut) {
  QAction* action = menu->addAction(caption);
  action->setObjectName(name);
  if (!shortcut.isEmpty()) action->setShortcut(shortcut);
  // Shortcuts work anywhere in the window, whichever control has the focus.
  action->setShortcutContext(Qt::WindowShortcut);
  return action;
}

void TfrmMain::CreateMenus() {
  QMenuBar* bar = menuBar();
  bar->setObjectName(QStringLiteral("mmMenu"));

  QMenu* file = bar->addMenu(QStringLiteral("File"));
  file->setObjectName(QStringLiteral("File1"));
  New1 = AddAction(file, "New1", "New", QKeySequence(Qt::CTRL | Qt::Key_N));
  Open1 = AddAction(file, "Open1", "Open", QKeySequence(Qt::CTRL | Qt::Key_O));
  file->addSeparator()->setObjectName(QStringLiteral("N2"));
  Save1 = AddAction(file, "Save1", "Save", QKeySequence(Qt::CTRL | Qt::Key_S));
  Saveas1 = AddAction(file, "Saveas1", "Save as");
  file->addSeparator()->setObjectName(QStringLiteral("N1"));
  Exit1 = AddAction(file, "Exit1", "Exit");
  connect(New1, &QAction::triggered, this, &TfrmMain::New1Click);
  connect(Open1, &QAction::triggered, this, &TfrmMain::Open1Click);
  connect(Save1, &QAction::triggered, this, &TfrmMain::Save1Click);
  connect(Saveas1, &QAction::triggered, this, &TfrmMain::Saveas1Click);
  connect(Exit1, &QAction::triggered, this, &TfrmMain::Exit1Click);

  QMenu* edit = bar->addMenu(QStringLiteral("Edit"));
  edit->setObjectName(QStringLiteral("Edit1"));
  Undo1 = AddAction(edit, "Undo1", "Undo", QKeySequence(Qt::CTRL | Qt::Key_Z));
  Selectall1 = AddAction(edit, "Selectall1", "Select all", QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(Undo1, &QAction::triggered, this, &TfrmMain::Undo1Click);
  connect(Selectall1, &QAction::triggered, this, &TfrmMain::Selectall1Click);

  QMenu* options = bar->addMenu(QStringLiteral("Options"));
  options->setObjectName(QStringLiteral("Options1"));
  Preferences1 =
      AddAction(options, "Preferences1", "Preferences", QKeySequence(Qt::CTRL | Qt::Key_P));
  QMenu* fonts = options->addMenu(QStringLiteral("Fonts"));
  fonts->setObjectName(QStringLiteral("Fonts1"));
  Source1 = AddAction(fonts, "Source1", "Source");
  Output1 = AddAction(fonts, "Output1", "Output");
  Memory1 = AddAction(fonts, "Memory1", "Memory");
  connect(Preferences1, &QAction::triggered, this, &TfrmMain::Preferences1Click);
  connect(Source1, &QAction::triggered, this, &TfrmMain::Source1Click);
  connect(Output1, &QAction::triggered, this, &TfrmMain::Output1Click);
  connect(Memory1, &QAction::triggered, this, &TfrmMain::Memory1Click);

  QMenu* runMenu = bar->addMenu(QStringLiteral("Run"));
  runMenu->setObjectName(QStringLiteral("Run1"));
  Run2 = AddAction(runMenu, "Run2", "Run", QKeySequence(Qt::Key_F9));
  Reset1 = AddAction(runMenu, "Reset1", "Reset", QKeySequence(Qt::Key_F2));
  Debug1 = AddAction(runMenu, "Debug1", "Debug", QKeySequence(Qt::Key_F8));
  runMenu->addSeparator()->setObjectName(QStringLiteral("N3"));
  race1 = AddAction(runMenu, "race1", "Trace", QKeySequence(Qt::Key_F7));
  Runtocursor1 = AddAction(runMenu, "Runtocursor1", "Run to cursor", QKeySequence(Qt::Key_F4));
  connect(Run2, &QAction::triggered, this, &TfrmMain::btnRunClick);
  connect(Reset1, &QAction::triggered, this, &TfrmMain::btnResetClick);
  connect(Debug1, &QAction::triggered, this, &TfrmMain::btnDebugClick);
  connect(race1, &QAction::triggered, this, &TfrmMain::btnTraceClick);
  connect(Runtocursor1, &QAction::triggered, this, &TfrmMain::btnRunToCursorClick);
  CreateDebuggerCommands(runMenu);

  QMenu* compile = bar->addMenu(QStringLiteral("Compile"));
  compile->setObjectName(QStringLiteral("Compile1"));
  Compile2 = AddAction(compile, "Compile2", "Compile");
  Compileandrun1 = AddAction(compile, "Compileandrun1", "Compile and run executable",
                             QKeySequence(Qt::CTRL | Qt::Key_F9));
  connect(Compile2, &QAction::triggered, this, &TfrmMain::Compile2Click);
  connect(Compileandrun1, &QAction::triggered, this, &TfrmMain::Compileandrun1Click);
  compile->addSeparator()->setObjectName(QStringLiteral("N4"));
  for (const auto& [name, caption] :
       {std::pair{"usingBrainfuckedcompiler1", "Using Brainfucked compiler"},
        std::pair{"Standincompiler1", "Built-in stand-in: 8086 .com code"},
        std::pair{"Runsindosbox1", "Programs run in DOSBox"}}) {
    QAction* credit = AddAction(compile, QString::fromLatin1(name), QString::fromLatin1(caption));
    credit->setEnabled(false);
  }

  QMenu* extras = bar->addMenu(QStringLiteral("Extras"));
  extras->setObjectName(QStringLiteral("Extras1"));
  Deleteallnonbfchars1 = AddAction(extras, "Deleteallnonbfchars1", "Delete all non-BF chars");
  GeneraterandomBFcode1 = AddAction(extras, "GeneraterandomBFcode1", "Generate random BF code",
                                    QKeySequence(Qt::Key_F3));
  QMenu* convert = extras->addMenu(QStringLiteral("Convert to"));
  convert->setObjectName(QStringLiteral("Convertto1"));
  C1 = AddAction(convert, "C1", "C");
  Perl1 = AddAction(convert, "Perl1", "Perl");
  Pascal1 = AddAction(convert, "Pascal1", "Pascal");
  Delphi1 = AddAction(convert, "Delphi1", "Delphi");
  Delphi1->setData(1);  // the tag that selects the Delphi prefix
  Codewithmyinstructions1 =
      AddAction(convert, "Codewithmyinstructions1", "Code with my instructions");
  connect(Deleteallnonbfchars1, &QAction::triggered, this, &TfrmMain::Deleteallnonbfchars1Click);
  connect(GeneraterandomBFcode1, &QAction::triggered, this, &TfrmMain::btnRandClick);
  connect(C1, &QAction::triggered, this, &TfrmMain::C1Click);
  connect(Perl1, &QAction::triggered, this, &TfrmMain::Perl1Click);
  connect(Pascal1, &QAction::triggered, this, [this] { Pascal1Click(Pascal1); });
  connect(Delphi1, &QAction::triggered, this, [this] { Pascal1Click(Delphi1); });
  connect(Codewithmyinstructions1, &QAction::triggered, this,
          &TfrmMain::Codewithmyinstructions1Click);

  QMenu* info = bar->addMenu(QStringLiteral("About..."));
  info->setObjectName(QStringLiteral("Info1"));
  Brainfuck1 = AddAction(info, "Brainfuck1", "...Brainfuck");
  Author1 = AddAction(info, "Author1", "...author");
  connect(Brainfuck1, &QAction::triggered, this, &TfrmMain::Brainfuck1Click);
  connect(Author1, &QAction::triggered, this, &TfrmMain::Author1Click);

  pmOutput = new QMenu(this);
  pmOutput->setObjectName(QStringLiteral("pmOutput"));
  QAction* title = pmOutput->addAction(QStringLiteral("Output options"));
  title->setObjectName(QStringLiteral("Outputoptions1"));
  title->setEnabled(false);
  pmOutput->addSeparator()->setObjectName(QStringLiteral("N5"));
  Copyall1 = AddAction(pmOutput, "Copyall1", "Copy all");
  Savetofile1 = AddAction(pmOutput, "Savetofile1", "Save to file");
  Clear1 = AddAction(pmOutput, "Clear1", "Clear");
  pmOutput->addSeparator()->setObjectName(QStringLiteral("N6"));
  Changefont1 = AddAction(pmOutput, "Changefont1", "Change font");
  connect(Copyall1, &QAction::triggered, this, &TfrmMain::Copyall1Click);
  connect(Savetofile1, &QAction::triggered, this, &TfrmMain::Savetofile1Click);
  connect(Clear1, &QAction::triggered, this, &TfrmMain::Clear1Click);
  connect(Changefont1, &QAction::triggered, Output1, &QAction::trigger);
}

// The warning wraps to the panel's width; a face wider than the designed one needs more lines
// than the designed height holds.
void TfrmMain::FitWarningHeight() {
  const QMargins margins = pnWarning->layout()->contentsMargins();
  const int need = Label1->heightForWidth(pnTop->width() - margins.left() - margins.right()) +
                   margins.top() + margins.bottom();
  pnWarning->setFixedHeight(std::max(kWarningHeight, need));
}

// The designed sizes hold the designed texts in the designed faces. A substitute face that is
// wider gets what it needs: a wider button (the buttons after it move along, keeping the
// designed gaps) or status panel (sized for a large program, an 11-digit move count and a
// day's seconds), and a taller warning (FitWarningHeight).
void TfrmMain::FitDesignedTexts() {
  const struct {
    QPushButton* button;
    int left;
    int width;
  } buttons[] = {{btnRun, 3, 75},
                 {btnReset, 85, 86},
                 {btnDebug, 179, 75},
                 {btnTrace, 261, 76},
                 {btnRunToCursor, 341, 108}};
  int shift = 0;
  for (const auto& b : buttons) {
    const int need = b.button->fontMetrics().horizontalAdvance(b.button->text()) + kCaptionPadding;
    const int width = std::max(b.width, need);
    b.button->setGeometry(b.left + shift, 4, width, 25);
    shift += width - b.width;
  }

  const struct {
    int width;
    int digits;
    const char* rest;
  } panels[4] = {
      {110, 8, " bytes"}, {110, 7, " instructions"}, {120, 11, " moves"}, {150, 7, ". seconds"}};
  for (int i = 0; i < 4; ++i) {
    const QFontMetrics metrics = sbPanels[i]->fontMetrics();
    int digit = 0;
    for (char d = '0'; d <= '9'; ++d) digit = std::max(digit, metrics.horizontalAdvance(QChar(d)));
    const int need = panels[i].digits * digit +
                     metrics.horizontalAdvance(QString::fromLatin1(panels[i].rest)) +
                     2 * sbPanels[i]->frameWidth() + kPanelPadding;
    sbPanels[i]->setFixedWidth(std::max(panels[i].width, need));
  }
  FitWarningHeight();
}

void TfrmMain::changeEvent(QEvent* event) {
  // The first font is set before the controls exist.
  if (event->type() == QEvent::FontChange && btnRun) FitDesignedTexts();
  QMainWindow::changeEvent(event);
}

void TfrmMain::CreateDebuggerCommands(QMenu* runMenu) {
  runMenu->addSeparator()->setObjectName(QStringLiteral("N7"));
  Togglebreakpoint1 =
      AddAction(runMenu, "Togglebreakpoint1", "Toggle breakpoint", QKeySequence(Qt::Key_F5));
  Clearallbreakpoints1 = AddAction(runMenu, "Clearallbreakpoints1", "Clear all breakpoints");
  Stepover1 = AddAction(runMenu, "Stepover1", "Step over", QKeySequence(Qt::SHIFT | Qt::Key_F8));
  connect(Togglebreakpoint1, &QAction::triggered, this, &TfrmMain::Togglebreakpoint1Click);
  connect(Clearallbreakpoints1, &QAction::triggered, this, &TfrmMain::Clearallbreakpoints1Click);
  connect(Stepover1, &QAction::triggered, this, &TfrmMain::Stepover1Click);
  connect(mmInput->document(), &QTextDocument::contentsChange, this,
          [this](int pos, int removed, int added) {
            if (breakpoints_.Edit(pos, removed, added)) BreakpointsChanged();
          });

  pmMemory = new QMenu(this);
  pmMemory->setObjectName(QStringLiteral("pmMemory"));
  Pausewhenthiscellchanges1 =
      AddAction(pmMemory, "Pausewhenthiscellchanges1", "Pause when this cell changes");
  Pausewhenthiscellbecomes1 =
      AddAction(pmMemory, "Pausewhenthiscellbecomes1", "Pause when this cell becomes...");
  Clearwatches1 = AddAction(pmMemory, "Clearwatches1", "Clear watches");
  connect(Pausewhenthiscellchanges1, &QAction::triggered, this,
          &TfrmMain::Pausewhenthiscellchanges1Click);
  connect(Pausewhenthiscellbecomes1, &QAction::triggered, this,
          &TfrmMain::Pausewhenthiscellbecomes1Click);
  connect(Clearwatches1, &QAction::triggered, this, &TfrmMain::Clearwatches1Click);
  lbMem->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(lbMem, &QListView::customContextMenuRequested, this, &TfrmMain::lbMemContextPopup);
}

void TfrmMain::PlaceOutputMenuButton() {
  btnOutputMenu->setGeometry(pnButtons->width() - 5 - 20, 4, 20, 25);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnButtons && event->type() == QEvent::Resize) {
    PlaceOutputMenuButton();
  } else if (watched == pnTop && event->type() == QEvent::Resize) {
    FitWarningHeight();
  } else if (event->type() == QEvent::ShortcutOverride &&
             (watched == mmInput || watched == edtEnterText || watched == edtEnterNum)) {
    // The editors claim keys such as Ctrl+Z and Ctrl+A for themselves; the window's menu
    // shortcuts must win wherever the focus is.
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    for (QAction* action : findChildren<QAction*>()) {
      if (!action->shortcut().isEmpty() && action->shortcut() == pressed) {
        event->ignore();
        return true;
      }
    }
  } else if (event->type() == QEvent::KeyPress &&
             (watched == edtEnterText || watched == edtEnterNum)) {
    // Typing into one field empties the other, so at most one holds a value.
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (!enter && !key->text().isEmpty())
      (watched == edtEnterText ? edtEnterNum : edtEnterText)->clear();
  } else if (watched == mmInput && event->type() == QEvent::KeyPress &&
             SubmitsInput(static_cast<QKeyEvent*>(event))) {
    return true;  // the editor is read-only while the panel is shown
  } else if (watched == lbMem->viewport() && event->type() == QEvent::MouseButtonPress) {
    lbMemMouseDown(static_cast<QMouseEvent*>(event)->modifiers());
  } else if (watched == lbMem->viewport() && event->type() == QEvent::MouseButtonDblClick) {
    // Anywhere in the list, rows or none; the second press of the double-click is a press too.
    lbMemDblClick();
    lbMemMouseDown(static_cast<QMouseEvent*>(event)->modifiers());
  }
  return QMainWindow::eventFilter(watched, event);
}

// The panel's Enter button is the window's default button: while the panel is shown, Enter
// submits wherever the focus is (a focused button other than Enter itself does not take it).
bool TfrmMain::SubmitsInput(QKeyEvent* event) {
  if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
      pnInputControls->isHidden())
    return false;
  btnEnterCharClick();
  return true;
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
  if (!SubmitsInput(event)) QMainWindow::keyPressEvent(event);
}

// The close query: refused while a program executes, the settings written on every other
// attempt, then a modified document offered for saving.
void TfrmMain::closeEvent(QCloseEvent* event) {
  if (document_.FormCloseQuery())
    event->accept();
  else
    event->ignore();
}

// The raw text: toPlainText() would turn a no-break space (byte 160) into a blank.
std::string TfrmMain::SourceBytes() const {
  return EditorToBytes(mmInput->document()->toRawText());
}

void TfrmMain::SetSourceBytes(std::string_view bytes) {
  mmInput->setPlainText(BytesToEditor(bytes));
}

void TfrmMain::SetEditorText(const std::string& text) {
  SetSourceBytes(text);
}

void TfrmMain::btnEnterCharClick() {
  if (pnInputControls->isHidden()) return;
  const auto text = EncodeAnsi(edtEnterText->text());
  if (!text) {
    dialogs_.ShowMessage(this, QStringLiteral("The text holds characters that an 8-bit program "
                                              "cannot read; please enter other characters."));
    return;
  }
  run_.SubmitInput(*text, edtEnterNum->text().toStdString(), cbNullTerm->isChecked());
}

void TfrmMain::btnOutputMenuClick() {
  pmOutput->popup(btnOutputMenu->mapToGlobal(QPoint(0, 0)));
}

void TfrmMain::Copyall1Click() {
  QApplication::clipboard()->setText(DecodeAnsi(mmOutput->Text()));
}

void TfrmMain::Savetofile1Click() {
  FileDialogSpec spec{QStringLiteral("BF files (*.b)|*.b"), QStringLiteral("b"),
                      QDir::currentPath()};
  const auto path = GetSaveFileNameInExistingFolder(dialogs_, this, spec);
  if (!path) return;
  QSaveFile file(*path);
  const std::string& text = mmOutput->Text();
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(text.data(), static_cast<qint64>(text.size())) !=
          static_cast<qint64>(text.size()) ||
      !file.commit()) {
    dialogs_.ShowError(this, QStringLiteral("Cannot write %1: %2").arg(*path, file.errorString()));
  }
}

void TfrmMain::Clear1Click() {
  mmOutput->Clear();
}

// One level of undo, as the editor has always had: the first undo reverses the last edit, a
// second one restores it.
void TfrmMain::Undo1Click() {
  // A paused program's text must stay as it was started.
  if (mmInput->isReadOnly()) return;
  QTextDocument* doc = mmInput->document();
  if (lastEditUndone_ && doc->isRedoAvailable()) {
    mmInput->redo();
    lastEditUndone_ = false;
  } else if (doc->isUndoAvailable()) {
    mmInput->undo();
    lastEditUndone_ = true;
  }
}

void TfrmMain::Selectall1Click() {
  mmInput->selectAll();
}

void TfrmMain::Preferences1Click() {
  if (PreferencesRefused(machine_.Executing, dialogs_, this)) return;
  const auto before = settings_.Machine.Instructions;
  TfrmOptions dialog(
      settings_.Machine, dialogs_, [this](bool visible) { pnWarning->setVisible(visible); },
      [this] { return SaveSettings(); }, this);
  dialog.exec();
  // The count depends on which characters are instructions.
  if (settings_.Machine.Instructions != before) ShowInstructionCount(SourceBytes());
}

// The font commands work also while a program runs; the next save writes their choice.
void TfrmMain::Source1Click() {
  ChooseControlFont(dialogs_, mmInput, settings_.SourceName, settings_.SourceSize);
}

void TfrmMain::Output1Click() {
  ChooseControlFont(dialogs_, mmOutput, settings_.OutputName, settings_.OutputSize);
}

void TfrmMain::Memory1Click() {
  ChooseControlFont(dialogs_, lbMem, settings_.MemoryName, settings_.MemorySize);
}

void TfrmMain::Deleteallnonbfchars1Click() {
  DeleteNonBfCharsCommand(*this, dialogs_, settings_.Machine.Instructions);
}

void TfrmMain::btnRandClick() {
  GenerateRandomBfCodeCommand(*this, dialogs_, settings_.Machine.Instructions, random_);
}

void TfrmMain::Translate(TranslationTarget target) {
  ShowConvertedCode(this, dialogs_, TranslateProgram(SourceBytes(), target, settings_.Machine));
}

void TfrmMain::C1Click() {
  Translate(TranslationTarget::C);
}

void TfrmMain::Perl1Click() {
  Translate(TranslationTarget::Perl);
}

// Pascal and Delphi share the handler; the item's tag selects the Delphi prefix.
void TfrmMain::Pascal1Click(QAction* sender) {
  Translate(PascalTargetForTag(sender->data().toInt()));
}

void TfrmMain::Codewithmyinstructions1Click() {
  CodeWithMyInstructionsInEditor(this, dialogs_, *mmInput, machine_.Executing,
                                 !pnWarning->isHidden(), settings_.Machine.Instructions);
}

void TfrmMain::Brainfuck1Click() {
  OpenBrainfuckPages(dialogs_);
}

void TfrmMain::Author1Click() {
  frmAbout->exec();
}

void TfrmMain::mmInputChange() {
  document_.Modified = true;
  document_.TextChanged();
  const std::string text = SourceBytes();
  SetStatusText(0, std::to_string(text.size()) + " bytes");
  ShowInstructionCount(text);
  SetStatusText(2, "");
  SetStatusText(3, "");
}

void TfrmMain::ShowInstructionCount(const std::string& text) {
  SetStatusText(
      1, std::to_string(CountInstructions(text, settings_.Machine.Instructions)) + " instructions");
}

void TfrmMain::lbMemDblClick() {
  dialogs_.ShowMessage(this, QStringLiteral("Modify memory value window soon..."));
}

void TfrmMain::lbMemMouseDown(Qt::KeyboardModifiers modifiers) {
  if (!(modifiers & Qt::AltModifier)) return;
  static const char* const kGreetings[] = {
      "Greetings from author! :)",
      "What do you want more ?",
      "I don't hear you! Say it louder!",
      "Ok, I can smile to you one more time: :)",
      "That's all, sorry...",
      "Yes! I know! You want to see my homepage! Guess I ? ;)",
  };
  const std::uint32_t last = std::size(kGreetings) - 1;
  dialogs_.ShowMessage(this, QString::fromLatin1(kGreetings[std::min(GreetingCount, last)]));
  if (GreetingCount >= last) dialogs_.OpenUrl(QUrl(kAuthorHomePage));
  ++GreetingCount;
}

// The instruction left of the caret, the one Run to cursor aims at.
void TfrmMain::Togglebreakpoint1Click() {
  const int caret = mmInput->textCursor().selectionStart();
  if (caret == 0) return;
  const auto byte = EncodeAnsiChar(mmInput->document()->characterAt(caret - 1));
  if (!byte || !OpTable(settings_.Machine.Instructions).IsInstruction(static_cast<char>(*byte)))
    return;
  breakpoints_.Toggle(caret - 1);
  BreakpointsChanged();
}

void TfrmMain::Clearallbreakpoints1Click() {
  breakpoints_.Clear();
  BreakpointsChanged();
}

void TfrmMain::BreakpointsChanged() {
  mmInput->ShowBreakpoints(breakpoints_.Positions());
  const LineMap lines(SourceBytes());
  std::vector<std::int32_t> positions;
  for (const std::int64_t pos : breakpoints_.Positions())
    positions.push_back(static_cast<std::int32_t>(lines.ToBytes(pos) + 1));
  run_.SetBreakpoints(std::move(positions));
}

void TfrmMain::lbMemContextPopup(const QPoint& pos) {
  memoryMenuRow_ = lbMem->indexAt(pos).row();
  Pausewhenthiscellchanges1->setEnabled(memoryMenuRow_ >= 0);
  Pausewhenthiscellbecomes1->setEnabled(memoryMenuRow_ >= 0);
  Clearwatches1->setEnabled(!run_.Watches().empty());
  pmMemory->popup(lbMem->viewport()->mapToGlobal(pos));
}

void TfrmMain::Pausewhenthiscellchanges1Click() {
  if (memoryMenuRow_ < 0) return;
  run_.AddWatch({memoryMenuRow_, std::nullopt});
  WatchesChanged();
}

void TfrmMain::Pausewhenthiscellbecomes1Click() {
  if (memoryMenuRow_ < 0) return;
  const auto text = dialogs_.GetText(
      this, QStringLiteral("Pause when cell %1 becomes (a value: 65, -1, $41 or x41):")
                .arg(memoryMenuRow_));
  if (!text) return;
  const auto value = ParseInputNumber(text->toStdString());
  if (!value) {
    dialogs_.ShowMessage(this, QStringLiteral("You must enter a number"));
    return;
  }
  // As the input panel takes a value: its low eight bits.
  run_.AddWatch({memoryMenuRow_, static_cast<std::uint8_t>(*value & 0xFF)});
  WatchesChanged();
}

void TfrmMain::Clearwatches1Click() {
  run_.ClearWatches();
  WatchesChanged();
}

void TfrmMain::WatchesChanged() {
  std::vector<std::int32_t> cells;
  for (const Watch& w : run_.Watches()) cells.push_back(w.cell);
  memoryModel_->SetWatchedCells(std::move(cells));
}

// RunView

std::string TfrmMain::EditorText() const {
  return SourceBytes();
}

bool TfrmMain::EditorIsEmpty() const {
  return mmInput->document()->isEmpty();
}

std::int64_t TfrmMain::EditorSelectionStart() const {
  // Through the same map as the highlight: a soft line break (Shift+Enter) is one character in
  // the editor and a CR LF in the text, like every other break.
  const int pos = mmInput->textCursor().selectionStart();
  if (mmInput->isReadOnly()) return runLines_.ToBytes(pos);
  return LineMap(SourceBytes()).ToBytes(pos);
}

void TfrmMain::SetEditorReadOnly(bool readOnly) {
  mmInput->setReadOnly(readOnly);
  runLines_ = readOnly ? LineMap(SourceBytes()) : LineMap();
}

void TfrmMain::SelectInEditor(std::int64_t start, std::int64_t length) {
  const int size = mmInput->document()->characterCount() - 1;
  const auto from = static_cast<int>(std::clamp<std::int64_t>(runLines_.ToEditor(start), 0, size));
  const auto to =
      static_cast<int>(std::clamp<std::int64_t>(runLines_.ToEditor(start + length), from, size));
  QTextCursor cursor = mmInput->textCursor();
  cursor.setPosition(from);
  cursor.setPosition(to, QTextCursor::KeepAnchor);
  mmInput->setTextCursor(cursor);
  mmInput->ensureCursorVisible();
}

void TfrmMain::CollapseEditorSelection() {
  QTextCursor cursor = mmInput->textCursor();
  cursor.setPosition(cursor.selectionStart());
  mmInput->setTextCursor(cursor);
}

void TfrmMain::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void TfrmMain::SetStatusText(int panel, const std::string& text) {
  sbPanels[panel]->setText(QString::fromStdString(text));
}

void TfrmMain::ClearOutputPane() {
  mmOutput->Clear();
}

bool TfrmMain::AppendToOutputPane(const std::string& text) {
  return mmOutput->Append(text);
}

void TfrmMain::ShowInputPanel(bool show) {
  if (show) {
    pnInputControls->show();
    edtEnterText->setFocus();
  } else {
    // Focus inside the panel would otherwise go nowhere when the panel hides; typing goes on
    // in the editor.
    const bool hadFocus = pnInputControls->isAncestorOf(QApplication::focusWidget());
    pnInputControls->hide();
    edtEnterText->clear();
    edtEnterNum->clear();
    if (hadFocus) mmInput->setFocus();
  }
}

std::int64_t TfrmMain::MemoryRowCount() const {
  return memoryModel_->rowCount();
}

void TfrmMain::SetMemoryRowCount(std::int64_t rows) {
  memoryModel_->SetRowCount(rows);
}

void TfrmMain::ShowCurrentCell(std::int64_t row) {
  const QModelIndex index = memoryModel_->index(static_cast<int>(row), 0);
  lbMem->setCurrentIndex(index);
  lbMem->scrollTo(index);
  lbMem->viewport()->update();
}

void TfrmMain::ShowMessage(const std::string& text) {
  dialogs_.ShowMessage(this, DecodeAnsi(text));
}

// The panels make way for the reason until the run goes on.
void TfrmMain::ShowPauseReason(const std::string& text) {
  if (text.empty())
    sbTop->clearMessage();
  else
    sbTop->showMessage(DecodeAnsi(text));
}

void TfrmMain::ProcessPendingEvents() {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

std::uint32_t TfrmMain::TickCount() const {
  using namespace std::chrono;
  return static_cast<std::uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int TfrmMain::SecondsOfDay() const {
  return QTime::currentTime().msecsSinceStartOfDay() / 1000;
}

}  // namespace tw
