#pragma once

// The filters of the file dialogs, in Qt's form.

namespace zembrel::ui {

inline constexpr const char* kAviFilter = "AVI Files (*.avi);;All Files (*.*)";
// An original may be in any container FFmpeg reads.
inline constexpr const char* kOriginalFilter =
    "Movies (*.avi *.mp4 *.mkv *.mov *.webm *.m4v *.3gp *.mts *.m2ts *.ts *.mpg *.mpeg *.wmv "
    "*.flv *.ogv);;AVI Files (*.avi);;All Files (*.*)";
inline constexpr const char* kIniFilter = "INI Files (*.ini);;All Files (*.*)";
inline constexpr const char* kDatFilter = "DAT Files (*.dat);;All Files (*.*)";

}  // namespace zembrel::ui
