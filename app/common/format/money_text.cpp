#include "app/common/format/money_text.h"

#include "app/common/format/currency_texts.h"

namespace velmora::common {

QString formatMinorUnits(const QString& prefix, int64_t minor) {
  const bool negative = minor < 0;
  const uint64_t abs = negative ? uint64_t(-(minor + 1)) + 1 : uint64_t(minor);
  return (negative ? QStringLiteral("-") : QString()) + prefix + QString::number(abs / 100) +
         QLatin1Char('.') + QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0'));
}

QString formatMoney(int64_t minor) {
  return formatMinorUnits(CurrencyTexts::instance()->primaryCurrencyPrefix(), minor);
}

QString formatUsdMoney(int64_t minor) {
  return formatMinorUnits(CurrencyTexts::instance()->secondaryCurrencyPrefix(), minor);
}

}  // namespace velmora::common
