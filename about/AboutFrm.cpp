#include "about/AboutFrm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "about/ReferenceLinks.h"
#include "about/Version.h"

namespace tw {

const char* const kAboutCredits = TAPEWRIGHT_NAME " " TAPEWRIGHT_VERSION
                                  "\r"
                                  "A development environment for Brainfuck\r"
                                  "\r"
                                  "Free software under the MIT licence\r"
                                  "\r"
                                  "Home page and e-mail:";

namespace {

constexpr int kClientWidth = 312;

QLabel* MakeLink(QWidget* parent, const char* name, std::string_view address, int top,
                 const QString& tip) {
  auto* link = new QLabel(
      QString::fromLatin1(address.data(), static_cast<qsizetype>(address.size())), parent);
  link->setObjectName(QLatin1String(name));
  QFont font = link->font();
  font.setUnderline(true);
  link->setFont(font);
  QPalette palette = link->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  link->setPalette(palette);
  link->setCursor(Qt::PointingHandCursor);
  link->setToolTip(tip);
  // Centred under the credits, as wide as the address needs.
  const int width = link->sizeHint().width();
  link->setGeometry((kClientWidth - width) / 2, top, width, 17);
  return link;
}

}  // namespace

TfrmAbout::TfrmAbout(DialogService& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      dialogs_(dialogs) {
  setObjectName(QStringLiteral("frmAbout"));
  setWindowTitle(QStringLiteral("About..."));
  // As in the other windows: a face of the designed width where the design face is missing.
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans")});
  setFont(font);
  setFixedSize(kClientWidth, 164);

  stMain = new QLabel(this);
  stMain->setObjectName(QStringLiteral("stMain"));
  stMain->setGeometry(8, 8, 297, 121);
  stMain->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  stMain->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  stMain->setMargin(4);

  lblHomePage = MakeLink(this, "lblHomePage", kHomePageLink, 94, QStringLiteral("homepage"));
  StaticText2 = MakeLink(this, "StaticText2", kMailLink, 110, QStringLiteral("e-mail"));
  for (QLabel* link : {lblHomePage, StaticText2}) link->installEventFilter(this);

  Button1 = new QPushButton(QStringLiteral("OK"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(119, 136, 75, 25);
  Button1->setAutoDefault(false);
  Button1->setDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

  setTabOrder(Button1, stMain);
  setTabOrder(stMain, lblHomePage);
  setTabOrder(lblHomePage, StaticText2);
  Button1->setFocus();

  FormCreate();
}

void TfrmAbout::FormCreate() {
  stMain->setText(QString::fromLatin1(kAboutCredits).replace('\r', '\n'));
}

void TfrmAbout::lblHomePageClick(QLabel* sender) {
  OpenAddresses(dialogs_, this, {QUrl(sender->text())});
}

void TfrmAbout::Button1Click() {
  close();
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == lblHomePage || watched == StaticText2) {
      lblHomePageClick(static_cast<QLabel*>(watched));
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// OK is neither the default nor the cancel button, but like any button it takes Enter while
// it has the focus; Escape closes the box as in any dialog.
void TfrmAbout::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && Button1->hasFocus()) {
    Button1->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Centred by hand at every showing: the dialog's own placement guesses the window frame until
// the box has been shown once, so the first showing sat higher than the later ones. The client
// areas are centred on each other, which needs no frame at all.
void TfrmAbout::setVisible(bool visible) {
  if (visible && parentWidget()) {
    const QWidget* owner = parentWidget()->window();
    const QPoint centre = owner->mapToGlobal(owner->rect().center());
    setGeometry(QRect(centre - QPoint(width() / 2, height() / 2), size()));
  }
  QDialog::setVisible(visible);
}

}  // namespace tw
