#include "ui/merge_dialog.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "media/cavi_file.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

const char* const kHelpText =
    "Select Files: You can select different AVIs which you can merge together to one AVI. The "
    "top element of the list is the first part and the bottom element is the last part of the "
    "new AVI.\r\n\r\n"
    "Start: Specify your Output AVI and start merging.\r\n\r\nFirst (Pos1): Sets selected "
    "element to the top of the list.\r\n"
    "Last (End): Sets selected element to the bottom of the list.\r\n"
    "Up (Cursor Up): Moves up selected element one position.\r\n"
    "Down (Cursor Down): Moves down selected element one position.\r\n\r\n"
    "Try synchronizing Audio if needed: Sometimes, it could be that the Audio Stream is (some "
    "milliseconds) to short. If you try to merge many AVIs, it could happen that the Audio "
    "Stream is at least many seconds to short. To avoid this problem, activate this option. "
    "Zembrel checks the Synchronization of Video and Audio and if the Audio Stream is to short, "
    "it fills the rest of the Audio Stream with silence. At this part, you don\xB4t hear sound, "
    "but this avoids the problem that the Video and Audio Stream get asynchronous.\r\n\r\n"
    "Check AVI: Select one AVI and press this button. Zembrel puts out the length in "
    "Milliseconds of the video and the audio stream. So you can see, if the audio and the video "
    "stream have got different length.";

int StreamMilliseconds(CAVIFile& file, int number) {
  CAVIStream* stream = file.GetStream(number);
  return stream ? stream->SampleToTime(stream->GetLength()) : 0;
}

}  // namespace

// A missing stream is reported as 0 msec.
std::string CheckAviText(const std::string& path) {
  CAVIFile file;
  if (!file.Open(path, false)) return "";
  char lengths[128];
  std::snprintf(lengths, sizeof lengths, "Video Length: %d msec\r\nAudio Length: %d msec",
                StreamMilliseconds(file, file.GetFirstVideo()),
                StreamMilliseconds(file, file.GetFirstAudio()));
  return "Check for " + path + "\r\n\r\n" + lengths;
}

CMergeDlg::CMergeDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Merge different AVIs together");
  list_ = new QListWidget(this);
  list_->setMinimumWidth(400);
  list_->installEventFilter(this);
  sync_ = new QCheckBox("Try synchronizing Audio Stream if needed", this);
  connect(sync_, &QCheckBox::toggled, this, [this](bool on) { syncAudio = on; });
  struct Action {
    const char* text;
    std::function<void()> run;
  };
  const Action actions[] = {
      {"Start", [this] { OnStart(); }},
      {"Select Files", [this] { OnSelectFiles(); }},
      {"First", [this] { MoveSelectedToEnd(true); }},
      {"Up", [this] { MoveSelected(-1); }},
      {"Down", [this] { MoveSelected(1); }},
      {"Last", [this] { MoveSelectedToEnd(false); }},
      {"Check AVI", [this] { OnCheckAvi(); }},
      {"Help", [this] { OnHelp(); }},
  };
  auto* buttons = new QVBoxLayout;
  for (const Action& action : actions) {
    auto* button = new QPushButton(action.text, this);
    button->setAutoDefault(false);
    connect(button, &QPushButton::clicked, this, action.run);
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  auto* grid = new QGridLayout(this);
  grid->addWidget(list_, 0, 0);
  grid->addLayout(buttons, 0, 1);
  grid->addWidget(sync_, 1, 0, 1, 2);
}

int CMergeDlg::exec() {
  list_->clear();
  syncAudio = true;
  sync_->setChecked(true);
  return QDialog::exec();
}

void CMergeDlg::AddFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) list_->addItem(PathToQt(path));
}

void CMergeDlg::MoveSelected(int step) {
  int row = list_->currentRow();
  int target = row + step;
  if (row < 0 || target < 0 || target >= list_->count()) return;
  QListWidgetItem* item = list_->takeItem(row);
  list_->insertItem(target, item);
  list_->setCurrentRow(target);
}

void CMergeDlg::MoveSelectedToEnd(bool top) {
  if (list_->currentRow() < 0) return;
  while (top ? list_->currentRow() > 0 : list_->currentRow() < list_->count() - 1) {
    MoveSelected(top ? -1 : 1);
  }
}

bool CMergeDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched != list_ || event->type() != QEvent::KeyPress) {
    return QDialog::eventFilter(watched, event);
  }
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      delete list_->takeItem(list_->currentRow());
      return true;
    case Qt::Key_Home:
      MoveSelectedToEnd(true);
      return true;
    case Qt::Key_End:
      MoveSelectedToEnd(false);
      return true;
    case Qt::Key_Up:
      MoveSelected(-1);
      return true;
    case Qt::Key_Down:
      MoveSelected(1);
      return true;
    default:
      return QDialog::eventFilter(watched, event);
  }
}

void CMergeDlg::OnSelectFiles() {
  std::vector<std::string> paths;
  for (const QString& path : ChooseOpenFiles(this, kAviFilter)) paths.push_back(PathFromQt(path));
  AddFiles(paths);
}

void CMergeDlg::OnCheckAvi() {
  QListWidgetItem* item = list_->currentItem();
  if (!item) return;
  std::string text = CheckAviText(PathFromQt(item->text()));
  if (!text.empty()) QMessageBox::information(this, QString(), Ui(text));
}

void CMergeDlg::OnHelp() { QMessageBox::information(this, QString(), Ui(kHelpText)); }

void CMergeDlg::OnStart() {
  files.clear();
  for (int i = 0; i < list_->count(); ++i) files.push_back(PathFromQt(list_->item(i)->text()));
  syncAudio = sync_->isChecked();
  accept();
}

}  // namespace zembrel::ui
