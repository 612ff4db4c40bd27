/*
 * Works out the brand of a card number from one static table and judges the typed fields by plain
 * arithmetic. Number checks first reduce the text to ASCII digits with digitsOf, so spaces and
 * dashes between groups make no difference. detectCardType walks the table from the top and its
 * result is what the name, colour, identifier and CVC functions take. Nothing here changes state,
 * and the current date is passed in by the caller.
 */
#include "app/screens/shop/card_rules.h"

#include <QStringList>

namespace velmora::shop {

// Row order decides overlaps because the first match wins. Discover's 622126-622925 must stay
// above UnionPay's 62, or those numbers would be reported as UnionPay.
const std::vector<CardBrand>& cardBrandTable() {
  static const std::vector<CardBrand> table = {
      {CardType::visa, "Visa", 0xFF1A1F71, {"4"}, {13, 16, 19}},
      {CardType::mastercard,
       "Mastercard",
       0xFFEB001B,
       {"51", "52", "53", "54", "55", "2221-2720"},
       {16}},
      {CardType::amex, "American Express", 0xFF006FCF, {"34", "37"}, {15}},
      {CardType::discover,
       "Discover",
       0xFFFF6000,
       {"6011", "622126-622925", "644-649", "65"},
       {16, 19}},
      {CardType::jcb, "JCB", 0xFF0E4C96, {"3528-3589"}, {16, 19}},
      {CardType::unionpay, "UnionPay", 0xFF003B6F, {"62"}, {16, 17, 18, 19}},
  };
  return table;
}

QString cardBrandName(CardType type) {
  for (const CardBrand& b : cardBrandTable())
    if (b.type == type) return QString::fromLatin1(b.name);
  return QString();
}

uint32_t cardBrandColor(CardType type) {
  for (const CardBrand& b : cardBrandTable())
    if (b.type == type) return b.color;
  return 0;
}

QString cardTypeId(CardType type) {
  switch (type) {
    case CardType::visa:
      return QStringLiteral("visa");
    case CardType::mastercard:
      return QStringLiteral("mastercard");
    case CardType::amex:
      return QStringLiteral("amex");
    case CardType::discover:
      return QStringLiteral("discover");
    case CardType::jcb:
      return QStringLiteral("jcb");
    case CardType::unionpay:
      return QStringLiteral("unionpay");
    case CardType::unknown:
      break;
  }
  return QStringLiteral("unknown");
}

QString digitsOf(const QString& text) {
  QString d;
  for (QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) d += c;
  return d;
}

namespace {

// A range compares as many leading digits as its low end has, so both ends need the same width.
// For "2221-2720", 25001 gives the head 2500 and matches, while 222 is still too short.
bool prefixMatches(const QString& digits, const QString& prefix) {
  const int dash = int(prefix.indexOf(QLatin1Char('-')));
  if (dash < 0) return digits.startsWith(prefix);
  const QString low = prefix.left(dash), high = prefix.mid(dash + 1);
  bool okLow = false, okHigh = false;
  const qlonglong lo = low.toLongLong(&okLow), hi = high.toLongLong(&okHigh);
  if (!okLow || !okHigh) return false;
  if (digits.size() < low.size()) return false;
  const qlonglong head = digits.left(low.size()).toLongLong();
  return head >= lo && head <= hi;
}

}  // namespace

// The answer can change as digits are added: 622 is too short for Discover's range and matches
// UnionPay, then 622500 becomes Discover.
CardType detectCardType(const QString& text) {
  const QString digits = digitsOf(text);
  if (digits.isEmpty()) return CardType::unknown;
  for (const CardBrand& b : cardBrandTable())
    for (const char* p : b.prefixes)
      if (prefixMatches(digits, QString::fromLatin1(p))) return b.type;
  return CardType::unknown;
}

// From the right, each second digit is doubled. 4111111111111111 gives 8 from the plain digits and
// 22 from the doubled ones; 30 divides by ten, so it passes.
bool luhnValid(const QString& text) {
  const QString digits = digitsOf(text);
  if (digits.size() < 13 || digits.size() > 19) return false;
  int sum = 0;
  bool twice = false;
  for (int i = int(digits.size()) - 1; i >= 0; --i) {
    int d = digits[i].digitValue();
    if (twice) {
      d *= 2;
      // Subtracting 9 equals adding the two digits of the product: 7 doubled is 14, and 14 - 9 = 1
      // + 4.
      if (d > 9) d -= 9;
    }
    sum += d;
    twice = !twice;
  }
  return sum % 10 == 0;
}

bool expiryValid(const QString& text, int currentYear, int currentMonth) {
  if (text.size() != 5 || !text.contains(QLatin1Char('/'))) return false;
  const QStringList parts = text.split(QLatin1Char('/'));
  if (parts.size() != 2) return false;
  bool ok = false;
  int month = parts[0].toInt(&ok);
  // An unreadable month becomes 0, which the range check below rejects.
  if (!ok) month = 0;
  int year = parts[1].toInt(&ok);
  if (!ok) year = 0;
  const int nowYear = currentYear % 100;
  if (month < 1 || month > 12) return false;
  return year > nowYear || (year == nowYear && month >= currentMonth);
}

int cvcMaxLength(CardType type) { return type == CardType::amex ? 4 : 3; }

bool cvcValid(const QString& cvc, CardType type) {
  // Equal sizes mean that no character was dropped as a non-digit: "12a" has three characters but
  // two digits, so it fails.
  return cvc.size() == cvcMaxLength(type) && digitsOf(cvc).size() == cvc.size();
}

}  // namespace velmora::shop
