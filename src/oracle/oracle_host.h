#pragma once

// What the oracle needs of the window it reports to: the encoding list's rows,
// the progress display and message boxes. The creation job's host (JobHost)
// extends it; the window, the command line and the tests implement it. It is
// also where the media layer's messages of a run are shown (MessageSink):
// the window as a warning box, the command line as a line on stderr.

#include <string>

#include "media/messages.h"

namespace zembrel {

class CAVIFile;

enum class MessageButtons { Ok, OkCancel };
inline constexpr int kAnswerOk = 1;
inline constexpr int kAnswerCancel = 2;

class OracleHost : public MessageSink {
 public:
  virtual int GetRowCount() = 0;
  virtual void DeleteAllRows() = 0;
  // Builds one row for frames start .. end-1 of `movie` and inserts it (row -1)
  // or overwrites row `row`; rows with end - start < 1 are refused.
  virtual void SetEncodingRow(CAVIFile& movie, bool isLow, int start, int end, int row) = 0;
  virtual void ShowRow(int row) = 0;

  virtual void SetProgressRange(int upper) = 0;
  virtual void SetProgressPosition(int position) = 0;
  virtual void SetStatusText(const std::string& text) = 0;
  virtual void SetPercentText(const std::string& text) = 0;

  // A modal message box; answers kAnswerOk or kAnswerCancel. Texts are 8-bit
  // Windows-1252.
  virtual int MessageBox(const std::string& text, const std::string& caption,
                         MessageButtons buttons) = 0;
};

}  // namespace zembrel
