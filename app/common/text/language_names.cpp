/*
 * Holds the table of language tags and native names and serves it to C++ and to QML. The table is
 * built once, on the first call, and only read afterwards. The lookup by tag and the list for QML
 * both walk it, so one changed row reaches both.
 */
#include "app/common/text/language_names.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QVariantMap>

namespace velmora::common {

const std::vector<LanguageName>& languageNames() {
  static const std::vector<LanguageName> names = {
      {"en", "English"},
      {"fil", "Filipino"},
      {"fr", "Fran\u00e7ais"},
      {"de", "Deutsch"},
      {"id", "Bahasa Indonesia"},
      {"it", "Italiano"},
      {"jv", "Basa Jawa"},
      {"ms", "Bahasa Melayu"},
      {"pt", "Portugu\u00eas"},
      {"es", "Espa\u00f1ol"},
      {"tr", "T\u00fcrk\u00e7e"},
      {"vi", "Ti\u1ebfng Vi\u1ec7t"},
      {"zh", "\u7e41\u9ad4\u4e2d\u6587"},
      {"zh_SG", "\u7b80\u4f53\u4e2d\u6587(\u65b0\u52a0\u5761)"},
      {"bn", "\u09ac\u09be\u0982\u09b2\u09be"},
      {"my", "\u1019\u103c\u1014\u103a\u1019\u102c"},
      {"km", "\u1797\u17b6\u179f\u17b6\u1781\u17d2\u1798\u17c2\u179a"},
      {"hi", "\u0939\u093f\u0928\u094d\u0926\u0940"},
      {"ja", "\u65e5\u672c\u8a9e"},
      {"ko", "\ud55c\uad6d\uc5b4"},
      {"ru", "\u0420\u0443\u0441\u0441\u043a\u0438\u0439"},
      {"ta", "\u0ba4\u0bae\u0bbf\u0bb4\u0bcd"},
      {"te", "\u0c24\u0c46\u0c32\u0c41\u0c17\u0c41"},
      {"th", "\u0e44\u0e17\u0e22"},
      {"ar", "\u0627\u0644\u0639\u0631\u0628\u064a\u0629"},
      {"fa", "\u0641\u0627\u0631\u0633\u06cc"},
      {"ur", "\u0627\u0631\u062f\u0648"},
  };
  return names;
}

QString nativeLanguageName(const QString& tag) {
  // The match is exact, case and separator included: "zh_SG" finds its row, while "zh-SG" gives an
  // empty string and does not fall back to "zh".
  for (const LanguageName& entry : languageNames()) {
    if (entry.tag == tag) return entry.nativeName;
  }
  return {};
}

LanguageNames* LanguageNames::create(QQmlEngine*, QJSEngine*) {
  // Every engine gets the same object. The application object must exist at the first call, since
  // it becomes the parent that deletes this one; CppOwnership keeps a QML garbage collector from
  // doing so earlier.
  static LanguageNames* names = [] {
    auto* n = new LanguageNames(QCoreApplication::instance());
    QJSEngine::setObjectOwnership(n, QJSEngine::CppOwnership);
    return n;
  }();
  return names;
}

QVariantList LanguageNames::entries() const {
  QVariantList list;
  for (const LanguageName& entry : languageNames()) {
    list.append(QVariantMap{{QStringLiteral("tag"), entry.tag},
                            {QStringLiteral("name"), entry.nativeName}});
  }
  return list;
}

}  // namespace velmora::common
