#pragma once

// A small JSON writer for the command line's --json output: values are
// appended in document order, commas and quotes are its business.

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zembrel::cli {

// The layout of every JSON document the commands print (docs/json.md); raised
// when a field changes its meaning or goes, not when one is added.
inline constexpr int kJsonFormatVersion = 1;

class JsonWriter {
 public:
  // A command's document: an object whose first member is "format_version".
  JsonWriter& BeginDocument();
  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();
  // The name of the next member of the current object.
  JsonWriter& Key(std::string_view name);

  // Texts may be 8-bit Windows-1252 or UTF-8; they come out as UTF-8.
  JsonWriter& String(const std::string& text);
  JsonWriter& Int(int64_t value);
  JsonWriter& UInt(uint64_t value);
  // Non-finite values have no JSON form and become null.
  JsonWriter& Double(double value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();

  // Key and value in one.
  template <class T>
  JsonWriter& Member(std::string_view name, const T& value);

  const std::string& Text() const { return text_; }

 private:
  void BeforeValue();
  void Open(char bracket);
  void Close(char bracket);
  void AppendQuoted(std::string_view utf8);

  std::string text_;
  // Per open object or array: whether it has a member yet.
  std::vector<bool> hasMember_;
  bool afterKey_ = false;
};

template <class T>
JsonWriter& JsonWriter::Member(std::string_view name, const T& value) {
  Key(name);
  if constexpr (std::is_same_v<T, bool>) {
    return Bool(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return Double(value);
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return Int(value);
  } else if constexpr (std::is_integral_v<T>) {
    return UInt(value);
  } else {
    return String(std::string(value));
  }
}

}  // namespace zembrel::cli
