/*
 * Collects AVI files in a list, lets the user put them in order, and hands the result to the
 * caller in files and syncAudio; the merging itself is not done here. Rows come from the file
 * chooser or from a drop, both through AddFiles, and the buttons and the list's keys share the
 * same move methods. The list widget alone holds the order until OnStart copies its rows into
 * files and accepts. The dialog can be shown repeatedly: exec empties the list and turns the audio
 * option on each time, so rows have to be added while it is open.
 */
#include "ui/merge_dialog.h"

#include <QCheckBox>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QTreeWidget>
#include <cstdio>

#include "media/cavi_file.h"
#include "ui/file_dialogs.h"
#include "ui/file_filters.h"
#include "ui/ui_text.h"

namespace zembrel::ui {
namespace {

// The byte B4 is not valid UTF-8 on its own, so this text goes through Ui rather than straight
// into a QString. A hex escape takes in every hex digit that follows; it ends here only because
// "t" is not one.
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

// The stream's length in samples is turned into a time, so video frames and audio samples can be
// compared.
int StreamMilliseconds(CAVIFile& file, int number) {
  CAVIStream* stream = file.GetStream(number);
  return stream ? stream->SampleToTime(stream->GetLength()) : 0;
}

}  // namespace

// A missing stream is reported as 0 msec.
std::string CheckAviText(const std::string& path) {
  // A file that does not open gives an empty text, which OnCheckAvi takes as nothing to show.
  CAVIFile file;
  if (!file.Open(path)) return "";
  // The fixed text takes 40 characters and each 32-bit number at most 11, so 62 and the terminator
  // fit. The path is joined on outside the buffer, whatever its length.
  char lengths[128];
  std::snprintf(lengths, sizeof lengths, "Video Length: %d msec\r\nAudio Length: %d msec",
                StreamMilliseconds(file, file.GetFirstVideo()),
                StreamMilliseconds(file, file.GetFirstAudio()));
  return "Check for " + path + "\r\n\r\n" + lengths;
}

CMergeDlg::CMergeDlg(QWidget* parent) : QDialog(parent) {
  setWindowTitle("Merge different AVIs together");
  list_ = new QTreeWidget(this);
  list_->setObjectName("mergeList");
  list_->setColumnCount(1);
  list_->setHeaderLabels({"File Name"});
  list_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  list_->setColumnWidth(0, 400);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->setMinimumWidth(400);
  // Two filters are needed: keys go to the list, which has the focus, but drops arrive at its
  // viewport.
  list_->installEventFilter(this);
  list_->viewport()->setAcceptDrops(true);
  list_->viewport()->installEventFilter(this);
  sync_ = new QCheckBox("Try synchronizing Audio Stream if needed", this);
  // Keeps syncAudio right on every toggle, so it also holds when Enter accepts the dialog without
  // OnStart.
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
    // Push buttons in a QDialog are auto-default unless told otherwise; with this off none is
    // marked for Enter, which keyPressEvent handles.
    button->setAutoDefault(false);
    // connect keeps its own copy of run, so the handlers outlive the local array.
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
  // Set directly as well, because setChecked sends no toggled signal when the box is already
  // checked.
  syncAudio = true;
  sync_->setChecked(true);
  return QDialog::exec();
}

// Paths are appended unchecked, and one given twice gets two rows.
void CMergeDlg::AddFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    list_->addTopLevelItem(new QTreeWidgetItem(QStringList{PathToQt(path)}));
  }
}

int CMergeDlg::RowCount() const { return list_->topLevelItemCount(); }

QString CMergeDlg::RowText(int row) const {
  QTreeWidgetItem* item = list_->topLevelItem(row);
  return item ? item->text(0) : QString();
}

int CMergeDlg::SelectedRow() const {
  QList<QTreeWidgetItem*> selected = list_->selectedItems();
  return selected.isEmpty() ? -1 : list_->indexOfTopLevelItem(selected.first());
}

// A row outside the list just clears the selection.
void CMergeDlg::SelectRow(int row) {
  list_->clearSelection();
  if (QTreeWidgetItem* item = list_->topLevelItem(row)) {
    list_->setCurrentItem(item);
    item->setSelected(true);
  }
}

