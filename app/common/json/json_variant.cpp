/*
 * Converts recursively between JSON documents and QVariant trees, and keeps a converted value for
 * reuse. Both directions choose by the value's stored type and call themselves for the members of
 * lists and maps. HeldVariant sits on top: it compares incoming JSON with the copy it holds and
 * runs the conversion only on a difference, so its source and its QVariant change together.
 */
#include "app/common/json/json_variant.h"

#include <QJsonValue>
#include <QVariantList>
#include <QVariantMap>
#include <limits>

namespace velmora::common {

QVariant jsonToVariant(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
      // A valid QVariant holding nullptr, unlike the invalid one returned at the end for binary
      // and discarded values.
      return QVariant::fromValue(nullptr);
    case Json::value_t::boolean:
      return QVariant(json.get<bool>());
    case Json::value_t::number_integer:
      return QVariant(static_cast<qint64>(json.get<int64_t>()));
    // The parser stores non-negative integers as unsigned, so a plain 5 arrives here and becomes a
    // qint64. 9223372036854775808 is one past the qint64 maximum and becomes a double, which can
    // lose low digits.
    case Json::value_t::number_unsigned: {
      const uint64_t u = json.get<uint64_t>();
      if (u <= static_cast<uint64_t>(std::numeric_limits<qint64>::max()))
        return QVariant(static_cast<qint64>(u));
      return QVariant(static_cast<double>(u));
    }
    case Json::value_t::number_float:
      return QVariant(json.get<double>());
    case Json::value_t::string:
      return QVariant(QString::fromStdString(json.get<std::string>()));
    case Json::value_t::array: {
      QVariantList list;
      list.reserve(static_cast<qsizetype>(json.size()));
      for (const auto& item : json) list.push_back(jsonToVariant(item));
      return list;
    }
    case Json::value_t::object: {
      QVariantMap map;
      for (auto it = json.begin(); it != json.end(); ++it)
        map.insert(QString::fromStdString(it.key()), jsonToVariant(it.value()));
      return map;
    }
    case Json::value_t::binary:
    case Json::value_t::discarded:
      break;
  }
  return {};
}

Json variantToJson(const QVariant& value) {
  // Invalid and null both become JSON null, so the difference between them is lost on the way
  // back.
  if (!value.isValid() || value.isNull()) return nullptr;
  switch (value.metaType().id()) {
    case QMetaType::Bool:
      return value.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
      return static_cast<int64_t>(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong:
      return static_cast<uint64_t>(value.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
      return value.toDouble();
    case QMetaType::QString:
      return value.toString().toStdString();
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
      Json arr = Json::array();
      for (const QVariant& item : value.toList()) arr.push_back(variantToJson(item));
      return arr;
    }
    case QMetaType::QVariantMap: {
      Json obj = Json::object();
      const QVariantMap map = value.toMap();
      for (auto it = map.begin(); it != map.end(); ++it)
        obj[it.key().toStdString()] = variantToJson(it.value());
      return obj;
    }
    default:
      break;
  }
  // QML hands JavaScript arrays and objects over as QJSValue; QVariant converts those.
  if (value.canConvert<QVariantList>() && !value.canConvert<QString>())
    return variantToJson(QVariant(value.toList()));
  // The value is rewrapped as an exact QVariantMap, so the nested call ends in the switch above
  // and does not come back here.
  if (value.canConvert<QVariantMap>()) return variantToJson(QVariant(value.toMap()));
  return value.toString().toStdString();
}

// The comparison is with the source JSON, not the QVariant. Member order counts in ordered_json,
// so the same members in another order are converted again.
bool HeldVariant::update(const Json& json) {
  if (held_ && source_ && *source_ == json) return false;
  source_ = json;
  held_ = true;
  value_ = jsonToVariant(json);
  return true;
}

bool HeldVariant::update(const std::optional<Json>& json) {
  if (json) return update(*json);
  // Being held with no source means none was already stored. The first call with none still
  // answers true, because held_ is false until then, and a JSON null is a different state: it has
  // a source.
  if (held_ && !source_) return false;
  source_.reset();
  held_ = true;
  value_ = QVariant();
  return true;
}

}  // namespace velmora::common
