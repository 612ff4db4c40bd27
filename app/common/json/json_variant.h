// The one conversion between the JSON documents the app keeps (nlohmann::ordered_json, member
// order preserved) and the QVariant values QML binds to.
#pragma once

#include <QVariant>
#include <nlohmann/json.hpp>

namespace velmora::common {

using Json = nlohmann::ordered_json;

// Objects become QVariantMap, arrays QVariantList, integers qint64 (unsigned ones that fit, too;
// larger ones double), reals double, null a null QVariant (JavaScript null in QML).
QVariant jsonToVariant(const Json& json);
// The reverse; a QVariantMap's keys come out sorted (QVariantMap has no insertion order).
Json variantToJson(const QVariant& value);

}  // namespace velmora::common
