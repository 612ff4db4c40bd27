/*
 * Reads a message schema and the JSON texts of one language at a time, checks them and cuts each
 * text into literal and placeholder pieces. The order of calls matters: the schema comes first,
 * because reading a language relies on plural sets checked there. English comes before the
 * languages compared with it, and the traditional-script texts before the file that only overrides
 * them. Faults are gathered in a shared Diagnostics, so one run can report many. An error makes
 * the reader return nothing, while a warning leaves the result usable.
 */
#include "catalogue.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace l10ngen {

using Json = nlohmann::ordered_json;

// With an empty message name the entry is about the file as a whole. Otherwise error("de.json",
// "greet", "empty text") is stored as: de.json: message "greet": empty text.
void Diagnostics::error(const std::string& file, const std::string& message,
                        const std::string& fault) {
  errors.push_back(message.empty() ? file + ": " + fault
                                   : file + ": message \"" + message + "\": " + fault);
}

// Same wording as an error but kept in a list of its own, which the readers below do not test when
// they decide whether to return a result.
void Diagnostics::warning(const std::string& file, const std::string& message,
                          const std::string& fault) {
  warnings.push_back(message.empty() ? file + ": " + fault
                                     : file + ": message \"" + message + "\": " + fault);
}

// Each underscore is dropped and makes the next letter upper case; the other letters become lower
// case. "zh_SG" gives "ZhSg" and "de" gives "De".
std::string classSuffix(const std::string& code) {
  std::string out;
  bool upper = true;
  for (char c : code) {
    if (c == '_') {
      upper = true;
      continue;
    }
    // The cast to unsigned char is needed because toupper and tolower are undefined for negative
    // values, which a plain char can hold.
    out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                 : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    upper = false;
  }
  return out;
}

// Only the case changes and underscores stay, so "zh_SG" gives "zh_sg".
std::string fileStem(const std::string& code) {
  std::string out;
  for (char c : code) out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// On failure exactly one error is recorded and nothing is returned, so callers just pass the
// failure on. Json is the ordered variant, which keeps keys as they stand in the file; the order
// check in readLanguage depends on that.
std::optional<Json> readJson(const std::string& path, Diagnostics& diag) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    diag.error(path, "", "cannot read the file");
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  try {
    Json j = Json::parse(buffer.str());
    // Valid JSON may also be an array or a bare value, but both readers look up entries by key.
    if (!j.is_object()) {
      diag.error(path, "", "expected one JSON object");
      return std::nullopt;
    }
    return j;
  } catch (const Json::parse_error& e) {
    diag.error(path, "", std::string("invalid JSON: ") + e.what());
    return std::nullopt;
  }
}

std::string joinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const auto& w : words) out += (out.empty() ? "" : ", ") + w;
  // An empty list reads as "none", so a plural message given as {} is reported with "(found
  // none)".
  return out.empty() ? "none" : out;
}

// Plain ASCII ranges keep the result independent of the locale. Digits are allowed after the first
// character, underscores nowhere.
bool isNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

// An empty string counts as blank too, since all_of is true for an empty range.
bool isBlank(const std::string& s) {
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; });
}

