/*
 * Builds JSON text by appending to one string, so calls must come in document order. Keys, scalars
 * and opening brackets go through BeforeValue, which settles the comma from two pieces of state:
 * the flag a key leaves behind and a stack with one entry per open bracket. Begin and End calls
 * must pair up, since each closing bracket pops one entry.
 */
#include "cli/json_writer.h"

#include <cmath>
#include <cstdio>

#include "avi/number_text.h"
#include "cli/cli_output.h"

namespace zembrel::cli {

JsonWriter& JsonWriter::BeginDocument() {
  return BeginObject().Member("format_version", kJsonFormatVersion);
}

JsonWriter& JsonWriter::BeginObject() {
  Open('{');
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  Close('}');
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  Open('[');
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  Close(']');
  return *this;
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  BeforeValue();
  AppendQuoted(name);
  text_ += ':';
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(const std::string& text) {
  BeforeValue();
  AppendQuoted(ToUtf8(text));
  return *this;
}

JsonWriter& JsonWriter::Int(int64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::UInt(uint64_t value) {
  BeforeValue();
  text_ += std::to_string(value);
  return *this;
}

JsonWriter& JsonWriter::Double(double value) {
  BeforeValue();
  text_ += std::isfinite(value) ? ShortestText(value) : "null";
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  text_ += value ? "true" : "false";
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  text_ += "null";
  return *this;
}

// A value right after its key needs no comma; any other value after the first
// member of its object or array does.
void JsonWriter::BeforeValue() {
  // Key has already placed the comma for the pair, so its value only clears the flag: a member a
  // of 2 after BeginDocument adds ,"a":2 and no second comma.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasMember_.empty()) return;
  if (hasMember_.back()) text_ += ',';
  hasMember_.back() = true;
}

void JsonWriter::Open(char bracket) {
  // The comma belongs to the enclosing level, so it is settled before the push; otherwise the new
  // level would count as having a member and its first one would get a comma.
  BeforeValue();
  text_ += bracket;
  hasMember_.push_back(false);
}

void JsonWriter::Close(char bracket) {
  text_ += bracket;
  if (!hasMember_.empty()) hasMember_.pop_back();
}

void JsonWriter::AppendQuoted(std::string_view utf8) {
  text_ += '"';
  for (char c : utf8) {
    switch (c) {
      case '"':
        text_ += "\\\"";
        break;
      case '\\':
        text_ += "\\\\";
        break;
      case '\n':
        text_ += "\\n";
        break;
      case '\r':
        text_ += "\\r";
        break;
      case '\t':
        text_ += "\\t";
        break;
      case '\b':
        text_ += "\\b";
        break;
      case '\f':
        text_ += "\\f";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
          text_ += escaped;
        } else {
          text_ += c;
        }
    }
  }
  text_ += '"';
}

}  // namespace zembrel::cli
