// The standard binary message codec and the method codec built on it.
//
// Byte-compatible with the usual "standard" channel encoding: one type byte per value, sizes as
// one byte below 254, 254 + uint16 below 65536, 255 + uint32 otherwise, little-endian numbers,
// and typed data aligned to its element size from the start of the message.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

namespace velmora::engine {

using Bytes = std::vector<uint8_t>;

// Why a message could not be read (empty when it could).
struct DecodeError {
  std::string what;
};

class StandardMessageCodec {
 public:
  static Bytes encode(const EncodableValue& value);
  // Refuses truncated input, unknown type tags, invalid sizes and trailing bytes.
  static std::optional<EncodableValue> decode(std::span<const uint8_t> bytes,
                                              DecodeError* error = nullptr);
};

struct MethodCall {
  std::string method;
  EncodableValue arguments;
};

// The answer to a method call as the caller sees it.
struct MethodResponse {
  enum class Kind { Success, Error, NotImplemented };
  Kind kind = Kind::NotImplemented;
  EncodableValue value;  // Success: the result.
  std::string errorCode;
  std::string errorMessage;  // Error: may be empty (encoded as null).
  EncodableValue errorDetails;

  static MethodResponse success(EncodableValue v = {});
  static MethodResponse error(std::string code, std::string message = {},
                              EncodableValue details = {});
  static MethodResponse notImplemented();
};

class StandardMethodCodec {
 public:
  static Bytes encodeMethodCall(const MethodCall& call);
  static std::optional<MethodCall> decodeMethodCall(std::span<const uint8_t> bytes,
                                                    DecodeError* error = nullptr);
  static Bytes encodeSuccessEnvelope(const EncodableValue& result);
  // An empty message means null.
  static Bytes encodeErrorEnvelope(const std::string& code, const std::string& message,
                                   const EncodableValue& details);
  // "Not implemented" is the empty reply.
  static Bytes encodeNotImplemented() { return {}; }
  // Reads a reply: empty = not implemented; 0 + value = success; 1 + code, message, details =
  // error. Malformed envelopes are refused.
  static std::optional<MethodResponse> decodeEnvelope(std::span<const uint8_t> bytes,
                                                      DecodeError* error = nullptr);
};

}  // namespace velmora::engine