// Splits a text at its placeholders. Reports unknown placeholders and stray braces; the
// caller checks counts and order.
std::optional<Pieces> splitText(const std::string& text, const std::vector<Param>& params,
                                const std::string& file, const std::string& message,
                                const std::string& where, Diagnostics& diag) {
  // For "Hi {name}!" with name as the first parameter the result is literal "Hi ", parameter 0,
  // literal "!". Literal text collects in a buffer that is flushed before each placeholder and at
  // the end, so no empty literal piece is made.
  Pieces pieces;
  std::string literal;
  // A fault only clears this flag and the scan goes on, so one pass reports the faults in the
  // whole text. The pieces are discarded at the end if it is false.
  bool ok = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '}') {
      diag.error(file, message, where + "stray \"}\" (texts hold no literal braces)");
      ok = false;
      continue;
    }
    if (c != '{') {
      literal += c;
      continue;
    }
    const size_t close = text.find('}', i + 1);
    // Without a closing brace the name is empty, which fails the test below, so close is never
    // used as a position when it is npos.
    const std::string name = close == std::string::npos ? "" : text.substr(i + 1, close - i - 1);
    const bool wellFormed =
        !name.empty() && isNameStart(name[0]) && std::all_of(name.begin(), name.end(), isNameChar);
    if (!wellFormed) {
      diag.error(file, message, where + "stray \"{\" (texts hold no literal braces)");
      ok = false;
      // The scan resumes right after the opening brace, not after the closing one. "{1}" therefore
      // yields two errors, one for each brace.
      continue;
    }
    auto it =
        std::find_if(params.begin(), params.end(), [&](const Param& p) { return p.name == name; });
    if (it == params.end()) {
      diag.error(file, message, where + "unknown placeholder {" + name + "}");
      ok = false;
    } else {
      if (!literal.empty()) pieces.push_back(Piece{false, literal, -1});
      literal.clear();
      // A parameter is stored as its index in params, which the count and order checks compare;
      // literal pieces carry -1.
      pieces.push_back(Piece{true, "", static_cast<int>(it - params.begin())});
    }
    // Jumps to the closing brace, and the loop's increment then steps past it. Otherwise the name
    // would be read again as literal text and the brace reported as stray.
    i = close;
  }
  if (!literal.empty()) pieces.push_back(Piece{false, literal, -1});
  if (!ok) return std::nullopt;
  return pieces;
}

// Lists parameter indexes in the order they appear, repeats included, so its size is also the
// number of placeholders used.
std::vector<int> placeholderOrder(const Pieces& pieces) {
  std::vector<int> order;
  for (const auto& p : pieces)
    if (p.isParam) order.push_back(p.param);
  return order;
}

// Every parameter exactly once: reports missing and doubled placeholders.
bool checkEachOnce(const Pieces& pieces, const std::vector<Param>& params, const std::string& file,
                   const std::string& message, const std::string& where, Diagnostics& diag) {
  bool ok = true;
  // Goes through the parameters rather than the pieces, so that missing ones are noticed. With
  // parameters a and b, the text "{a} of {a}" gives two errors: a appears 2 times and b is
  // missing.
  for (size_t i = 0; i < params.size(); ++i) {
    const auto n = std::count_if(pieces.begin(), pieces.end(), [&](const Piece& p) {
      return p.isParam && p.param == static_cast<int>(i);
    });
    if (n == 0) {
      diag.error(file, message, where + "placeholder {" + params[i].name + "} missing");
      ok = false;
    } else if (n > 1) {
      diag.error(file, message,
                 where + "placeholder {" + params[i].name + "} appears " + std::to_string(n) +
                     " times (exactly once expected)");
      ok = false;
    }
  }
  return ok;
}

void checkSpacing(const std::string& text, const std::string& englishText, const std::string& file,
                  const std::string& message, Diagnostics& diag) {
  auto edgeSpace = [](const std::string& s) {
    return !s.empty() && (s.front() == ' ' || s.back() == ' ');
  };
  // Warns only if English has no space at either edge. One at either end of the English text is
  // enough to accept spaces at both ends of the translation.
  if (edgeSpace(text) && !edgeSpace(englishText))
    diag.warning(file, message, "leading or trailing space that the English text does not have");
}

// Holds references and a plain pointer, so what it refers to must outlive it. A null english turns
// off the comparison of placeholder order.
struct ReadContext {
  const Schema& schema;
  const std::string& code;
  const std::string& file;
  const Language* english;
  Diagnostics& diag;
};

