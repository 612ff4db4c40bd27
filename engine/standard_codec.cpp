/*
 * Converts EncodableValue trees to tagged bytes and back, and frames method calls and replies with
 * the same encoding. Writer appends to one output buffer and Reader moves a position through one
 * input span; both count alignment from the start of that buffer, so a whole message has to go
 * through a single Writer or Reader. Reader's steps return false on bad input and keep the first
 * error text. The public codec functions turn that into an empty optional and also refuse leftover
 * bytes.
 */
#include "engine/standard_codec.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace velmora::engine {
namespace {

// These numbers are the bytes on the wire, so changing one breaks exchange with peers.
// Writer::value and the switch in Reader::value have to agree on them.
enum Tag : uint8_t {
  kNull = 0,
  kTrue = 1,
  kFalse = 2,
  kInt32 = 3,
  kInt64 = 4,
  kLargeInt = 5,
  kFloat64 = 6,
  kString = 7,
  kUint8List = 8,
  kInt32List = 9,
  kInt64List = 10,
  kFloat64List = 11,
  kList = 12,
  kMap = 13,
  kFloat32List = 14,
};

// Nesting beyond this is refused rather than recursed into.
constexpr int kMaxDepth = 256;

// Appends encoded values to a buffer owned by the caller. The buffer should be empty when a
// message starts, since padding is worked out from its total size.
class Writer {
 public:
  explicit Writer(Bytes& out) : out_(out) {}

  void byte(uint8_t b) { out_.push_back(b); }
  template <typename T>
  void raw(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    // Copies the bytes in the host's own order, which matches the format's little-endian numbers
    // on a little-endian machine.
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out_.insert(out_.end(), p, p + sizeof(T));
  }
  void size(size_t n) {
    // 253 is written as the single byte 253, 254 as 254 followed by the two bytes 254 and 0, and
    // 65536 as 255 followed by four bytes.
    if (n < 254) {
      byte(static_cast<uint8_t>(n));
    } else if (n <= 0xffff) {
      byte(254);
      raw(static_cast<uint16_t>(n));
    } else {
      byte(255);
      raw(static_cast<uint32_t>(n));
    }
  }
  void align(size_t a) {
    while (out_.size() % a != 0) byte(0);
  }
  template <typename T>
  void typed(Tag tag, const std::vector<T>& v) {
    byte(tag);
    // The count comes before the padding because its own length shifts the data. Three int32
    // values in an empty buffer give the tag at 0, the count at 1, two zero bytes, then the
    // elements from 4 to 15. An empty list is padded too, and the reader skips the same bytes.
    size(v.size());
    align(sizeof(T));
    if (!v.empty()) {
      const auto* p = reinterpret_cast<const uint8_t*>(v.data());
      out_.insert(out_.end(), p, p + v.size() * sizeof(T));
    }
  }

  // Writes the tag and then the payload, recursing for lists and maps. A variant type without a
  // branch here would compile and write nothing, so a new type needs a branch here and a matching
  // case in Reader::value.
  void value(const EncodableValue& v) {
    std::visit(
        [this](const auto& x) {
          using T = std::decay_t<decltype(x)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            byte(kNull);
          } else if constexpr (std::is_same_v<T, bool>) {
            byte(x ? kTrue : kFalse);
          } else if constexpr (std::is_same_v<T, int32_t>) {
            byte(kInt32);
            raw(x);
          } else if constexpr (std::is_same_v<T, int64_t>) {
            // Single integers are not padded, unlike doubles and the elements of typed lists;
            // Reader relies on the same difference.
            byte(kInt64);
            raw(x);
          } else if constexpr (std::is_same_v<T, double>) {
            byte(kFloat64);
            // A double at the start of a message has its tag at 0, seven zero bytes, and its data
            // at 8.
            align(8);
            raw(x);
          } else if constexpr (std::is_same_v<T, std::string>) {
            byte(kString);
            size(x.size());
            out_.insert(out_.end(), x.begin(), x.end());
          } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
            typed(kUint8List, x);
          } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
            typed(kInt32List, x);
          } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
            typed(kInt64List, x);
          } else if constexpr (std::is_same_v<T, std::vector<double>>) {
            typed(kFloat64List, x);
          } else if constexpr (std::is_same_v<T, std::vector<float>>) {
            typed(kFloat32List, x);
          } else if constexpr (std::is_same_v<T, EncodableList>) {
            byte(kList);
            size(x.size());
            for (const auto& item : x) value(item);
          } else if constexpr (std::is_same_v<T, EncodableMap>) {
            byte(kMap);
            size(x.size());
            for (const auto& [k, item] : x) {
              value(k);
              value(item);
            }
          }
        },
        v.variant());
  }

 private:
  Bytes& out_;
};

// Walks through the input with pos_, which stays at or below the input size because each advance
// is checked first; remaining() would wrap around otherwise. After a false return the output value
// must not be used.
class Reader {
 public:
  explicit Reader(std::span<const uint8_t> in) : in_(in) {}

  bool atEnd() const { return pos_ == in_.size(); }
  size_t remaining() const { return in_.size() - pos_; }
  const std::string& error() const { return error_; }

