/*
 * Orders, compares and looks up channel values. Ordering and equality both settle differing types
 * by variant index, then pass same-typed pairs to compareSame, and lists and maps recurse through
 * the same operators. Map look-up in find relies on that ordering, so a key matches by type as
 * well as value.
 */
#include "engine/encodable_value.h"

#include <algorithm>

namespace velmora::engine {

namespace {

// Requires equal indexes: `as<T>` reads b as a's type and throws std::bad_variant_access
// otherwise, so both callers test index() first.
template <typename Cmp>
bool compareSame(const EncodableValue& a, const EncodableValue& b, Cmp cmp) {
  return std::visit(
      [&](const auto& x) -> bool {
        using T = std::decay_t<decltype(x)>;
        const T& y = b.template as<T>();
        return cmp(x, y);
      },
      a.variant());
}

}  // namespace

bool EncodableLess::operator()(const EncodableValue& a, const EncodableValue& b) const {
  // Numeric types don't mix: int32 9 (index 2) sorts before int64 1 (index 3), and int32 5 and
  // int64 5 are two distinct map keys.
  if (a.index() != b.index()) return a.index() < b.index();
  return compareSame(a, b, [](const auto& x, const auto& y) -> bool {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, std::monostate>) {
      // Two nulls are equivalent, so a map holds at most one null key.
      return false;
    } else if constexpr (std::is_same_v<T, EncodableList>) {
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(), EncodableLess());
    } else if constexpr (std::is_same_v<T, EncodableMap>) {
      return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                          [](const auto& l, const auto& r) {
                                            EncodableLess less;
                                            if (less(l.first, r.first)) return true;
                                            // Neither key being less means they are equal; only
                                            // then do the values decide.
                                            if (less(r.first, l.first)) return false;
                                            return less(l.second, r.second);
                                          });
    } else {
      return x < y;
    }
  });
}

bool operator==(const EncodableValue& a, const EncodableValue& b) {
  if (a.index() != b.index()) return false;
  return compareSame(a, b, [](const auto& x, const auto& y) -> bool {
    using T = std::decay_t<decltype(x)>;
    if constexpr (std::is_same_v<T, std::monostate>) {
      return true;
    } else if constexpr (std::is_same_v<T, EncodableList>) {
      return std::equal(x.begin(), x.end(), y.begin(), y.end(),
                        [](const auto& l, const auto& r) { return l == r; });
    } else if constexpr (std::is_same_v<T, EncodableMap>) {
      // Maps iterate in key order, so pairwise comparison ignores insertion order; differing sizes
      // give false.
      return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& l, const auto& r) {
        return l.first == r.first && l.second == r.second;
      });
    } else {
      return x == y;
    }
  });
}

// Leaves out untouched on failure; bool and double are not converted.
bool EncodableValue::toInt64(int64_t& out) const {
  if (auto v = getIf<int32_t>()) {
    out = *v;
    return true;
  }
  if (auto v = getIf<int64_t>()) {
    out = *v;
    return true;
  }
  return false;
}

const EncodableValue* EncodableValue::find(const std::string& key) const {
  auto map = getIf<EncodableMap>();
  if (!map) return nullptr;
  auto it = map->find(EncodableValue(key));
  // The pointer refers into this map and lasts only as long as the entry does.
  return it == map->end() ? nullptr : &it->second;
}

}  // namespace velmora::engine
