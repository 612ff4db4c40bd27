#pragma once
// The catalogue model of the generator: the message schema and the checked texts of each
// language, ready to be written out as C++.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace l10ngen {

struct Param {
  std::string name;
  bool isInt = false;  // "int" (signed 64-bit) or "text"
};

enum class Kind { Fixed, Template, Plural };

struct Message {
  std::string name;
  Kind kind = Kind::Fixed;
  std::vector<Param> params;
  std::string pluralSet;  // "unit" or "counted" for plural messages
  std::string group;      // the theme the message belongs to (comments only)
};

// A text split at its placeholders: literal pieces and parameter indices, in order.
struct Piece {
  bool isParam = false;
  std::string literal;
  int param = -1;
};
using Pieces = std::vector<Piece>;

// One language's value of one message: a single template, or plural forms by category.
struct Value {
  Pieces text;
  std::map<std::string, Pieces> forms;  // category -> form (plural messages only)
};

struct Schema {
  std::vector<std::string> languages;  // locale names in slot order, "zh_SG" included
  std::map<std::string, std::map<std::string, std::vector<std::string>>> pluralSets;
  std::vector<std::string> lateBound;  // messages also answered by name at run time
  std::vector<Message> messages;
};

struct Language {
  std::string code;                     // "de", "zh_SG"
  std::string file;                     // the file the texts came from
  bool fallback = false;                // texts taken from English (development builds)
  std::map<std::string, Value> values;  // by message name; zh_SG holds only its overrides
};

// Faults found while reading; each line names the file, the message and the fault.
struct Diagnostics {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  void error(const std::string& file, const std::string& message, const std::string& fault);
  void warning(const std::string& file, const std::string& message, const std::string& fault);
};

std::optional<Schema> readSchema(const std::string& path, Diagnostics& diag);

// Reads and checks one language file. `english` (already read) gives the placeholder order;
// `traditional` is given for zh_SG, whose entries must differ from it.
std::optional<Language> readLanguage(const Schema& schema, const std::string& code,
                                     const std::string& path, const Language* english,
                                     const Language* traditional, Diagnostics& diag);

// The language-class name suffix: "de" -> "De", "zh_SG" -> "ZhSg".
std::string classSuffix(const std::string& code);
// The file-name form: "zh_SG" -> "zh_sg".
std::string fileStem(const std::string& code);

}  // namespace l10ngen