// Fixed and template messages fill only the text of the Value, plural ones only its forms. Nothing
// is returned once an error has been reported. The message must come from a schema that readSchema
// accepted, and ctx.code must be one of its languages.
std::optional<Value> readValue(const ReadContext& ctx, const Message& m, const Json& j) {
  Diagnostics& diag = ctx.diag;
  const std::string& file = ctx.file;
  if (m.kind != Kind::Plural) {
    if (!j.is_string()) {
      diag.error(file, m.name, "expected a text (a JSON string)");
      return std::nullopt;
    }
    const std::string text = j.get<std::string>();
    if (isBlank(text)) {
      diag.error(file, m.name, "empty text");
      return std::nullopt;
    }
    auto pieces = splitText(text, m.params, file, m.name, "", diag);
    if (!pieces) return std::nullopt;
    if (!checkEachOnce(*pieces, m.params, file, m.name, "", diag)) return std::nullopt;
    // With fewer than two parameters there is no order to compare. English "{a} of {b}" gives 0, 1
    // while a translation "{b}: {a}" gives 1, 0 and is refused. The lookup with at() needs an
    // English result that holds this message.
    if (ctx.english != nullptr && m.params.size() > 1) {
      const auto& en = ctx.english->values.at(m.name).text;
      const auto expected = placeholderOrder(en);
      const auto found = placeholderOrder(*pieces);
      if (expected != found) {
        std::vector<std::string> e, f;
        for (int i : expected) e.push_back("{" + m.params[i].name + "}");
        for (int i : found) f.push_back("{" + m.params[i].name + "}");
        diag.error(file, m.name,
                   "placeholders out of order: expected " + joinWords(e) +
                       " as in English, found " + joinWords(f));
        return std::nullopt;
      }
    }
    return Value{*pieces, {}};
  }

  if (!j.is_object()) {
    diag.error(file, m.name, "expected plural forms (a JSON object keyed by plural category)");
    return std::nullopt;
  }
  const auto setIt = ctx.schema.pluralSets.find(m.pluralSet);
  // Neither lookup is checked here: readSchema has already refused unknown plural sets and sets
  // that lack one of the languages.
  const auto& required = setIt->second.at(ctx.code);
  std::vector<std::string> found;
  for (auto it = j.begin(); it != j.end(); ++it) found.push_back(it.key());
  // Sorted copies make the comparison ignore order, while the originals keep their own order for
  // the error text. A category too many is as wrong as one missing.
  std::vector<std::string> sortedFound = found, sortedRequired = required;
  std::sort(sortedFound.begin(), sortedFound.end());
  std::sort(sortedRequired.begin(), sortedRequired.end());
  if (sortedFound != sortedRequired) {
    diag.error(file, m.name,
               "plural categories must be exactly " + joinWords(required) + " (found " +
                   joinWords(found) + ")");
    return std::nullopt;
  }
  Value value;
  bool ok = true;
  const bool unitWord = m.pluralSet == "unit";
  for (auto it = j.begin(); it != j.end(); ++it) {
    const std::string category = it.key();
    const std::string where = "form \"" + category + "\": ";
    if (!it.value().is_string()) {
      diag.error(file, m.name, where + "expected a text (a JSON string)");
      ok = false;
      continue;
    }
    const std::string text = it.value().get<std::string>();
    if (isBlank(text)) {
      diag.error(file, m.name, where + "empty text");
      ok = false;
      continue;
    }
    auto pieces = splitText(text, m.params, file, m.name, where, diag);
    if (!pieces) {
      ok = false;
      continue;
    }
    const auto uses = placeholderOrder(*pieces).size();
    if (unitWord && uses > 0) {
      diag.error(file, m.name, where + "the unit word stands alone: no placeholder {count}");
      // The number rule depends on the form. Unit words may not hold {count}; "few", "many" and
      // "other" need it exactly once; the remaining categories, such as "one", may leave it out,
      // so "one file" passes there.
      ok = false;
    } else if (!unitWord && (category == "few" || category == "many" || category == "other")) {
      // The check stands left of && so that it still runs and reports after an earlier form has
      // failed.
      ok = checkEachOnce(*pieces, m.params, file, m.name, where, diag) && ok;
    } else if (uses > 1) {
      diag.error(file, m.name,
                 where + "placeholder {count} appears " + std::to_string(uses) +
                     " times (at most once expected)");
      ok = false;
    }
    value.forms[category] = *pieces;
  }
  if (!ok) return std::nullopt;
  return value;
}

std::string rawText(const Json& j) { return j.is_string() ? j.get<std::string>() : std::string(); }

}  // namespace

