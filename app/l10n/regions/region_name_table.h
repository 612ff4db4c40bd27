#pragma once

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringView>
#include <optional>
#include <span>

#include "app/l10n/regions/region_name.h"

// The region names of one language: a constant map from region code to its record, keys in
// ascending order (area codes, then the two-letter codes). Built once from generated constants.
class RegionNameTable {
 public:
  explicit RegionNameTable(std::span<const RegionNameEntry> entries);

  RegionNameTable(const RegionNameTable&) = delete;
  RegionNameTable& operator=(const RegionNameTable&) = delete;

  const QMap<QString, RegionName>& regions() const { return regions_; }

  // The record stored under the code converted to upper case ("de" finds "DE"); none when the
  // table has no such key. The code is neither trimmed nor translated ("UK" is not a key).
  std::optional<RegionName> operator[](QStringView code) const;

  // Same look-up without copying the record; null when absent.
  const RegionName* find(QStringView code) const;

 private:
  QMap<QString, RegionName> regions_;
  QHash<QString, const RegionName*> index_;
};
