#pragma once

#include <QString>
#include <optional>

// One localized name record of a region: a UN M.49 area code ("001") or a two-letter country
// code ("DE") with its main name and CLDR's short and variant alternatives where they exist.
struct RegionName {
  QString code;
  QString name;
  std::optional<QString> shortName;
  std::optional<QString> variantName;

  friend bool operator==(const RegionName&, const RegionName&) = default;
};

// The constant form of a record as the generated tables spell it (null = no alternative).
struct RegionNameEntry {
  const char16_t* code;
  const char16_t* name;
  const char16_t* shortName;
  const char16_t* variantName;
};
