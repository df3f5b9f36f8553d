/*
 * Converts between the program's 8-bit strings and Qt's UTF-16 by way of UTF-8, the form
 * QString::fromStdString and toStdString use; paths skip the Windows-1252 step.
 */
#include "ui/ui_text.h"

#include "media/text_encoding.h"

namespace zembrel::ui {

QString Ui(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }

QString UiMessage(const std::string& text) { return QString::fromStdString(MessageToUtf8(text)); }

std::string Program(const QString& text) { return Utf8ToCp1252(text.toStdString()); }

QString PathToQt(const std::string& utf8Path) { return QString::fromStdString(utf8Path); }

std::string PathFromQt(const QString& path) { return path.toStdString(); }

}  // namespace zembrel::ui
