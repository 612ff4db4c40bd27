// Shapes what the user types into a field: upper case for the referral code, groups of four for
// a card number, MM/YY for a card's expiry. Each takes the field's previous and new value and
// returns the value the field takes.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantMap>

namespace velmora::common {

// A field's text with its selection (a collapsed selection is the cursor) and composing range
// (-1 for none).
struct TextEditingValue {
  QString text;
  int selectionBase = -1;
  int selectionExtent = -1;
  int composingStart = -1;
  int composingEnd = -1;

  static TextEditingValue collapsedAtEnd(const QString& text) {
    return {text, int(text.size()), int(text.size()), -1, -1};
  }
  friend bool operator==(const TextEditingValue&, const TextEditingValue&) = default;
};

TextEditingValue upperCaseFormat(const TextEditingValue& oldValue,
                                 const TextEditingValue& newValue);
TextEditingValue cardNumberFormat(const TextEditingValue& oldValue,
                                  const TextEditingValue& newValue);
TextEditingValue cardExpiryFormat(const TextEditingValue& oldValue,
                                  const TextEditingValue& newValue);
// Keeps only the decimal digits; the selection follows the digits it was after.
TextEditingValue digitsOnlyFormat(const TextEditingValue& oldValue,
                                  const TextEditingValue& newValue);
// At most `maxLength` characters: a longer new text is cut, unless the old text was already at
// the limit, in which case the old value stays.
TextEditingValue lengthLimitFormat(const TextEditingValue& oldValue,
                                   const TextEditingValue& newValue, int maxLength);

// The QML face: each takes and returns {text, selectionStart, selectionEnd}.
class InputFormatters : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE QVariantMap upperCase(const QVariantMap& oldValue, const QVariantMap& newValue) const;
  Q_INVOKABLE QVariantMap cardNumber(const QVariantMap& oldValue,
                                     const QVariantMap& newValue) const;
  Q_INVOKABLE QVariantMap cardExpiry(const QVariantMap& oldValue,
                                     const QVariantMap& newValue) const;
  // The checkout's chains: digits only, at most 19 (card number) or 4 (expiry), then the format.
  Q_INVOKABLE QVariantMap cardNumberField(const QVariantMap& oldValue,
                                          const QVariantMap& newValue) const;
  Q_INVOKABLE QVariantMap cardExpiryField(const QVariantMap& oldValue,
                                          const QVariantMap& newValue) const;
};

}  // namespace velmora::common
