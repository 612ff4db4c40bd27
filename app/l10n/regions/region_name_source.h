#pragma once

#include <QMap>
#include <QString>
#include <QStringView>

#include "app/l10n/regions/region_name_table.h"

// A constant, stateless handle on one region-name table. The table is created the first time
// `table()` is asked for and kept for the rest of the process; every call returns the same one.
//
// There are 27 sources: one per UI language (keyed "ar" ... "zh", where "zh" is the
// traditional-script table) and the simplified-script Chinese one, which is kept apart.
class RegionNameSource {
 public:
  using TableFn = const RegionNameTable& (*)();

  constexpr RegionNameSource(const char16_t* key, TableFn fn) : key_(key), fn_(fn) {}

  const RegionNameTable& table() const { return fn_(); }

  // The UI-language key of this source; empty for the simplified-script Chinese source.
  QString key() const { return key_ ? QString::fromUtf16(key_) : QString(); }

  // The 26 sources of the UI languages, keyed by language code.
  static const QMap<QString, const RegionNameSource*>& byLanguage();
  // The source of a UI language, or null when it has none.
  static const RegionNameSource* forLanguage(QStringView languageCode);
  // The simplified-script Chinese source.
  static const RegionNameSource& simplifiedChinese();
  // The English table, the fallback of every other one.
  static const RegionNameSource& english();

 private:
  const char16_t* key_;
  TableFn fn_;
};
