/*
 * Turns JSON text into a tree of Json values by recursive descent and gives forgiving read access
 * to that tree. ParseJson runs one Parser over the text; Value picks a branch by the next
 * character and is entered again through ObjectValue and ArrayValue for nested values. The parse
 * methods share the cursor pos_ and report failure by returning false, which travels up until
 * Document gives no value. A failure does not rewind the cursor, so a parser is not used again
 * after one.
 */
#include "support/json_support.h"

#include <cstdlib>

namespace zembrel::test {
namespace {

// The accessors return references, so a missing member or a value of another kind needs an object
// that outlives the call.
const Json kNull;
const std::string kEmptyString;
const Json::Array kEmptyArray;
const Json::Object kEmptyObject;

class Parser {
 public:
  explicit Parser(const std::string& text) : text_(text) {}

  // Text after the first value, as in "1 2", leaves pos_ short of the end and fails the whole
  // document; trailing blanks are allowed.
  std::optional<Json> Document() {
    Json value;
    if (!Value(value)) return std::nullopt;
    SkipBlanks();
    if (pos_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void SkipBlanks() {
    while (pos_ < text_.size() && (text_[pos_] == ' ' || text_[pos_] == '\n' ||
                                   text_[pos_] == '\r' || text_[pos_] == '\t')) {
      ++pos_;
    }
  }

  bool Take(char c) {
    SkipBlanks();
    if (pos_ < text_.size() && text_[pos_] == c) {
      ++pos_;
      return true;
    }
    return false;
  }

  bool TakeWord(const char* word) {
    std::string w(word);
    // Near the end of the text compare uses the shorter remainder, so a cut-off "tru" is simply
    // unequal to "true".
    if (text_.compare(pos_, w.size(), w) != 0) return false;
    pos_ += w.size();
    return true;
  }

  bool Value(Json& out) {
    SkipBlanks();
    if (pos_ >= text_.size()) return false;
    char c = text_[pos_];
    if (c == '{') return ObjectValue(out);
    if (c == '[') return ArrayValue(out);
    if (c == '"') {
      std::string text;
      if (!StringValue(text)) return false;
      out = Json(std::move(text));
      return true;
    }
    if (TakeWord("true")) {
      out = Json(true);
      return true;
    }
    if (TakeWord("false")) {
      out = Json(false);
      return true;
    }
    if (TakeWord("null")) {
      out = Json();
      return true;
    }
    return NumberValue(out);
  }

  bool ObjectValue(Json& out) {
    Take('{');
    Json::Object members;
    if (!Take('}')) {
      do {
        // StringValue expects the quote right at pos_, while Take and Value skip blanks
        // themselves.
        SkipBlanks();
        std::string key;
        if (!StringValue(key) || !Take(':')) return false;
        // The value is parsed straight into the map entry, so a repeated key keeps the last value:
        // {"a":1,"a":2} gives 2.
        if (!Value(members[key])) return false;
      } while (Take(','));
      if (!Take('}')) return false;
    }
    out = Json(std::move(members));
    return true;
  }

  bool ArrayValue(Json& out) {
    Take('[');
    Json::Array items;
    if (!Take(']')) {
      do {
        items.emplace_back();
        // After a comma a value must follow: in "[1,]" the bracket reaches NumberValue, which
        // takes no character and fails.
        if (!Value(items.back())) return false;
      } while (Take(','));
      if (!Take(']')) return false;
    }
    out = Json(std::move(items));
    return true;
  }

  bool NumberValue(Json& out) {
    size_t start = pos_;
    if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
    while (pos_ < text_.size() &&
           std::string("0123456789.eE+-").find(text_[pos_]) != std::string::npos) {
      ++pos_;
    }
    if (pos_ == start) return false;
    std::string number = text_.substr(start, pos_ - start);
    char* end = nullptr;
    double value = std::strtod(number.c_str(), &end);
    // The loop gathers characters without regard to their order; strtod must then use them all.
    // For "1-2" it stops after the 1, so the text is refused.
    if (end != number.c_str() + number.size()) return false;
    out = Json(value);
    return true;
  }

  // Splits the code point into groups of 6 bits: 0xE9 becomes 0xC3 0xA9. Three bytes are enough,
  // because the four hex digits of an escape reach at most 0xFFFF.
  static void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }

  // Raw bytes of 0x80 and above must form UTF-8 sequences.
  bool TakeUtf8(std::string& out) {
    unsigned char c = text_[pos_];
    // The lead byte tells the sequence length; 0 marks a byte that cannot start one, such as a
    // lone continuation byte 0x80.
    size_t length = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || pos_ + length > text_.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text_[pos_ + k]) & 0xC0) != 0x80) return false;
    }
    out.append(text_, pos_, length);
    pos_ += length;
    return true;
  }

  bool TakeEscape(std::string& out) {
    if (pos_ >= text_.size()) return false;
    char e = text_[pos_++];
    switch (e) {
      case '"':
        out += '"';
        return true;
      case '\\':
        out += '\\';
        return true;
      case '/':
        out += '/';
        return true;
      case 'b':
        out += '\b';
        return true;
      case 'f':
        out += '\f';
        return true;
      case 'n':
        out += '\n';
        return true;
      case 'r':
        out += '\r';
        return true;
      case 't':
        out += '\t';
        return true;
      case 'u': {
        if (pos_ + 4 > text_.size()) return false;
        char* end = nullptr;
        std::string hex = text_.substr(pos_, 4);
        unsigned cp = unsigned(std::strtoul(hex.c_str(), &end, 16));
        // All four characters must be used: "12G4" stops at the G and fails.
        if (end != hex.c_str() + 4) return false;
        pos_ += 4;
        AppendUtf8(out, cp);
        return true;
      }
      default:
        return false;
    }
  }

  // Appends to out, so callers pass an empty string. Raw control characters and a missing closing
  // quote fail; on success pos_ is just past that quote.
  bool StringValue(std::string& out) {
    if (pos_ >= text_.size() || text_[pos_] != '"') return false;
    ++pos_;
    while (pos_ < text_.size()) {
      unsigned char c = text_[pos_];
      if (c == '"') {
        ++pos_;
        return true;
      }
      if (c < 0x20) return false;
      if (c == '\\') {
        ++pos_;
        if (!TakeEscape(out)) return false;
      } else if (c >= 0x80) {
        if (!TakeUtf8(out)) return false;
      } else {
        out += char(c);
        ++pos_;
      }
    }
    return false;
  }

  // A reference, not a copy: the text must outlive the parser, as it does in ParseJson.
  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

