// The card form's rules: the brand recognised from the number's first digits, the Luhn check,
// and when an expiry date and a CVC count as valid. No card field is ever logged or kept beyond
// the form that holds it.
#pragma once

#include <QString>
#include <cstdint>
#include <vector>

namespace velmora::shop {

// In declaration order; `unknown` last.
enum class CardType { visa, mastercard, amex, discover, jcb, unionpay, unknown };

struct CardBrand {
  CardType type;
  const char* name;
  uint32_t color;
  std::vector<const char*> prefixes;  // plain digits, or "low-high"
  std::vector<int> lengths;
};

// One row per brand, in the order of recognition.
const std::vector<CardBrand>& cardBrandTable();
// Name and colour of a brand; "" and 0 for `unknown`.
QString cardBrandName(CardType type);
uint32_t cardBrandColor(CardType type);
// The identifier the views use for a brand ("visa", ..., "unknown").
QString cardTypeId(CardType type);

CardType detectCardType(const QString& text);
bool luhnValid(const QString& text);
QString digitsOf(const QString& text);

// "MM/YY": month 1..12, and the two-digit year after the current one, or equal to it with the
// month not before the current month.
bool expiryValid(const QString& text, int currentYear, int currentMonth);
// Exactly 4 digits for American Express, exactly 3 for every other brand.
bool cvcValid(const QString& cvc, CardType type);
int cvcMaxLength(CardType type);

}  // namespace velmora::shop
