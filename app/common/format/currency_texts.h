// The process-wide currency texts every money amount is written with: the main currency's code
// and prefix and the second currency's prefix. The root view sets them from the catalogue on
// every build; until then they are "AUD", "A$" and "US$".
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

class QQmlEngine;
class QJSEngine;

namespace velmora::common {

class CurrencyTexts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString primaryCurrencyCode READ primaryCurrencyCode NOTIFY changed)
  Q_PROPERTY(QString primaryCurrencyPrefix READ primaryCurrencyPrefix NOTIFY changed)
  Q_PROPERTY(QString secondaryCurrencyPrefix READ secondaryCurrencyPrefix NOTIFY changed)

 public:
  static CurrencyTexts* instance();
  static CurrencyTexts* create(QQmlEngine*, QJSEngine*);

  QString primaryCurrencyCode() const { return primaryCode_; }
  QString primaryCurrencyPrefix() const { return primaryPrefix_; }
  QString secondaryCurrencyPrefix() const { return secondaryPrefix_; }

  // Notifies only when a text changed.
  void set(const QString& primaryCode, const QString& primaryPrefix,
           const QString& secondaryPrefix);
  // From the catalogue's two currency names (empty: none): the code is the main name, or "AUD";
  // a prefix is the name and a space when the name is given and is not the plain code, else
  // the symbol ("A$", "US$").
  void setFromNames(const QString& primaryName, const QString& secondaryName);
  static QString prefixFor(const QString& name, const QString& symbol, const QString& code);

 signals:
  void changed();

 private:
  explicit CurrencyTexts(QObject* parent = nullptr) : QObject(parent) {}
  QString primaryCode_ = QStringLiteral("AUD");
  QString primaryPrefix_ = QStringLiteral("A$");
  QString secondaryPrefix_ = QStringLiteral("US$");
};

}  // namespace velmora::common
