#include "app/common/format/currency_texts.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace velmora::common {

CurrencyTexts* CurrencyTexts::instance() {
  static CurrencyTexts* texts = [] {
    auto* t = new CurrencyTexts(QCoreApplication::instance());
    QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
    return t;
  }();
  return texts;
}

CurrencyTexts* CurrencyTexts::create(QQmlEngine*, QJSEngine*) { return instance(); }

void CurrencyTexts::set(const QString& primaryCode, const QString& primaryPrefix,
                        const QString& secondaryPrefix) {
  if (primaryCode == primaryCode_ && primaryPrefix == primaryPrefix_ &&
      secondaryPrefix == secondaryPrefix_) {
    return;
  }
  primaryCode_ = primaryCode;
  primaryPrefix_ = primaryPrefix;
  secondaryPrefix_ = secondaryPrefix;
  emit changed();
}

QString CurrencyTexts::prefixFor(const QString& name, const QString& symbol, const QString& code) {
  if (!name.isEmpty() && name != code) return name + u' ';
  return symbol;
}

void CurrencyTexts::setFromNames(const QString& primaryName, const QString& secondaryName) {
  const QString code = primaryName.isEmpty() ? QStringLiteral("AUD") : primaryName;
  const QString second = secondaryName.isEmpty() ? QStringLiteral("USD") : secondaryName;
  set(code, prefixFor(code, QStringLiteral("A$"), QStringLiteral("AUD")),
      prefixFor(second, QStringLiteral("US$"), QStringLiteral("USD")));
}

}  // namespace velmora::common
