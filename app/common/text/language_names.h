// The app's 27 interface languages in the order they are offered, each with its own name for
// itself: the root view's supported locales and the profile page's language picker.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace velmora::common {

struct LanguageName {
  QString tag;         // "en", "zh_SG"
  QString nativeName;  // "English", "简体中文(新加坡)"
};

const std::vector<LanguageName>& languageNames();
// The native name of a tag of the table; "" for any other.
QString nativeLanguageName(const QString& tag);

// QML face: `LanguageNames.entries` is a list of {tag, name}.
class LanguageNames : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList entries READ entries CONSTANT)

 public:
  static LanguageNames* create(QQmlEngine*, QJSEngine*);
  QVariantList entries() const;
  Q_INVOKABLE QString nameOf(const QString& tag) const { return nativeLanguageName(tag); }

 private:
  explicit LanguageNames(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace velmora::common
