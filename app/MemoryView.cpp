/*
 * Turns the machine's tape into list rows and draws them. The model reads the tape through a
 * reference at each request, so the machine state must outlive it, and a changed cell shows once
 * the view asks for its row again. The delegate casts the index's model to MemoryModel unchecked,
 * so its view must show that model directly, with no proxy between.
 */
#include "app/MemoryView.h"

#include <QPainter>
#include <algorithm>
#include <climits>

#include "machine/MemoryText.h"
#include "source/AnsiCodec.h"

namespace tw {

MemoryModel::MemoryModel(const MachineState& state, QObject* parent)
    : QAbstractListModel(parent), state_(state) {}

void MemoryModel::SetRowCount(std::int64_t rows) {
  const int count = static_cast<int>(std::min<std::int64_t>(rows, INT_MAX));
  // An unchanged count skips the reset, which would drop the view's selection.
  if (count == rows_) return;
  beginResetModel();
  rows_ = count;
  endResetModel();
}

void MemoryModel::SetWatchedCells(std::vector<std::int32_t> cells) {
  // IsWatched searches by halves and needs sorted cells; duplicates do no harm.
  std::sort(cells.begin(), cells.end());
  watched_ = std::move(cells);
  if (rows_ > 0) emit dataChanged(index(0), index(rows_ - 1));
}

bool MemoryModel::IsWatched(int row) const {
  return std::binary_search(watched_.begin(), watched_.end(), row);
}

int MemoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : rows_;
}

QVariant MemoryModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  const auto cell = static_cast<std::size_t>(index.row());
  // A row past the end of the tape reads as 0, so the row count may exceed the tape's size.
  const std::uint8_t value = cell < state_.Tape.size() ? state_.Tape[cell] : 0;
  return DecodeAnsi(MemoryRowText(index.row(), value));
}

void MemoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
  const auto* model = static_cast<const MemoryModel*>(index.model());
  const bool current = index.row() == model->State().CellPtr;
  const bool watched = model->IsWatched(index.row());
  painter->save();
  painter->fillRect(option.rect, current ? QColor(Qt::black) : watched ? kWatchColor : Qt::white);
  painter->setPen(current ? (watched ? kWatchColor : Qt::white) : Qt::black);
  painter->setFont(option.font);
  painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                    index.data().toString());
  painter->restore();
}

QSize MemoryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

}  // namespace tw