void CMergeDlg::MoveSelected(int step) {
  int row = SelectedRow();
  int target = row + step;
  // The row needs its own test: with none selected it is -1, and a step of 1 would give the valid
  // looking target 0.
  if (row < 0 || target < 0 || target >= RowCount()) return;
  // Taking the item out closes the gap first, so target is its final place in both directions: A B
  // C with A moved down becomes B C, then B A C.
  QTreeWidgetItem* item = list_->takeTopLevelItem(row);
  list_->insertTopLevelItem(target, item);
  // Taking the item drops its selection; MoveSelectedToEnd relies on it being selected again for
  // its next step.
  SelectRow(target);
}

void CMergeDlg::MoveSelectedToEnd(bool top) {
  // Without this, "Last" on a filled list with no selection would loop forever, since -1 stays
  // below the last row and MoveSelected does nothing.
  if (SelectedRow() < 0) return;
  while (top ? SelectedRow() > 0 : SelectedRow() < RowCount() - 1) MoveSelected(top ? -1 : 1);
}

// The removed row takes the selection with it: no other row is selected, so a
// second Delete removes nothing.
void CMergeDlg::DeleteSelected() {
  int row = SelectedRow();
  if (row < 0) return;
  // takeTopLevelItem hands the item over to the caller, so it has to be deleted here.
  delete list_->takeTopLevelItem(row);
  list_->clearSelection();
  list_->setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
}

// The list's keys act on the selected row only; with none selected they do
// nothing, and the list does not pick a row of its own.
bool CMergeDlg::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_->viewport()) return HandleDrop(event);
  if (watched != list_ || event->type() != QEvent::KeyPress) {
    return QDialog::eventFilter(watched, event);
  }
  switch (static_cast<QKeyEvent*>(event)->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      DeleteSelected();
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

// Files dropped on the list: the AVI files are appended in the order given;
// the others are named in one message.
bool CMergeDlg::HandleDrop(QEvent* event) {
  QEvent::Type type = event->type();
  // Qt sends no drop unless the drag was accepted first, so these events are answered by whether
  // they carry URLs.
  if (type == QEvent::DragEnter || type == QEvent::DragMove) {
    auto* drag = static_cast<QDragMoveEvent*>(event);
    if (drag->mimeData() && drag->mimeData()->hasUrls()) {
      drag->acceptProposedAction();
    } else {
      drag->ignore();
    }
    return true;
  }
  // Everything else, painting included, returns false and goes on to the viewport.
  if (type != QEvent::Drop) return false;
  auto* drop = static_cast<QDropEvent*>(event);
  drop->acceptProposedAction();
  std::vector<std::string> movies;
  QString refused;
  for (const QUrl& url : drop->mimeData()->urls()) {
    QString path = url.isLocalFile() ? url.toLocalFile() : url.toString();
    // Only the part after the last dot counts, in any case: "clip.part1.AVI" is taken. The file's
    // content is not looked at.
    if (url.isLocalFile() && QFileInfo(path).suffix().compare("avi", Qt::CaseInsensitive) == 0) {
      movies.push_back(PathFromQt(path));
    } else {
      refused += "\n" + path;
    }
  }
  // The accepted files are in the list before the message about the others opens.
  AddFiles(movies);
  if (!refused.isEmpty()) {
    QMessageBox::information(this, QString(),
                             "Only AVI files can be merged; these were not added:" + refused);
  }
  return true;
}

// Enter ends the dialog with OK, as a dialog without a default button does,
// but without Start's steps: the file list stays as the last Start left it.
// A button that has the focus is clicked instead.
void CMergeDlg::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void CMergeDlg::OnSelectFiles() {
  std::vector<std::string> paths;
  for (const QString& path : ChooseOpenFiles(this, FileKind::kMergeInput))
    paths.push_back(PathFromQt(path));
  AddFiles(paths);
}

void CMergeDlg::OnCheckAvi() {
  int row = SelectedRow();
  if (row < 0) return;
  std::string text = CheckAviText(PathFromQt(RowText(row)));
  if (!text.empty()) QMessageBox::information(this, QString(), UiMessage(text));
}

void CMergeDlg::OnHelp() { QMessageBox::information(this, QString(), Ui(kHelpText)); }

void CMergeDlg::OnStart() {
  // Emptied first because the dialog may have been started before; row order becomes merge order.
  // An empty list is accepted too, so the caller can get OK with no files.
  files.clear();
  for (int i = 0; i < RowCount(); ++i) files.push_back(PathFromQt(RowText(i)));
  syncAudio = sync_->isChecked();
  accept();
}

}  // namespace zembrel::ui
