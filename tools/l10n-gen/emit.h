#pragma once
// Writes the catalogue as C++: the abstract AppLocalizations, one class per language, the QML
// singleton L10n and the message probe list used by the tests.

#include <map>
#include <string>

#include "catalogue.h"

namespace l10ngen {

// File name (relative to the output folder) -> contents.
using Files = std::map<std::string, std::string>;

Files emitAll(const Schema& schema, const std::map<std::string, Language>& languages);

}  // namespace l10ngen
