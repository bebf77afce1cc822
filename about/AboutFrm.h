#pragma once

#include <QDialog>

#include "dialogs/DialogService.h"

class QLabel;
class QPushButton;

namespace tw {

// The About box: made once at start-up and hidden between showings, so its creation handler
// runs once. The main window shows it modally with exec().
class TfrmAbout : public QDialog {
 public:
  explicit TfrmAbout(DialogService& dialogs, QWidget* parent = nullptr);

  void FormCreate();
  // Both links: the desktop opens the caption as shown.
  void lblHomePageClick(QLabel* sender);
  void Button1Click();
  void setVisible(bool visible) override;

  QLabel* stMain;
  QLabel* lblHomePage;
  QLabel* StaticText2;
  QPushButton* Button1;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  DialogService& dialogs_;
};

// The credits, lines separated by a lone CR, paragraphs by two.
extern const char* const kAboutCredits;

}  // namespace tw