bool Json::Bool() const { return IsBool() ? std::get<bool>(value_) : false; }
double Json::Number() const { return IsNumber() ? std::get<double>(value_) : 0; }
const std::string& Json::String() const {
  return IsString() ? std::get<std::string>(value_) : kEmptyString;
}
const Json::Array& Json::Items() const { return IsArray() ? std::get<Array>(value_) : kEmptyArray; }
const Json::Object& Json::Members() const {
  return IsObject() ? std::get<Object>(value_) : kEmptyObject;
}
// True for a member whose value is null, which operator[] alone cannot tell from a missing one.
bool Json::Has(const std::string& key) const { return Members().count(key) > 0; }

// A miss gives a null Json that can be indexed again, so a chain of lookups through missing
// members ends in null and does not throw.
const Json& Json::operator[](const std::string& key) const {
  auto it = Members().find(key);
  return it == Members().end() ? kNull : it->second;
}

const Json& Json::operator[](size_t index) const {
  return index < Items().size() ? Items()[index] : kNull;
}

// Strings, numbers, booleans and null count as 0, since Members is empty for them.
size_t Json::size() const { return IsArray() ? Items().size() : Members().size(); }

std::optional<Json> ParseJson(const std::string& text) { return Parser(text).Document(); }

}  // namespace zembrel::test
