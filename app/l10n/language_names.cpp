/*
 * Holds one constant table of language codes with display names, and a linear look-up over it.
 * Both functions read the same list, so a row added there reaches the callers of either one.
 */
#include "app/l10n/language_names.h"

namespace velmora::l10n {

const std::vector<std::pair<QString, QString>>& languageNames() {
  // Built on the first call and never changed afterwards, so the returned reference stays good for
  // later callers. The plain "zh" row carries the traditional-script name; the simplified script
  // has its own "zh_SG" row.
  static const std::vector<std::pair<QString, QString>> names = {
      {QStringLiteral("en"), QStringLiteral("English")},
      {QStringLiteral("fil"), QStringLiteral("Filipino")},
      {QStringLiteral("fr"), QStringLiteral(u"Français")},
      {QStringLiteral("de"), QStringLiteral("Deutsch")},
      {QStringLiteral("id"), QStringLiteral("Bahasa Indonesia")},
      {QStringLiteral("it"), QStringLiteral("Italiano")},
      {QStringLiteral("jv"), QStringLiteral("Basa Jawa")},
      {QStringLiteral("ms"), QStringLiteral("Bahasa Melayu")},
      {QStringLiteral("pt"), QStringLiteral(u"Português")},
      {QStringLiteral("es"), QStringLiteral(u"Español")},
      {QStringLiteral("tr"), QStringLiteral(u"Türkçe")},
      {QStringLiteral("vi"), QStringLiteral(u"Tiếng Việt")},
      {QStringLiteral("zh"), QStringLiteral(u"繁體中文")},
      {QStringLiteral("zh_SG"), QStringLiteral(u"简体中文(新加坡)")},
      {QStringLiteral("bn"), QStringLiteral(u"বাংলা")},
      {QStringLiteral("my"), QStringLiteral(u"မြန်မာ")},
      {QStringLiteral("km"), QStringLiteral(u"ភាសាខ្មែរ")},
      {QStringLiteral("hi"), QStringLiteral(u"हिन्दी")},
      {QStringLiteral("ja"), QStringLiteral(u"日本語")},
      {QStringLiteral("ko"), QStringLiteral(u"한국어")},
      {QStringLiteral("ru"), QStringLiteral(u"Русский")},
      {QStringLiteral("ta"), QStringLiteral(u"தமிழ்")},
      {QStringLiteral("te"), QStringLiteral(u"తెలుగు")},
      {QStringLiteral("th"), QStringLiteral(u"ไทย")},
      {QStringLiteral("ar"), QStringLiteral(u"العربية")},
      {QStringLiteral("fa"), QStringLiteral(u"فارسی")},
      {QStringLiteral("ur"), QStringLiteral(u"اردو")},
  };
  return names;
}

// The comparison is exact: "zh_SG" is found, but "zh-sg" gives an empty text. Were a code listed
// twice, the first row would win.
QString languageName(const QString& code) {
  for (const auto& [c, name] : languageNames())
    if (c == code) return name;
  return {};
}

}  // namespace velmora::l10n
