#pragma once
// Shared helpers of the catalogue tests: the 27 catalogues and their data files.

#include <QFile>
#include <QString>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/message_probe.h"

namespace l10ntest {

inline const std::vector<std::string>& allLanguages() {
  static const std::vector<std::string> codes = {
      "ar", "bn", "de", "en", "es", "fa", "fil", "fr", "hi", "id", "it", "ja",    "jv", "km",
      "ko", "ms", "my", "pt", "ru", "ta", "te",  "th", "tr", "ur", "vi", "zh_SG", "zh"};
  return codes;
}

inline std::unique_ptr<AppLocalizations> catalogue(const std::string& code) {
  return lookupAppLocalizations(AppLocale::fromTag(QString::fromStdString(code)));
}

// True when the class of a language holds its own texts (not the English stand-in of a
// development build).
inline bool hasOwnTexts(const std::string& code) {
  return !fallbackLanguages().contains(QString::fromStdString(code));
}

inline std::optional<nlohmann::ordered_json> dataFile(const std::string& code) {
  QFile f(QStringLiteral(VELMORA_L10N_DATA_DIR "/") + QString::fromStdString(code) +
          QStringLiteral(".json"));
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return nlohmann::ordered_json::parse(f.readAll().toStdString());
}

inline const MessageProbe& probe(const char* name) {
  for (const MessageProbe& p : messageProbes())
    if (std::string(p.name) == name) return p;
  throw std::runtime_error(std::string("no message ") + name);
}

inline std::string str(const QString& s) { return s.toStdString(); }

}  // namespace l10ntest
