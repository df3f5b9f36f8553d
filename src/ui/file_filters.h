#pragma once

// The filters of the file dialogs, in Qt's form.

namespace zembrel::ui {

inline constexpr const char* kAviFilter = "AVI Files (*.avi);;All Files (*.*)";
inline constexpr const char* kIniFilter = "INI Files (*.ini);;All Files (*.*)";
inline constexpr const char* kDatFilter = "DAT Files (*.dat);;All Files (*.*)";

}  // namespace zembrel::ui
