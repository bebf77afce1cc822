/*
 * Shows a run's profile in three places: heat on the editor's text, a status bar link and a table
 * of loops. ShowProfile updates all three together, and null empties them. The table's rows and
 * loops_ share their indexes, which is how a click on a row finds its place in the source. The
 * link's wording is chosen again whenever the label's width changes.
 */
#include "app/ProfileUi.h"

#include <QDialog>
#include <QEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/EditorAdapter.h"
#include "textview/EditView.h"

namespace tw {

namespace {

const char* const kColumns[] = {"Loop (line:column)", "Passes", "Own moves", "Share"};

QTableWidgetItem* Cell(const std::string& text, bool number) {
  auto* item = new QTableWidgetItem(QString::fromStdString(text));
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
  if (number) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

}  // namespace

ProfileUi::ProfileUi(EditorAdapter& editor, QStatusBar& statusBar, QWidget* window)
    : QObject(window), editor_(editor) {
  lblHottest = new QLabel(&statusBar);
  lblHottest->setObjectName(QStringLiteral("lblHottest"));
  statusBar.addWidget(lblHottest, 1);
  // The Ignored policy keeps the text's width out of the layout, so a new wording cannot resize
  // the label and set off another fitting.
  lblHottest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  lblHottest->installEventFilter(this);
  connect(lblHottest, &QLabel::linkActivated, this, [this] { ShowLoops(); });

  dlgLoops = new QDialog(window);
  dlgLoops->setObjectName(QStringLiteral("dlgLoops"));
  dlgLoops->setWindowTitle(tr("Profile: loops by share of moves"));
  dlgLoops->setModal(false);
  tblLoops = new QTableWidget(0, 4, dlgLoops);
  tblLoops->setObjectName(QStringLiteral("tblLoops"));
  QStringList headers;
  for (const char* c : kColumns) headers << tr(c);
  tblLoops->setHorizontalHeaderLabels(headers);
  tblLoops->verticalHeader()->hide();
  tblLoops->setSelectionBehavior(QAbstractItemView::SelectRows);
  tblLoops->setSelectionMode(QAbstractItemView::SingleSelection);
  tblLoops->horizontalHeader()->setStretchLastSection(true);
  auto* layout = new QVBoxLayout(dlgLoops);
  layout->addWidget(tblLoops);
  dlgLoops->resize(420, 300);
  // A click and an activation, such as by the Enter key, lead to the same place; if both signals
  // come, the second repeats the selection.
  connect(tblLoops, &QTableWidget::cellClicked, this, [this](int row, int) { GoToRow(row); });
  connect(tblLoops, &QTableWidget::cellActivated, this, [this](int row, int) { GoToRow(row); });
}

std::uint8_t ProfileUi::HeatLevel(std::int64_t count, std::int64_t most) {
  if (count <= 0) return 0;
  // With a maximum of 1 the logarithm below would be 0 and the division meaningless, so whatever
  // ran gets the full level.
  if (most <= 1) return 255;
  // A count of 1 is still visible; the most executed instruction is full.
  const double scale = std::log(static_cast<double>(count)) / std::log(static_cast<double>(most));
  // With a maximum of 1000, a count of 1 gives 40, 10 gives 112 and 1000 gives 255.
  return static_cast<std::uint8_t>(std::lround(40 + 215 * std::clamp(scale, 0.0, 1.0)));
}

void ProfileUi::ShowProfile(const RunProfile* profile) {
  if (!profile) {
    loops_.clear();
    editor_.ShowHeat({});
    // Empty rather than hidden: the status bar keeps its layout.
    lblHottest->clear();
    lblHottest->setToolTip(QString());
    // Without forms FitHottest returns early, so a later resize cannot bring the old line back.
    hottestForms_.clear();
    FillTable();
    return;
  }
  // Takes the front of the list and treats its first entry as the hottest, so the profile must
  // deliver its loops sorted, most own moves first.
  loops_.assign(profile->loops.begin(),
                profile->loops.begin() +
                    std::min<std::ptrdiff_t>(kMaxRows, std::ssize(profile->loops)));
  const std::int64_t most = profile->counts.Max();
  // Neighbours of one level are one span: a big program's map stays small.
  std::vector<EditView::HeatSpan> heat;
  for (const CountSpan& s : profile->counts.spans) {
    // Profile positions count from 1, editor offsets from 0.
    const auto offset = static_cast<std::size_t>(s.pos) - 1;
    const std::uint8_t level = HeatLevel(s.count, most);
    // A span at offset 4 of length 3 and one at 7 of equal level merge, as 4 + 3 = 7. A gap or
    // another level starts a new span, and merging relies on spans coming in order of position.
    if (!heat.empty() && heat.back().level == level &&
        heat.back().offset + heat.back().length == offset)
      heat.back().length += static_cast<std::size_t>(s.length);
    else
      heat.push_back({offset, static_cast<std::size_t>(s.length), level});
  }
  editor_.ShowHeat(std::move(heat));
  QString tip;
  // As the first loop has the most own moves, 0 there means 0 in the whole list.
  if (loops_.empty() || loops_.front().ownMoves == 0) {
    tip = tr("No loop ran");
    hottestForms_ = {tip};
  } else {
    const LoopProfile& top = loops_.front();
    const QString place = QString::fromStdString(LoopPlace(top));
    const QString share = QString::fromStdString(ShareText(top.share));
    tip = tr("Hottest loop %1: %2 of moves, %3 passes").arg(place, share).arg(top.passes);
    // The wordings run from longest to shortest, as FitHottest expects; the last rounds to a whole
    // percent, so a share of 0.424 reads 42%.
    hottestForms_ = {tr("Hottest loop %1: %2 of moves").arg(place, share),
                     tr("Hottest %1: %2").arg(place, share), tr("%1: %2").arg(place, share),
                     share, QStringLiteral("%1%").arg(std::lround(top.share * 100))};
  }
  lblHottest->setToolTip(tip + tr(". Click for the list of loops by share of moves."));
  FitHottest();
  FillTable();
}

void ProfileUi::FitHottest() {
  if (hottestForms_.isEmpty()) return;
  const QFontMetrics metrics(lblHottest->font());
  // The shortest form is the fallback, shown even if the label is too narrow for it.
  QString text = hottestForms_.back();
  for (const QString& form : hottestForms_) {
    if (metrics.horizontalAdvance(form) <= lblHottest->width()) {
      text = form;
      break;
    }
  }
  // Widths were measured on the plain wording, since the markup takes no room. The link's target
  // is never read; activating it opens the list.
  lblHottest->setText(QStringLiteral("<a href=\"loops\">%1</a>").arg(text.toHtmlEscaped()));
}

bool ProfileUi::eventFilter(QObject* watched, QEvent* event) {
  // The label already has its new width when the Resize event arrives.
  if (watched == lblHottest && event->type() == QEvent::Resize) FitHottest();
  return QObject::eventFilter(watched, event);
}

void ProfileUi::FillTable() {
  // Going through 0 rows deletes the previous profile's items.
  tblLoops->setRowCount(0);
  tblLoops->setRowCount(static_cast<int>(loops_.size()));
  for (int row = 0; row < static_cast<int>(loops_.size()); ++row) {
    const LoopProfile& loop = loops_[static_cast<std::size_t>(row)];
    tblLoops->setItem(row, 0, Cell(LoopPlace(loop), false));
    tblLoops->setItem(row, 1, Cell(std::to_string(loop.passes), true));
    tblLoops->setItem(row, 2, Cell(std::to_string(loop.ownMoves), true));
    tblLoops->setItem(row, 3, Cell(ShareText(loop.share), true));
  }
  tblLoops->resizeColumnsToContents();
}

void ProfileUi::ShowLoops() {
  dlgLoops->show();
  dlgLoops->raise();
  dlgLoops->activateWindow();
}

void ProfileUi::GoToRow(int row) {
  if (row < 0 || row >= static_cast<int>(loops_.size())) return;
  // Selects the single character at the loop's position, again turned from 1-based to 0-based.
  editor_.Select(loops_[static_cast<std::size_t>(row)].pos - 1, 1);
  editor_.Widget().setFocus();
}

}  // namespace tw
