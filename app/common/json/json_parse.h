// Reading JSON that comes from outside the program (the settings file, the service's answers,
// stored copies of them): a document nested deeper than any real one is refused before it is
// parsed, because copying, comparing, printing and converting a document follow its nesting,
// and a few thousand levels would exhaust the stack.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace velmora::common {

// Objects and arrays inside one another: every real document stays far below this.
inline constexpr int kMaxJsonDepth = 256;

// The deepest nesting of objects and arrays in `text` (brackets inside strings do not count).
// For text that is not JSON the figure is only what the brackets say.
int jsonNestingDepth(std::string_view text);

// Parses `text` as nlohmann::json::parse does, with the same errors (parse_error), and also
// refuses a document nested deeper than `maxDepth` with a parse_error.
nlohmann::ordered_json parseJson(std::string_view text, int maxDepth = kMaxJsonDepth);

// The same without exceptions: none for text that is not JSON or is nested too deep.
std::optional<nlohmann::ordered_json> tryParseJson(std::string_view text,
                                                   int maxDepth = kMaxJsonDepth);

}  // namespace velmora::common
