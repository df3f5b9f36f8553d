#pragma once

#include <string>

namespace zembrel {

// The program's texts are 8-bit Windows-1252 (the acute accent of "Can´t" is
// byte 0xB4); terminals and Qt want UTF-8.
std::string Cp1252ToUtf8(const std::string& text);
// Characters outside Windows-1252 become '?'.
std::string Utf8ToCp1252(const std::string& text);

}  // namespace zembrel
