#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>
#include <vector>

#include "machine/MachineState.h"

namespace tw {

// The tape as rows made on demand: nothing is stored per row, so a count change is all it
// takes to show 65537 cells.
class MemoryModel final : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit MemoryModel(const MachineState& state, QObject* parent = nullptr);

  void SetRowCount(std::int64_t rows);
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  const MachineState& State() const { return state_; }
  // The watched cells, marked in their rows.
  void SetWatchedCells(std::vector<std::int32_t> cells);
  bool IsWatched(int row) const;

 private:
  const MachineState& state_;
  int rows_ = 0;
  std::vector<std::int32_t> watched_;
};

// Paints the current cell inverted and every other row black on white, a watched row on a
// coloured background (the current one with coloured text); the list's own selection plays no
// part. Rows are 14 pixels high whatever the font.
class MemoryDelegate final : public QStyledItemDelegate {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 14;
  static inline const QColor kWatchColor{255, 215, 100};
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace tw