  bool fail(std::string what) {
    // Keeps the first error, the one nearest the cause. Returning false lets callers write "return
    // fail(...)".
    if (error_.empty()) error_ = std::move(what) + " at byte " + std::to_string(pos_);
    return false;
  }

  bool byte(uint8_t& b) {
    if (remaining() < 1) return fail("truncated message");
    b = in_[pos_++];
    return true;
  }
  template <typename T>
  bool raw(T& v) {
    if (remaining() < sizeof(T)) return fail("truncated message");
    // memcpy is used because the position need not be aligned for T.
    std::memcpy(&v, in_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }
  bool size(size_t& n) {
    uint8_t b;
    if (!byte(b)) return false;
    // The longer forms are accepted for small numbers too: 254, 5, 0 reads as 5, although Writer
    // would write the single byte 5.
    if (b < 254) {
      n = b;
    } else if (b == 254) {
      uint16_t v;
      if (!raw(v)) return false;
      n = v;
    } else {
      uint32_t v;
      if (!raw(v)) return false;
      n = v;
    }
    return true;
  }
  bool align(size_t a) {
    // The padding is skipped without looking at its content. At position 2 with an alignment of 8
    // this moves on by 6.
    size_t mod = pos_ % a;
    if (mod == 0) return true;
    size_t pad = a - mod;
    if (remaining() < pad) return fail("truncated message");
    pos_ += pad;
    return true;
  }
  template <typename T>
  bool typed(EncodableValue& out) {
    size_t n;
    if (!size(n) || !align(sizeof(T))) return false;
    // Dividing avoids the overflow that n * sizeof(T) could have, and the check comes before the
    // vector is allocated. With 10 bytes left, at most two int32 elements pass.
    if (n > remaining() / sizeof(T)) return fail("typed list longer than the message");
    std::vector<T> v(n);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (n) std::memcpy(v.data(), in_.data() + pos_, n * sizeof(T));
    pos_ += n * sizeof(T);
    out = std::move(v);
    return true;
  }

  bool value(EncodableValue& out, int depth = 0) {
    // The outermost value has depth 0, so a value at depth 256 is still read and one at 257 is
    // refused. This bounds the stack that a message can use.
    if (depth > kMaxDepth) return fail("nesting too deep");
    uint8_t tag;
    if (!byte(tag)) return false;
    switch (tag) {
      case kNull:
        out = EncodableValue();
        return true;
      case kTrue:
        out = true;
        return true;
      case kFalse:
        out = false;
        return true;
      case kInt32: {
        int32_t v;
        if (!raw(v)) return false;
        out = v;
        return true;
      }
      case kInt64: {
        int64_t v;
        if (!raw(v)) return false;
        out = v;
        return true;
      }
      case kFloat64: {
        double v;
        if (!align(8) || !raw(v)) return false;
        out = v;
        return true;
      }
      case kString: {
        size_t n;
        if (!size(n)) return false;
        // Checked before the string is built, so that a false length neither reads past the input
        // nor allocates for it.
        if (n > remaining()) return fail("text longer than the message");
        out = std::string(reinterpret_cast<const char*>(in_.data() + pos_), n);
        pos_ += n;
        return true;
      }
      case kUint8List:
        return typed<uint8_t>(out);
      case kInt32List:
        return typed<int32_t>(out);
      case kInt64List:
        return typed<int64_t>(out);
      case kFloat64List:
        return typed<double>(out);
      case kFloat32List:
        return typed<float>(out);
      case kList: {
        size_t n;
        if (!size(n)) return false;
        // Every element takes at least one byte.
        if (n > remaining()) return fail("list longer than the message");
        EncodableList list;
        // Every list of the message reserves from one budget of the message's size, so nested
        // lists that each claim a length near it cannot reserve that many elements each.
        const size_t reserved = std::min(n, reservable_);
        reservable_ -= reserved;
        list.reserve(reserved);
        for (size_t i = 0; i < n; ++i) {
          EncodableValue item;
          if (!value(item, depth + 1)) return false;
          list.push_back(std::move(item));
        }
        out = std::move(list);
        return true;
      }
      case kMap: {
        size_t n;
        if (!size(n)) return false;
        // An entry takes at least two bytes, one for the key and one for the value, so 5 remaining
        // bytes allow at most 2 entries.
        if (n > remaining() / 2) return fail("map longer than the message");
        EncodableMap map;
        for (size_t i = 0; i < n; ++i) {
          EncodableValue key, item;
          if (!value(key, depth + 1) || !value(item, depth + 1)) return false;
          // When a key occurs twice, the later value wins.
          map.insert_or_assign(std::move(key), std::move(item));
        }
        out = std::move(map);
        return true;
      }
      case kLargeInt:
        return fail("unsupported type tag 5");
      default:
        // Steps back so that the error gives the position of the tag itself rather than of the
        // byte after it.
        --pos_;
        return fail("unknown type tag " + std::to_string(tag));
    }
  }

 private:
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  // Initialized from in_, so it has to stay declared after it.
  size_t reservable_ = in_.size();
  std::string error_;
};

// Stores the reason if the caller asked for one and returns the empty optional. T cannot be
// deduced, so callers name it.
template <typename T>
std::optional<T> refuse(DecodeError* error, const std::string& what) {
  if (error) error->what = what;
  return std::nullopt;
}

}  // namespace

