/*
 * Both parse functions first run one pass over the characters that counts bracket depth without
 * building a document, then hand the text to the library; one throws its refusal, the other
 * returns none.
 */
#include "app/common/json/json_parse.h"

#include <string>

namespace velmora::common {

int jsonNestingDepth(std::string_view text) {
  int depth = 0;
  int deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // The character after a backslash is skipped, so in "a\"[" the escaped quote does not end
      // the string and the bracket stays uncounted.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
      continue;
    }
    switch (c) {
      case '"':
        inString = true;
        break;
      case '{':
      case '[':
        if (++depth > deepest) deepest = depth;
        break;
      case '}':
      case ']':
        // A stray closer must not take the depth below zero: "]][[" gives 2, where a negative
        // count would hide both openers.
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return deepest;
}

nlohmann::ordered_json parseJson(std::string_view text, int maxDepth) {
  if (jsonNestingDepth(text) > maxDepth) {
    throw nlohmann::ordered_json::parse_error::create(
        101, 0, "the document is nested deeper than " + std::to_string(maxDepth) + " levels",
        nullptr);
  }
  return nlohmann::ordered_json::parse(text);
}

std::optional<nlohmann::ordered_json> tryParseJson(std::string_view text, int maxDepth) {
  if (jsonNestingDepth(text) > maxDepth) return std::nullopt;
  // With exceptions off, a syntax error comes back as a discarded value, which is tested next.
  nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
  if (doc.is_discarded()) return std::nullopt;
  return doc;
}

}  // namespace velmora::common
