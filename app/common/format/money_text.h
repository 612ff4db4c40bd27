// Money as every screen writes it: a whole number of minor units (hundredths) written once, with
// two decimals, after the process-wide currency prefix (common::CurrencyTexts).
#pragma once

#include <QString>
#include <cstdint>

namespace velmora::common {

// The amount in minor units as prefix + units + "." + two-digit hundredths ("A$123.45"); a
// negative amount carries its sign before the prefix.
QString formatMinorUnits(const QString& prefix, int64_t minor);
// With the main currency's prefix.
QString formatMoney(int64_t minor);
// With the second currency's prefix.
QString formatUsdMoney(int64_t minor);

}  // namespace velmora::common
