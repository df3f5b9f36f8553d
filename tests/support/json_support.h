#pragma once

// Reads the JSON that zembrel-cli prints, so that the tests check its
// structure rather than substrings. Strict: text that is no JSON (a bad
// escape, a missing comma, invalid UTF-8) gives none.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace zembrel::test {

class Json {
 public:
  using Array = std::vector<Json>;
  using Object = std::map<std::string, Json>;

  Json() = default;
  explicit Json(bool value) : value_(value) {}
  explicit Json(double value) : value_(value) {}
  explicit Json(std::string value) : value_(std::move(value)) {}
  explicit Json(Array value) : value_(std::move(value)) {}
  explicit Json(Object value) : value_(std::move(value)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsBool() const { return std::holds_alternative<bool>(value_); }
  bool IsNumber() const { return std::holds_alternative<double>(value_); }
  bool IsString() const { return std::holds_alternative<std::string>(value_); }
  bool IsArray() const { return std::holds_alternative<Array>(value_); }
  bool IsObject() const { return std::holds_alternative<Object>(value_); }

  // The value, or a default (false, 0, "", empty) when it is of another kind.
  bool Bool() const;
  double Number() const;
  long long Int() const { return static_cast<long long>(Number()); }
  const std::string& String() const;
  const Array& Items() const;
  const Object& Members() const;
  bool Has(const std::string& key) const;
  // A member; a null value when missing.
  const Json& operator[](const std::string& key) const;
  const Json& operator[](size_t index) const;
  size_t size() const;

 private:
  std::variant<std::monostate, bool, double, std::string, Array, Object> value_;
};

std::optional<Json> ParseJson(const std::string& text);

}  // namespace zembrel::test