// Faults in content are recorded and reading goes on, but a missing key or wrong JSON type throws
// and ends it at once.
std::optional<Schema> readSchema(const std::string& path, Diagnostics& diag) {
  auto j = readJson(path, diag);
  if (!j) return std::nullopt;
  Schema schema;
  try {
    for (const auto& l : j->at("languages")) schema.languages.push_back(l.get<std::string>());
    for (auto it = j->at("pluralSets").begin(); it != j->at("pluralSets").end(); ++it) {
      // The entry for a set is created only when a language is stored in it. A set listed without
      // languages therefore stays absent, and a message that names it is reported as having an
      // unknown plural set.
      for (auto lit = it.value().begin(); lit != it.value().end(); ++lit)
        schema.pluralSets[it.key()][lit.key()] = lit.value().get<std::vector<std::string>>();
    }
    for (const auto& n : j->at("lateBound")) schema.lateBound.push_back(n.get<std::string>());
    std::set<std::string> names;
    for (const auto& m : j->at("messages")) {
      Message msg;
      msg.name = m.at("name").get<std::string>();
      msg.group = m.value("group", "");
      static const std::set<std::string> reserved = {
          "localeName", "available",       "setLocale",  "lateBound", "lateBoundNames",
          "catalogue",  "sharedCatalogue", "changed",    "of",        "messages",
          "objectName", "parent",          "deleteLater"};
      if (reserved.count(msg.name))
        diag.error(path, msg.name, "name is taken by the catalogue frame");
      const std::string kind = m.at("kind").get<std::string>();
      // An unknown kind is treated as plural for the rest of the loop, so the plural checks below
      // run on it as well.
      msg.kind = kind == "fixed" ? Kind::Fixed : kind == "template" ? Kind::Template : Kind::Plural;
      if (kind != "fixed" && kind != "template" && kind != "plural")
        diag.error(path, msg.name, "unknown kind \"" + kind + "\"");
      for (const auto& p : m.at("params")) {
        const std::string type = p.at("type").get<std::string>();
        if (type != "int" && type != "text")
          diag.error(path, msg.name, "unknown parameter type \"" + type + "\"");
        msg.params.push_back(Param{p.at("name").get<std::string>(), type == "int"});
      }
      if (msg.kind == Kind::Plural) {
        msg.pluralSet = m.at("pluralSet").get<std::string>();
        if (!schema.pluralSets.count(msg.pluralSet))
          diag.error(path, msg.name, "unknown plural set \"" + msg.pluralSet + "\"");
        if (msg.params.size() != 1 || !msg.params[0].isInt || msg.params[0].name != "count")
          diag.error(path, msg.name, "a plural message takes one integer {count}");
      }
      // The two sides differ when a fixed message has parameters or when another kind has none;
      // both are errors.
      if ((msg.kind == Kind::Fixed) != msg.params.empty())
        diag.error(path, msg.name, "fixed messages and only they take no parameter");
      if (!names.insert(msg.name).second) diag.error(path, msg.name, "listed twice");
      schema.messages.push_back(std::move(msg));
    }
    // Must follow the message loop, since it looks the names up in the finished list.
    for (const auto& n : schema.lateBound) {
      auto it = std::find_if(schema.messages.begin(), schema.messages.end(),
                             [&](const Message& msg) { return msg.name == n; });
      if (it == schema.messages.end() || it->kind != Kind::Fixed)
        diag.error(path, n, "late-bound name is not a fixed message");
    }
    // Ensures an entry for each pairing of set and language, which readValue takes for granted.
    for (const auto& [set, byLanguage] : schema.pluralSets)
      for (const auto& code : schema.languages)
        if (!byLanguage.count(code))
          diag.error(path, "", "plural set \"" + set + "\" has no entry for " + code);
  } catch (const Json::exception& e) {
    diag.error(path, "", std::string("malformed schema: ") + e.what());
    return std::nullopt;
  }
  // Tests the whole list, so errors already in diag before the call also lead to an empty result.
  if (!diag.errors.empty()) return std::nullopt;
  return schema;
}

