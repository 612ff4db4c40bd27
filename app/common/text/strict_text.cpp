/*
 * Decodes base64 and checks UTF-8 in one pass each, giving up at the first byte that breaks a
 * rule. The two functions share no state and do not call each other: decoded bytes are not checked
 * as UTF-8 unless the caller does so. Empty input passes both.
 */
#include "app/common/text/strict_text.h"

namespace velmora::common {

std::optional<QByteArray> decodeBase64Strict(std::string_view text, Base64Alphabet alphabet) {
  // One table per alphabet: the value of each character, -1 for characters outside it.
  struct Table {
    int8_t v[256];
    Table(char c62, char c63) {
      for (int i = 0; i < 256; ++i) v[i] = -1;
      for (int i = 0; i < 26; ++i) v['A' + i] = int8_t(i), v['a' + i] = int8_t(26 + i);
      for (int i = 0; i < 10; ++i) v['0' + i] = int8_t(52 + i);
      v[static_cast<unsigned char>(c62)] = 62;
      v[static_cast<unsigned char>(c63)] = 63;
    }
  };
  static const Table standard('+', '/'), urlSafe('-', '_');
  const int8_t* value = (alphabet == Base64Alphabet::Standard ? standard : urlSafe).v;
  if (text.size() % 4 != 0) return std::nullopt;
  // Only the last two characters count as padding. An "=" anywhere else goes through the table,
  // where it is -1, so "====" and "A=AA" are refused.
  size_t pad = 0;
  if (!text.empty() && text.back() == '=')
    pad = (text.size() >= 2 && text[text.size() - 2] == '=') ? 2 : 1;
  QByteArray out(static_cast<qsizetype>(text.size() / 4 * 3 - pad), Qt::Uninitialized);
  char* o = out.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  for (size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int v[4];
    for (int k = 0; k < 4; ++k) {
      const unsigned char c = in[i + k];
      const bool padSlot = last && k >= 4 - static_cast<int>(pad);
      if (padSlot) {
        if (c != '=') return std::nullopt;
        v[k] = 0;
      } else {
        v[k] = value[c];
        if (v[k] < 0) return std::nullopt;
      }
    }
    // Four 6-bit values make 24 bits, written as up to three bytes. "TQ==" gives 19 and 16, hence
    // the single byte 77 ("M"); "TR==" gives 19 and 17, whose low four bits are not zero, and is
    // refused below.
    const uint32_t n =
        (uint32_t(v[0]) << 18) | (uint32_t(v[1]) << 12) | (uint32_t(v[2]) << 6) | uint32_t(v[3]);
    *o++ = static_cast<char>((n >> 16) & 0xff);
    if (!(last && pad == 2)) *o++ = static_cast<char>((n >> 8) & 0xff);
    if (!(last && pad >= 1)) *o++ = static_cast<char>(n & 0xff);
    // Canonical form: the bits under the padding are zero.
    if (last && pad == 2 && (v[1] & 0x0f)) return std::nullopt;
    if (last && pad == 1 && (v[2] & 0x03)) return std::nullopt;
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    uint32_t cp;
    // C0 and C1 could only begin overlong forms, and bytes from F5 up would exceed U+10FFFF, so no
    // branch takes them.
    if (c >= 0xc2 && c <= 0xdf) {
      len = 2;
      cp = c & 0x1f;
    } else if (c >= 0xe0 && c <= 0xef) {
      len = 3;
      cp = c & 0x0f;
    } else if (c >= 0xf0 && c <= 0xf4) {
      len = 4;
      cp = c & 0x07;
    } else {
      return false;
    }
    // Must come before the loop below, which reads up to s[i + len - 1]; a sequence cut off by the
    // end of the text is invalid.
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // The lead byte alone does not rule these out: E0 80 80 yields 0, ED A0 80 yields the
    // surrogate D800, and F4 90 80 80 yields 110000.
    if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

}  // namespace velmora::common
