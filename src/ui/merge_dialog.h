#pragma once

// "Merge different AVIs together": the files to join, in order, and whether
// short audio is filled with silence. Check AVI tells one file's lengths.

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QTreeWidget;

namespace zembrel::ui {

class CMergeDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CMergeDlg(QWidget* parent = nullptr);

  int exec() override;
  void AddFiles(const std::vector<std::string>& paths);
  void MoveSelected(int step);
  void MoveSelectedToEnd(bool top);
  void DeleteSelected();
  int RowCount() const;
  QString RowText(int row) const;
  // The selected row; -1 when none is.
  int SelectedRow() const;
  void SelectRow(int row);

  std::vector<std::string> files;
  bool syncAudio = true;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool HandleDrop(QEvent* event);

 private:
  void OnSelectFiles();
  void OnCheckAvi();
  void OnHelp();
  void OnStart();

  QTreeWidget* list_ = nullptr;
  QCheckBox* sync_ = nullptr;
};

// "Check for <path>\r\n\r\nVideo Length: ... msec\r\nAudio Length: ... msec";
// empty when the file does not open.
std::string CheckAviText(const std::string& path);

}  // namespace zembrel::ui
