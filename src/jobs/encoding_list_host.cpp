/*
 * Passes row operations through to one EncodingList, reached by list_ whether the object holds the
 * list or borrows it, so the methods need not tell the two apart. Deletions and successful row
 * builds end in RowsChanged; the display calls do nothing until a subclass overrides them.
 */
#include "jobs/encoding_list_host.h"

namespace zembrel {

EncodingListHost::EncodingListHost() : list_(&ownList_) {}

EncodingListHost::EncodingListHost(EncodingList& list) : list_(&list) {}

std::string EncodingListHost::FinalSize() const { return FinalSizeText(SumRowSizes(*list_)); }

int EncodingListHost::GetRowCount() { return list_->RowCount(); }

std::string EncodingListHost::GetCellText(int row, int column) { return list_->Cell(row, column); }

void EncodingListHost::DeleteAllRows() {
  list_->DeleteAll();
  RowsChanged();
}

void EncodingListHost::SetEncodingRow(CAVIFile& movie, bool isLow, int start, int end, int row) {
  // The qualifier picks the free function over this member; a negative result skips RowsChanged.
  if (zembrel::SetEncodingRow(*list_, movie, isLow, start, end, row) >= 0) RowsChanged();
}

void EncodingListHost::ShowRow(int) {}
void EncodingListHost::SetProgressRange(int) {}
void EncodingListHost::SetProgressPosition(int) {}
void EncodingListHost::SetStatusText(const std::string&) {}
void EncodingListHost::SetPercentText(const std::string&) {}

int EncodingListHost::MessageBox(const std::string&, const std::string&, MessageButtons) {
  return kAnswerOk;
}

void EncodingListHost::ShowMessage(const std::string&, const std::string&) {}

void EncodingListHost::EndWaitDialog(int) {}
void EncodingListHost::EndBusy() {}

}  // namespace zembrel