// A null english skips the comparisons with English. A non-null traditional marks the file as
// overrides: messages may then be missing, and those present must differ from the traditional
// ones.
std::optional<Language> readLanguage(const Schema& schema, const std::string& code,
                                     const std::string& path, const Language* english,
                                     const Language* traditional, Diagnostics& diag) {
  // diag may already hold errors from other files, so success is judged by whether the count has
  // grown since this point.
  const size_t errorsBefore = diag.errors.size();
  auto j = readJson(path, diag);
  if (!j) return std::nullopt;
  const bool overridesOnly = traditional != nullptr;
  Language lang;
  lang.code = code;
  lang.file = path;

  std::map<std::string, const Message*> byName;
  for (const auto& m : schema.messages) byName[m.name] = &m;
  for (auto it = j->begin(); it != j->end(); ++it)
    if (!byName.count(it.key())) diag.error(path, it.key(), "unknown message");

  // Key order: the catalogue order is a convenience for translators, not a fault.
  size_t last = 0;
  bool warnedOrder = false;
  for (auto it = j->begin(); it != j->end() && !warnedOrder; ++it) {
    auto pos = std::find_if(schema.messages.begin(), schema.messages.end(),
                            [&](const Message& m) { return m.name == it.key(); });
    if (pos == schema.messages.end()) continue;
    const size_t index = static_cast<size_t>(pos - schema.messages.begin());
    // With catalogue order a, b, c, a file holding a, c, b gives indexes 0, 2, 1 and warns at b.
    // Unknown keys were skipped above, and one warning per file is enough.
    if (index < last) {
      diag.warning(path, it.key(), "out of the catalogue order of messages.json");
      warnedOrder = true;
    }
    last = index;
  }

  const ReadContext ctx{schema, code, path, english, diag};
  for (const auto& m : schema.messages) {
    auto it = j->find(m.name);
    if (it == j->end()) {
      if (!overridesOnly) diag.error(path, m.name, "missing message");
      continue;
    }
    auto value = readValue(ctx, m, *it);
    // The error is already recorded, so the loop goes on to find faults in the remaining messages.
    if (!value) continue;
    if (english != nullptr && m.kind != Kind::Plural && it->is_string()) {
      std::string en;
      // The "{}" keeps a placeholder's spot at the edge of the text. Without it "{count} left"
      // would become " left", and its apparent leading space would silence the warning for a
      // translation.
      for (const auto& p : english->values.at(m.name).text) en += p.isParam ? "{}" : p.literal;
      checkSpacing(rawText(*it), en, path, m.name, diag);
    }
    if (overridesOnly) {
      // zh_SG holds only what the simplified script changes; an equal entry is a slip.
      auto tradIt = traditional->values.find(m.name);
      if (tradIt != traditional->values.end()) {
        const Value& t = tradIt->second;
        auto samePieces = [](const Pieces& a, const Pieces& b) {
          if (a.size() != b.size()) return false;
          for (size_t i = 0; i < a.size(); ++i)
            if (a[i].isParam != b[i].isParam || a[i].literal != b[i].literal ||
                a[i].param != b[i].param)
              return false;
          return true;
        };
        // One comparison serves both kinds: plain messages have no forms and plural ones have
        // empty text. Equal form counts, plus each form being found and equal below, mean the two
        // sets of forms match.
        bool same = samePieces(value->text, t.text) && value->forms.size() == t.forms.size();
        for (const auto& [cat, form] : value->forms) {
          auto f = t.forms.find(cat);
          // The order of the tests matters: f is dereferenced only after it is known not to be the
          // end iterator.
          same = same && f != t.forms.end() && samePieces(form, f->second);
        }
        if (same) {
          diag.error(path, m.name,
                     "same text as the traditional-script zh.json (zh_SG holds only the "
                     "messages that differ)");
          continue;
        }
      }
    }
    lang.values[m.name] = std::move(*value);
  }
  // One error drops the whole language, so a returned Language lacks messages only if it was read
  // as overrides.
  if (diag.errors.size() != errorsBefore) return std::nullopt;
  return lang;
}

}  // namespace l10ngen