Bytes StandardMessageCodec::encode(const EncodableValue& value) {
  Bytes out;
  Writer(out).value(value);
  return out;
}

std::optional<EncodableValue> StandardMessageCodec::decode(std::span<const uint8_t> bytes,
                                                           DecodeError* error) {
  Reader r(bytes);
  EncodableValue v;
  // On success the caller's DecodeError is left untouched, so the returned optional is what tells
  // success from failure.
  if (!r.value(v)) return refuse<EncodableValue>(error, r.error());
  if (!r.atEnd()) return refuse<EncodableValue>(error, "trailing bytes after the value");
  return v;
}

MethodResponse MethodResponse::success(EncodableValue v) {
  MethodResponse r;
  r.kind = Kind::Success;
  r.value = std::move(v);
  return r;
}

MethodResponse MethodResponse::error(std::string code, std::string message,
                                     EncodableValue details) {
  MethodResponse r;
  r.kind = Kind::Error;
  r.errorCode = std::move(code);
  r.errorMessage = std::move(message);
  r.errorDetails = std::move(details);
  return r;
}

// A default MethodResponse already has the kind NotImplemented.
MethodResponse MethodResponse::notImplemented() { return MethodResponse(); }

Bytes StandardMethodCodec::encodeMethodCall(const MethodCall& call) {
  Bytes out;
  // One Writer handles both values, so that padding in the arguments counts the name's bytes. For
  // "go" with a double, the name takes bytes 0 to 3, the tag is at 4, three zero bytes follow, and
  // the number starts at 8.
  Writer w(out);
  w.value(EncodableValue(call.method));
  w.value(call.arguments);
  return out;
}

std::optional<MethodCall> StandardMethodCodec::decodeMethodCall(std::span<const uint8_t> bytes,
                                                                DecodeError* error) {
  Reader r(bytes);
  EncodableValue name, args;
  if (!r.value(name)) return refuse<MethodCall>(error, r.error());
  if (!name.is<std::string>()) return refuse<MethodCall>(error, "method name is not a text");
  if (!r.value(args)) return refuse<MethodCall>(error, r.error());
  if (!r.atEnd()) return refuse<MethodCall>(error, "trailing bytes after the arguments");
  return MethodCall{name.as<std::string>(), std::move(args)};
}

Bytes StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue& result) {
  Bytes out;
  Writer w(out);
  // The flag counts towards alignment: a double result has its tag at 1, six zero bytes, and its
  // data at 8. The value therefore can't be encoded separately and appended.
  w.byte(0);
  w.value(result);
  return out;
}

Bytes StandardMethodCodec::encodeErrorEnvelope(const std::string& code, const std::string& message,
                                               const EncodableValue& details) {
  Bytes out;
  Writer w(out);
  w.byte(1);
  w.value(EncodableValue(code));
  // decodeEnvelope maps null back to an empty text, so an empty message survives the round trip.
  w.value(message.empty() ? EncodableValue() : EncodableValue(message));
  w.value(details);
  return out;
}

std::optional<MethodResponse> StandardMethodCodec::decodeEnvelope(std::span<const uint8_t> bytes,
                                                                  DecodeError* error) {
  if (bytes.empty()) return MethodResponse::notImplemented();
  Reader r(bytes);
  uint8_t flag;
  // The result needs no check because the empty input has already returned.
  r.byte(flag);
  if (flag == 0) {
    EncodableValue v;
    if (!r.value(v)) return refuse<MethodResponse>(error, r.error());
    if (!r.atEnd()) return refuse<MethodResponse>(error, "trailing bytes after the result");
    return MethodResponse::success(std::move(v));
  }
  if (flag != 1) return refuse<MethodResponse>(error, "unknown envelope flag");
  EncodableValue code, message, details;
  if (!r.value(code) || !r.value(message) || !r.value(details))
    return refuse<MethodResponse>(error, r.error());
  if (!code.is<std::string>()) return refuse<MethodResponse>(error, "error code is not a text");
  if (!message.isNull() && !message.is<std::string>())
    return refuse<MethodResponse>(error, "error message is neither text nor null");
  if (!r.atEnd()) {
    // Some peers append a stack trace (text or null) as a fourth value.
    EncodableValue trace;
    // The trace is read to check its type and to reach the end of the message; its content is not
    // passed on.
    if (!r.value(trace)) return refuse<MethodResponse>(error, r.error());
    if (!trace.isNull() && !trace.is<std::string>())
      return refuse<MethodResponse>(error, "stack trace is neither text nor null");
    if (!r.atEnd()) return refuse<MethodResponse>(error, "trailing bytes after the error");
  }
  return MethodResponse::error(code.as<std::string>(),
                               message.isNull() ? std::string() : message.as<std::string>(),
                               std::move(details));
}

}  // namespace velmora::engine
