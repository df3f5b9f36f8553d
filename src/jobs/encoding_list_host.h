#pragma once

// A host for the creation job and the oracle whose encoding list is an
// EncodingList model. It carries out the row operations; the progress display,
// the messages and the end of a run are no-ops here, for the command line, the
// tests and the window to override with their own display.

#include <string>

#include "jobs/encoding_list.h"
#include "jobs/job_host.h"

namespace zembrel {

class EncodingListHost : public JobHost {
 public:
  // Over a list of its own.
  EncodingListHost();
  // Over a list the caller owns and keeps alive.
  explicit EncodingListHost(EncodingList& list);

  EncodingList& List() { return *list_; }
  // The "Final AVI Size:" text of the rows.
  std::string FinalSize() const;

  int GetRowCount() override;
  std::string GetCellText(int row, int column) override;
  void DeleteAllRows() override;
  void SetEncodingRow(CAVIFile& movie, bool isLow, int start, int end, int row) override;
  void ShowRow(int row) override;

  void SetProgressRange(int upper) override;
  void SetProgressPosition(int position) override;
  void SetStatusText(const std::string& text) override;
  void SetPercentText(const std::string& text) override;
  // Answers OK without showing anything.
  int MessageBox(const std::string& text, const std::string& caption,
                 MessageButtons buttons) override;
  void ShowMessage(const std::string& text, const std::string& caption) override;
  void EndWaitDialog(int result) override;
  void EndBusy() override;

 protected:
  // After a row was built or the rows were deleted: the window updates its
  // "Final AVI Size:" box and controls here.
  virtual void RowsChanged() {}

 private:
  EncodingList ownList_;
  EncodingList* list_;
};

}  // namespace zembrel
