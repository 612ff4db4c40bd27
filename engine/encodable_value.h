// The values that cross a channel: the standard message codec's data model.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmora::engine {

class EncodableValue;
using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

using EncodableVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                 EncodableMap, std::vector<float>>;

// A null, bool, 32/64-bit integer, double, UTF-8 text, typed list, list or map.
class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  EncodableValue() = default;
  // Text literals become std::string, never bool.
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(*this); }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(*this);
  }
  template <typename T>
  const T& as() const {
    return std::get<T>(*this);
  }
  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(this);
  }
  // int32 or int64 as int64; nullptr-like false when neither.
  bool toInt64(int64_t& out) const;
  // Map look-up by text key; nullptr when this is not a map or the key is missing.
  const EncodableValue* find(const std::string& key) const;

  const EncodableVariant& variant() const { return *this; }
};

inline bool operator<(const EncodableValue& a, const EncodableValue& b) {
  return a.variant() < b.variant();
}

}  // namespace velmora::engine
