#pragma once
// Number rendering and plural-form choice for the generated catalogue classes.

#include <QString>
#include <QtGlobal>
#include <optional>

namespace l10n {

// An integer as it appears in every language: ASCII digits, a leading "-" when negative, no
// digit grouping and no leading zeros.
inline QString formatInt(qint64 value) { return QString::number(value); }

enum class PluralCategory { Zero, One, Two, Few, Many, Other };

// The CLDR plural category of an integer count in a locale ("ar", "fil", "zh_SG" ...). A locale
// without plural rules of its own gives Other for every count.
PluralCategory pluralCategory(qint64 count, const QString& localeName);

// The forms that one language gives a plural message; `other` is always there.
struct PluralForms {
  std::optional<QString> zero;
  std::optional<QString> one;
  std::optional<QString> two;
  std::optional<QString> few;
  std::optional<QString> many;
  QString other;
};

// UnitWord: day / hour / minute words, every form is reachable through the plural category.
// CountedPhrase: "days remaining" / "servers available", whose zero, one and two forms spell a
// fixed count and are used only for exactly 0, 1 and 2.
enum class PluralUse { UnitWord, CountedPhrase };

// Exact forms first (0 -> zero, 1 -> one, 2 -> two, where given), then the count's CLDR
// category; a category without a form of its own takes `other`.
QString selectPlural(qint64 count, const QString& localeName, PluralUse use, PluralForms forms);

}  // namespace l10n
