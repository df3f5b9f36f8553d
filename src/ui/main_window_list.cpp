// The encoding list: the Add commands, the list's keys and clicks, the row
// that holds the current frame, and the "Final AVI Size:" box.

#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QTableView>

#include "ui/encoding_table_model.h"
#include "ui/main_window.h"
#include "ui/ui_text.h"

namespace zembrel::ui {

void CMainDlg::RowsChanged() {
  int selected = SelectedRow();
  model_->Refresh();
  if (selected >= 0 && selected < List().RowCount()) SelectRow(selected);
  UpdateFinalSize();
  RefreshControls(false);
}

void CMainDlg::UpdateFinalSize() { finalSizeBox_->setText(Ui(FinalSize())); }

int CMainDlg::SelectedRow() const {
  QModelIndexList rows = table_->selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void CMainDlg::SelectRow(int row) {
  QModelIndex index = model_->index(row, 0);
  table_->selectionModel()->select(index,
                                   QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  table_->setCurrentIndex(index);
  table_->scrollTo(index);
}

// The end frame is included, so a frame between two rows selects the earlier.
void CMainDlg::SelectRowAtFrame() {
  int frame = slider_->value();
  const EncodingList& rows = List();
  for (int i = 0; i < rows.RowCount(); ++i) {
    RowValues row = rows.Values(i);
    if (row.start <= frame && frame <= row.end) {
      SelectRow(i);
      return;
    }
  }
}

// A refused interval still moves Start on.
void CMainDlg::AddPart(bool isLow) {
  if (HasLadder()) {
    AddLadderPart(isLow);
    return;
  }
  EncodingListHost::SetEncodingRow(isLow ? low_ : fast_, isLow, start_, end_, -1);
  start_ = end_;
  RefreshControls(false);
}

void CMainDlg::OnAddLow() { AddPart(true); }

void CMainDlg::OnAddFast() { AddPart(false); }

void CMainDlg::OnListDelete() {
  int row = SelectedRow();
  if (row >= 0) {
    List().DeleteRow(row);
    model_->Refresh();
  }
  UpdateFinalSize();
}

// A press on an empty part of the list selects no row, as a list view does;
// a double click there sets the marks and the current frame to 0.
void CMainDlg::ListMouseEvent(QEvent* event) {
  QEvent::Type type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick) return;
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton) return;
  bool onRow = table_->indexAt(mouse->position().toPoint()).isValid();
  if (!onRow) table_->clearSelection();
  // The row under the pointer was selected by the press before.
  if (type == QEvent::MouseButtonDblClick) OnListDoubleClick();
}

void CMainDlg::OnListDoubleClick() {
  RowValues values = List().Values(SelectedRow());
  start_ = values.start;
  end_ = values.end;
  slider_->setValue(start_);
  live_.SetInt(kSliderSection, kSliderValueKey, start_);
  RefreshControls(true);
}

// The row is built again from the other movie, in its place.
void CMainDlg::OnListRightClick(const QPoint& position) {
  QModelIndex clicked = table_->indexAt(position);
  if (clicked.isValid()) SelectRow(clicked.row());
  int row = SelectedRow();
  RowValues values = List().Values(row);
  start_ = values.start;
  end_ = values.end;
  if (row >= 0 && HasLadder()) {
    OfferLadderMovies(row, position);
  } else if (row >= 0) {
    bool toLow = values.movie != kLowMovie;
    EncodingListHost::SetEncodingRow(toLow ? low_ : fast_, toLow, start_, end_, row);
  }
  RefreshControls(true);
}

}  // namespace zembrel::ui
