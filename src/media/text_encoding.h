#pragma once

#include <string>

namespace zembrel {

// The program's texts are 8-bit Windows-1252 (the acute accent of "Can´t" is
// byte 0xB4); terminals and Qt want UTF-8.
std::string Cp1252ToUtf8(const std::string& text);
// A message: the program's Windows-1252 words around file names, which are
// UTF-8 as the file system gives them. Well-formed UTF-8 sequences are kept;
// every other byte is read as Windows-1252 (none of the program's own
// characters, such as 0xB4, can start a UTF-8 sequence that goes on).
std::string MessageToUtf8(const std::string& text);
// Characters outside Windows-1252 become '?'.
std::string Utf8ToCp1252(const std::string& text);

}  // namespace zembrel
