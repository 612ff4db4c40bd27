// The languages a user can choose, each under its own name, in the order the language picker
// lists them. The root view builds its supported locales from these codes.
#pragma once

#include <QString>
#include <utility>
#include <vector>

namespace velmora::l10n {

// Code ("en", "zh_SG") and the language's own name, 27 entries.
const std::vector<std::pair<QString, QString>>& languageNames();

// The own name of `code`, or an empty text when it is not one of the languages.
QString languageName(const QString& code);

}  // namespace velmora::l10n
