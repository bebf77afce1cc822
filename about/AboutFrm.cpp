#include "about/AboutFrm.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "about/ReferenceLinks.h"
#include "about/Version.h"

namespace tw {

const char* const kAboutCredits = "Tapewright " TAPEWRIGHT_VERSION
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
  setFont(QFont(QStringLiteral("MS Sans Serif"), 8));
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
  dialogs_.OpenUrl(QUrl(sender->text()));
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

void TfrmAbout::keyPressEvent(QKeyEvent* event) {
  // The box has no cancel button: Escape does not close it.
  if (event->key() == Qt::Key_Escape) {
    event->ignore();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace tw
