/*
 * Presents an EncodingList to Qt's table views without copying it: each cell is fetched when a
 * view asks. The list is held by reference and must outlive the model.
 */
#include "ui/encoding_table_model.h"

#include "ui/ui_text.h"

namespace zembrel::ui {

EncodingTableModel::EncodingTableModel(const EncodingList& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list) {}

int EncodingTableModel::rowCount(const QModelIndex& parent) const {
  // A valid parent is a cell, and cells of a flat table have no children.
  return parent.isValid() ? 0 : list_.RowCount();
}

int EncodingTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

QVariant EncodingTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid()) return {};
  return Ui(list_.Cell(index.row(), index.column()));
}

QVariant EncodingTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= kColumnCount) return {};
  return Ui(EncodingColumnTitles()[size_t(section)]);
}

void EncodingTableModel::Refresh() {
  // The reset makes attached views ask for the row count and cells again.
  beginResetModel();
  endResetModel();
}

}  // namespace zembrel::ui
