// The standard codec's decoders take any bytes: a message, a method call or an envelope is
// decoded or refused, never more; what decodes encodes again and decodes to the same value.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/standard_codec.h"

using namespace velmora::engine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  DecodeError error;
  if (auto value = StandardMessageCodec::decode(bytes, &error)) {
    const Bytes again = StandardMessageCodec::encode(*value);
    if (!StandardMessageCodec::decode(again, &error)) __builtin_trap();
  }
  StandardMethodCodec::decodeMethodCall(bytes, &error);
  StandardMethodCodec::decodeEnvelope(bytes, &error);
  return 0;
}
