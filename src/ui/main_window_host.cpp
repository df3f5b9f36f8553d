// The window as the creation job's host. The job calls from the worker
// thread; each call runs on the user-interface thread while the worker waits,
// so the encoding list and the widgets are only touched there. While the
// window closes, the calls are answered at once.

#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QTableView>

#include "ui/encoding_table_model.h"
#include "ui/main_window.h"
#include "ui/message_box_sink.h"
#include "ui/ui_text.h"
#include "ui/ui_thread.h"
#include "ui/wait_dialog.h"

namespace zembrel::ui {

int CMainDlg::GetRowCount() {
  return OnThreadOf(this, [this] { return EncodingListHost::GetRowCount(); });
}

std::string CMainDlg::GetCellText(int row, int column) {
  return OnThreadOf(this, [&] { return EncodingListHost::GetCellText(row, column); });
}

void CMainDlg::DeleteAllRows() {
  if (closing_) return;
  OnThreadOf(this, [this] { EncodingListHost::DeleteAllRows(); });
}

void CMainDlg::SetEncodingRow(CAVIFile& movie, bool isLow, int start, int end, int row) {
  if (closing_) return;
  OnThreadOf(this, [&] { EncodingListHost::SetEncodingRow(movie, isLow, start, end, row); });
}

void CMainDlg::ShowRow(int row) {
  if (closing_) return;
  OnThreadOf(this, [this, row] { table_->scrollTo(model_->index(row, 0)); });
}

void CMainDlg::SetProgressRange(int upper) {
  if (closing_) return;
  OnThreadOf(this, [this, upper] { progress_->setRange(0, upper); });
}

void CMainDlg::SetProgressPosition(int position) {
  if (closing_) return;
  OnThreadOf(this, [this, position] { progress_->setValue(position); });
}

void CMainDlg::SetStatusText(const std::string& text) {
  if (closing_) return;
  OnThreadOf(this, [&] { status_->setText(UiMessage(text)); });
}

void CMainDlg::SetPercentText(const std::string& text) {
  if (closing_) return;
  OnThreadOf(this, [&] { percent_->setText(Ui(text)); });
}

// Nobody answers while the window closes: the question is taken as cancelled.
int CMainDlg::MessageBox(const std::string& text, const std::string& caption,
                         MessageButtons buttons) {
  if (closing_) return buttons == MessageButtons::Ok ? kAnswerOk : kAnswerCancel;
  return OnThreadOf(this, [&] {
    if (buttons == MessageButtons::Ok) {
      QMessageBox::information(this, Ui(caption), UiMessage(text));
      return kAnswerOk;
    }
    auto answer = QMessageBox::question(this, Ui(caption), UiMessage(text),
                                        QMessageBox::Ok | QMessageBox::Cancel);
    return answer == QMessageBox::Ok ? kAnswerOk : kAnswerCancel;
  });
}

void CMainDlg::ShowMessage(const std::string& text, const std::string& caption) {
  sink_->ShowMessage(text, caption);
}

void CMainDlg::EndWaitDialog(int result) {
  if (closing_) return;
  OnThreadOf(this, [this, result] { wait_->End(result); });
}

void CMainDlg::EndBusy() {
  if (closing_) return;
  OnThreadOf(this, [this] {
    table_->setEnabled(true);
    busy_ = false;
    ShowOutcome();
    if (job_.GetMode() == kModeCreateLadder) LadderCreationEnded();
    RefreshControls(true);
    if (job_.GetMode() == kModeRunOracle) ShowOracleChartOfRun();
  });
}

// A run that failed leaves its failure on the status line, not the phase it
// was in when it failed. The worker waits while this runs.
void CMainDlg::ShowOutcome() {
  const JobOutcome& outcome = job_.GetOutcome();
  if (outcome.done) return;
  QString failure = UiMessage(outcome.failure.empty() ? "Waiting!" : outcome.failure);
  status_->setText(failure);
}

void CMainDlg::BeginBusy() {
  table_->setEnabled(false);
  busy_ = true;
  RefreshControls(true);
}

}  // namespace zembrel::ui
