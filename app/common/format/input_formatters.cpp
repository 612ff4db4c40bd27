#include "app/common/format/input_formatters.h"

namespace velmora::common {
namespace {

QString digitsOf(const QString& text) {
  QString digits;
  digits.reserve(text.size());
  for (QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  return digits;
}

TextEditingValue fromMap(const QVariantMap& m) {
  TextEditingValue v;
  v.text = m.value(QStringLiteral("text")).toString();
  v.selectionBase = m.value(QStringLiteral("selectionStart"), int(v.text.size())).toInt();
  v.selectionExtent = m.value(QStringLiteral("selectionEnd"), v.selectionBase).toInt();
  return v;
}

QVariantMap toMap(const TextEditingValue& v) {
  return {{QStringLiteral("text"), v.text},
          {QStringLiteral("selectionStart"), v.selectionBase},
          {QStringLiteral("selectionEnd"), v.selectionExtent}};
}

// How many digits come before `position` in `text`.
int digitsBefore(const QString& text, int position) {
  int n = 0;
  for (int i = 0; i < std::min<int>(position, text.size()); ++i)
    if (text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9')) ++n;
  return n;
}

}  // namespace

TextEditingValue upperCaseFormat(const TextEditingValue&, const TextEditingValue& v) {
  return {v.text.toUpper(), v.selectionBase, v.selectionExtent, -1, -1};
}

TextEditingValue cardNumberFormat(const TextEditingValue&, const TextEditingValue& v) {
  const QString digits = digitsOf(v.text).left(16);
  QString out;
  for (int i = 0; i < digits.size(); ++i) {
    if (i == 4 || i == 8 || i == 12) out.append(QLatin1Char(' '));
    out.append(digits[i]);
  }
  return TextEditingValue::collapsedAtEnd(out);
}

TextEditingValue cardExpiryFormat(const TextEditingValue&, const TextEditingValue& v) {
  const QString digits = digitsOf(v.text).left(4);
  if (digits.isEmpty()) return TextEditingValue{};
  QString out = digits.left(2);
  if (digits.size() > 2) out += QLatin1Char('/') + digits.mid(2);
  return TextEditingValue::collapsedAtEnd(out);
}

TextEditingValue digitsOnlyFormat(const TextEditingValue&, const TextEditingValue& v) {
  TextEditingValue out;
  out.text = digitsOf(v.text);
  out.selectionBase = v.selectionBase < 0 ? -1 : digitsBefore(v.text, v.selectionBase);
  out.selectionExtent = v.selectionExtent < 0 ? -1 : digitsBefore(v.text, v.selectionExtent);
  return out;
}

TextEditingValue lengthLimitFormat(const TextEditingValue& oldValue,
                                   const TextEditingValue& newValue, int maxLength) {
  if (maxLength < 0 || newValue.text.size() <= maxLength) return newValue;
  if (oldValue.text.size() == maxLength) return oldValue;
  TextEditingValue out = newValue;
  out.text = newValue.text.left(maxLength);
  out.selectionBase = std::min(out.selectionBase, maxLength);
  out.selectionExtent = std::min(out.selectionExtent, maxLength);
  out.composingStart = out.composingEnd = -1;
  return out;
}

QVariantMap InputFormatters::upperCase(const QVariantMap& o, const QVariantMap& n) const {
  return toMap(upperCaseFormat(fromMap(o), fromMap(n)));
}
QVariantMap InputFormatters::cardNumber(const QVariantMap& o, const QVariantMap& n) const {
  return toMap(cardNumberFormat(fromMap(o), fromMap(n)));
}
QVariantMap InputFormatters::cardExpiry(const QVariantMap& o, const QVariantMap& n) const {
  return toMap(cardExpiryFormat(fromMap(o), fromMap(n)));
}
QVariantMap InputFormatters::cardNumberField(const QVariantMap& o, const QVariantMap& n) const {
  const TextEditingValue old = fromMap(o);
  const TextEditingValue digits = digitsOnlyFormat(old, fromMap(n));
  const TextEditingValue limited = lengthLimitFormat(digitsOnlyFormat(old, old), digits, 19);
  return toMap(cardNumberFormat(old, limited));
}
QVariantMap InputFormatters::cardExpiryField(const QVariantMap& o, const QVariantMap& n) const {
  const TextEditingValue old = fromMap(o);
  const TextEditingValue digits = digitsOnlyFormat(old, fromMap(n));
  const TextEditingValue limited = lengthLimitFormat(digitsOnlyFormat(old, old), digits, 4);
  return toMap(cardExpiryFormat(old, limited));
}

}  // namespace velmora::common
