#pragma once

// The program's texts are 8-bit Windows-1252; Qt's are UTF-16. File paths
// come from Qt as UTF-8 and go to the engine unchanged, and reach messages as
// UTF-8.

#include <QString>
#include <string>

namespace zembrel::ui {

// A text of the program (Windows-1252) for a widget.
QString Ui(const std::string& cp1252);
// A message, which may hold file names (UTF-8) among the program's words.
QString UiMessage(const std::string& text);
// A widget's text back as the program's 8-bit text.
std::string Program(const QString& text);

QString PathToQt(const std::string& utf8Path);
std::string PathFromQt(const QString& path);

}  // namespace zembrel::ui
