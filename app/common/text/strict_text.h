// Strict checks for texts that come from outside: base64 that is exactly canonical, and UTF-8
// without overlong forms, surrogates or code points beyond U+10FFFF.
#pragma once

#include <QByteArray>
#include <optional>
#include <string_view>

namespace velmora::common {

enum class Base64Alphabet { Standard, UrlSafe };

// Length a multiple of four, only alphabet characters, "=" padding only at the end (at most two),
// and no bits set in the padding. No white space.
std::optional<QByteArray> decodeBase64Strict(std::string_view text,
                                             Base64Alphabet alphabet = Base64Alphabet::Standard);

bool isValidUtf8(std::string_view bytes);

}  // namespace velmora::common
