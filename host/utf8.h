// Strict UTF-8 checks for texts that arrive from outside the program (command-line arguments,
// channel texts). Strict means: no overlong forms, no surrogate code points, nothing above
// U+10FFFF, no truncated or stray continuation bytes.
#pragma once

#include <string>
#include <string_view>

namespace velmora::host {

bool IsValidUtf8(std::string_view text);

// One command-line argument as the app receives it: the bytes unchanged when they are valid
// UTF-8, an empty text otherwise (and for a null pointer).
std::string ArgumentToUtf8(const char* argument);

}  // namespace velmora::host
