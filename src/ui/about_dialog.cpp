/*
 * Builds the whole box in the constructor: a row of icons, the program's name, a help text for the
 * keys and an OK button that closes it. The widgets get the dialog as parent, so Qt deletes them
 * with it.
 */
#include "ui/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/app_icon.h"
#include "ui/ui_text.h"

namespace zembrel::ui {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
  // The literal is split because a hex escape takes in every hex digit after it: unsplit, the "b"
  // and "e" would become part of \xFC.
  setWindowTitle(
      Ui("Info \xFC"
         "ber Zembrel 1.4"));
  auto* layout = new QVBoxLayout(this);
  // The program's icon three times over, as the box has always shown it.
  auto* icons = new QHBoxLayout;
  for (int i = 0; i < 3; ++i) {
    auto* icon = new QLabel(this);
    icon->setObjectName("aboutIcon");
    icon->setPixmap(AppIconPixmap(48));
    icons->addWidget(icon);
  }
  icons->addStretch(1);
  layout->addLayout(icons);
  layout->addWidget(new QLabel("<b>Zembrel 1.4</b>", this));
  layout->addWidget(new QLabel(
      "Builds a compact AVI from a low-motion and a fast-motion encoding of the same movie.\n\n"
      "Keys: numeric keypad - and + or the Left and Right arrows step one frame;\n"
      "Page Up and Page Down go to the previous and next key frame; Home and End\n"
      "to the first and last frame (the arrows and Home/End act when neither the\n"
      "slider nor the encoding list has the focus).",
      this));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

}  // namespace zembrel::ui
