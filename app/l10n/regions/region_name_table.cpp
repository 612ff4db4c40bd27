/*
 * Turns a constant array of entries into an ordered map of records, with a hash of pointers into
 * that map for the look-ups.
 */
#include "app/l10n/regions/region_name_table.h"

namespace {

std::optional<QString> optionalText(const char16_t* text) {
  if (text == nullptr) return std::nullopt;
  return QString::fromUtf16(text);
}

}  // namespace

RegionNameTable::RegionNameTable(std::span<const RegionNameEntry> entries) {
  // Codes are stored as spelled while find() upper-cases its argument, so entries need upper-case
  // codes to be found. A repeated code replaces the earlier record.
  for (const RegionNameEntry& e : entries) {
    const QString code = QString::fromUtf16(e.code);
    regions_.insert(code, RegionName{code, QString::fromUtf16(e.name), optionalText(e.shortName),
                                     optionalText(e.variantName)});
  }
  // QMap nodes are stable, so the index can point into the map.
  index_.reserve(regions_.size());
  for (auto it = regions_.cbegin(); it != regions_.cend(); ++it)
    index_.insert(it.key(), &it.value());
}

// The pointer stays valid as long as the table lives, since the map is not changed after
// construction.
const RegionName* RegionNameTable::find(QStringView code) const {
  return index_.value(code.toString().toUpper(), nullptr);
}

std::optional<RegionName> RegionNameTable::operator[](QStringView code) const {
  const RegionName* record = find(code);
  if (record == nullptr) return std::nullopt;
  return *record;
}
