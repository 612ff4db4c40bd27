/*
 * Walks a byte string once, checking the form of each sequence and then the value it decodes to;
 * the argument helper relies on that check to pass text through whole or not at all.
 */
#include "host/utf8.h"

#include <cstdint>

namespace velmora::host {

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const uint8_t lead = *p;
    if (lead < 0x80) {
      ++p;
      continue;
    }
    int length;
    uint32_t codePoint;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      codePoint = lead & 0x07;
    } else {
      return false;  // continuation byte without a lead, 0xC0/0xC1 (overlong) or 0xF5..0xFF
    }
    // Tested before the loop reads p[i], so a character cut off at the end of the text fails
    // without reading past it.
    if (end - p < length) return false;
    for (int i = 1; i < length; ++i) {
      if ((p[i] & 0xC0) != 0x80) return false;
      codePoint = (codePoint << 6) | (p[i] & 0x3F);
    }
    // A correct bit pattern can still carry a forbidden value: E0 80 80 decodes to 0, and ED A0 80
    // to 0xD800.
    if (length == 3 && (codePoint < 0x800 || (codePoint >= 0xD800 && codePoint <= 0xDFFF))) {
      return false;
    }
    // F4 90 80 80 decodes to 0x110000, one past the limit.
    if (length == 4 && (codePoint < 0x10000 || codePoint > 0x10FFFF)) return false;
    p += length;
  }
  return true;
}

std::string ArgumentToUtf8(const char* argument) {
  if (argument == nullptr) return {};
  std::string_view text(argument);
  if (!IsValidUtf8(text)) return {};
  return std::string(text);
}

}  // namespace velmora::host
