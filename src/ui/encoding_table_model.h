#pragma once

// The encoding list's rows for the window's table: six text columns, read
// from the EncodingList that the window's host keeps. Only the user-interface
// thread reads the list; the window calls Refresh after every change.

#include <QAbstractTableModel>

#include "jobs/encoding_list.h"

namespace zembrel::ui {

class EncodingTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  EncodingTableModel(const EncodingList& list, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The list changed: the table shows it anew.
  void Refresh();

 private:
  const EncodingList& list_;
};

}  // namespace zembrel::ui
