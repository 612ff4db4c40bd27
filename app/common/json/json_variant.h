// The one conversion between the JSON documents the app keeps (nlohmann::ordered_json, member
// order preserved) and the QVariant values QML binds to.
#pragma once

#include <QVariant>
#include <nlohmann/json.hpp>
#include <optional>

namespace velmora::common {

using Json = nlohmann::ordered_json;

// Objects become QVariantMap, arrays QVariantList, integers qint64 (unsigned ones that fit, too;
// larger ones double), reals double, null a null QVariant (JavaScript null in QML).
QVariant jsonToVariant(const Json& json);
// The reverse; a QVariantMap's keys come out sorted (QVariantMap has no insertion order).
Json variantToJson(const QVariant& value);

// A JSON value together with its QVariant form, converted only when the value changes, so QML
// reads the one held value between changes.
class HeldVariant {
 public:
  // Converts `json` when it differs from the value held; answers whether it did.
  bool update(const Json& json);
  // None is held as a null QVariant (undefined in QML).
  bool update(const std::optional<Json>& json);
  const QVariant& value() const { return value_; }

 private:
  std::optional<Json> source_;
  bool held_ = false;
  QVariant value_;
};

}  // namespace velmora::common
