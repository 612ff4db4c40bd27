// The constant table of English country names (upper case) and their ISO 3166-1 codes.
#pragma once

#include <span>

namespace velmora::common {

struct EnglishCountryName {
  const char16_t* name;
  const char16_t* code;
};

std::span<const EnglishCountryName> englishCountryNames();

}  // namespace velmora::common
