// The values that cross a channel: the standard message codec's data model.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace velmora::engine {

class EncodableValue;

// Orders map keys: by type first, then by value.
struct EncodableLess {
  bool operator()(const EncodableValue& a, const EncodableValue& b) const;
};

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue, EncodableLess>;

using EncodableVariant =
    std::variant<std::monostate, bool, int32_t, int64_t, double, std::string, std::vector<uint8_t>,
                 std::vector<int32_t>, std::vector<int64_t>, std::vector<double>, EncodableList,
                 EncodableMap, std::vector<float>>;

// A null, bool, 32/64-bit integer, double, UTF-8 text, typed list, list or map.
class EncodableValue {
 public:
  EncodableValue() = default;
  EncodableValue(bool v) : v_(v) {}
  EncodableValue(int32_t v) : v_(v) {}
  EncodableValue(int64_t v) : v_(v) {}
  EncodableValue(double v) : v_(v) {}
  // Text literals become std::string, never bool.
  EncodableValue(const char* text) : v_(std::string(text)) {}
  EncodableValue(std::string v) : v_(std::move(v)) {}
  EncodableValue(std::vector<uint8_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<int32_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<int64_t> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<double> v) : v_(std::move(v)) {}
  EncodableValue(std::vector<float> v) : v_(std::move(v)) {}
  EncodableValue(EncodableList v) : v_(std::move(v)) {}
  EncodableValue(EncodableMap v) : v_(std::move(v)) {}

  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
  template <typename T>
  bool is() const {
    return std::holds_alternative<T>(v_);
  }
  template <typename T>
  const T& as() const {
    return std::get<T>(v_);
  }
  template <typename T>
  const T* getIf() const {
    return std::get_if<T>(&v_);
  }
  // int32 or int64, widened; false when the value is neither.
  bool toInt64(int64_t& out) const;
  // Map look-up by text key; nullptr when this is not a map or the key is missing.
  const EncodableValue* find(const std::string& key) const;

  size_t index() const { return v_.index(); }
  const EncodableVariant& variant() const { return v_; }

  friend bool operator==(const EncodableValue& a, const EncodableValue& b);
  friend bool operator!=(const EncodableValue& a, const EncodableValue& b) { return !(a == b); }

 private:
  EncodableVariant v_;
};

}  // namespace velmora::engine
