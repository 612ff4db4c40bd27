/*
 * Pins the binary message format to hand-written bytes in both directions, then feeds the decoder
 * damaged input. A value is a tag byte followed by its payload, with a size first for texts, lists
 * and maps, and with padding before wider numbers. Method calls and reply envelopes are sequences
 * of such values and are tested last. A refused message gives an empty optional, and the message
 * decoder also fills in a DecodeError.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdlib>

namespace velmora::engine {
namespace {

// Takes ints so that tags, sizes and characters such as 'h' can be mixed in one list; each is cut
// to its low byte.
Bytes hex(std::initializer_list<int> bytes) {
  Bytes out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

// The first argument is a copy of its own, so appending to it leaves the caller's bytes alone.
Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One value with its only accepted encoding; the name ends up in the test's name.
struct Golden {
  const char* name;
  EncodableValue value;
  Bytes bytes;
};

class CodecGolden : public ::testing::TestWithParam<Golden> {};

TEST_P(CodecGolden, EncodesToTheExactBytesAndBack) {
  const Golden& g = GetParam();
  EXPECT_EQ(StandardMessageCodec::encode(g.value), g.bytes);
  // Only read for the failure message, to tell why a golden message was refused.
  DecodeError error;
  auto decoded = StandardMessageCodec::decode(g.bytes, &error);
  ASSERT_TRUE(decoded.has_value()) << error.what;
  EXPECT_TRUE(*decoded == g.value);
}

std::string repeated(size_t n) { return std::string(n, 'x'); }

// The expected encoding of repeated(n): the given tag and size, then n times the same letter.
Bytes textBytes(Bytes prefix, size_t n) { return concat(std::move(prefix), Bytes(n, 'x')); }

// Sizes up to 253 take one byte, up to 65535 the byte 0xfe and two more, above that 0xff and four,
// low byte first: 65536 is ff 00 00 01 00. The cases sit on both sides of each step. Typed lists
// pad after the size: for int32 the data would start at offset 2 and moves to 4, for int64 and
// double to 8. An empty double list keeps its six padding bytes. A double inside a list has its
// tag at offset 2, so five zeros follow.
INSTANTIATE_TEST_SUITE_P(
    EveryType, CodecGolden,
    ::testing::Values(
        Golden{"null", EncodableValue(), hex({0x00})},
        Golden{"true", EncodableValue(true), hex({0x01})},
        Golden{"false", EncodableValue(false), hex({0x02})},
        Golden{"int32", EncodableValue(int32_t{-2}), hex({0x03, 0xfe, 0xff, 0xff, 0xff})},
        Golden{"int64", EncodableValue(int64_t{1} << 40), hex({0x04, 0, 0, 0, 0, 0, 0x01, 0, 0})},
        // A double is aligned to 8 from the start of the message.
        Golden{"double", EncodableValue(1.0),
               hex({0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        Golden{"text", EncodableValue("hi"), hex({0x07, 0x02, 'h', 'i'})},
        Golden{"empty text", EncodableValue(""), hex({0x07, 0x00})},
        Golden{"utf8 text", EncodableValue("\xe7\xbb\xb4"), hex({0x07, 0x03, 0xe7, 0xbb, 0xb4})},
        Golden{"text 253", EncodableValue(repeated(253)), textBytes(hex({0x07, 0xfd}), 253)},
        Golden{"text 254", EncodableValue(repeated(254)),
               textBytes(hex({0x07, 0xfe, 0xfe, 0x00}), 254)},
        Golden{"text 65535", EncodableValue(repeated(65535)),
               textBytes(hex({0x07, 0xfe, 0xff, 0xff}), 65535)},
        Golden{"text 65536", EncodableValue(repeated(65536)),
               textBytes(hex({0x07, 0xff, 0x00, 0x00, 0x01, 0x00}), 65536)},
        Golden{"bytes", EncodableValue(std::vector<uint8_t>{1, 2}), hex({0x08, 0x02, 1, 2})},
        Golden{"int32 list", EncodableValue(std::vector<int32_t>{1}),
               hex({0x09, 0x01, 0, 0, 1, 0, 0, 0})},
        Golden{"int64 list", EncodableValue(std::vector<int64_t>{1}),
               hex({0x0a, 0x01, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
        Golden{"double list", EncodableValue(std::vector<double>{1.0}),
               hex({0x0b, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xf0, 0x3f})},
        Golden{"float list", EncodableValue(std::vector<float>{1.0f}),
               hex({0x0e, 0x01, 0, 0, 0, 0, 0x80, 0x3f})},
        Golden{"empty double list", EncodableValue(std::vector<double>{}),
               hex({0x0b, 0x00, 0, 0, 0, 0, 0, 0})},
        Golden{"list", EncodableValue(EncodableList{int32_t{1}, "a"}),
               hex({0x0c, 0x02, 0x03, 1, 0, 0, 0, 0x07, 0x01, 'a'})},
        // Alignment counts from the start of the whole message, not of the element.
        Golden{"double inside list", EncodableValue(EncodableList{2.0}),
               hex({0x0c, 0x01, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40})},
        Golden{"map", EncodableValue(EncodableMap{{"a", EncodableValue()}}),
               hex({0x0d, 0x01, 0x07, 0x01, 'a', 0x00})},
        Golden{"list of 254", EncodableValue(EncodableList(254, EncodableValue())),
               concat(hex({0x0c, 0xfe, 0xfe, 0x00}), Bytes(254, 0x00))}),
    [](const auto& info) {
      std::string n = info.param.name;
      // GoogleTest accepts only letters, digits and underscores here, so "int32 list" becomes
      // int32_list. Names must still differ after this. The cast matters because isalnum is
      // undefined for negative char values.
      for (auto& c : n)
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(Codec, EveryTruncationOfAMessageIsRefused) {
  // Mixes nested, padded and variable-length values so that the cuts fall inside tags, sizes,
  // padding and data alike.
  EncodableValue v(
      EncodableMap{{"list", EncodableList{int32_t{7}, 3.5, "text", std::vector<int64_t>{1, 2}}},
                   {"n", int64_t{9}},
                   {"bytes", std::vector<uint8_t>{1, 2, 3}}});
  Bytes full = StandardMessageCodec::encode(v);
  // Starts at 0, so an empty message has to be refused as well.
  for (size_t len = 0; len < full.size(); ++len) {
    Bytes cut(full.begin(), full.begin() + static_cast<long>(len));
    DecodeError error;
    EXPECT_FALSE(StandardMessageCodec::decode(cut, &error).has_value()) << "length " << len;
    EXPECT_FALSE(error.what.empty());
  }
  // Shows that the uncut message is readable, so the refusals above come from the cut alone.
  EXPECT_TRUE(StandardMessageCodec::decode(full).has_value());
}

TEST(Codec, MalformedInputIsRefused) {
  // Each case breaks one rule. The text claims 5 bytes and has 1; the typed list claims 0x0fffffff
  // doubles, about 2 GiB of data, in a message of 8 bytes; the trailing byte follows a complete
  // null. The large int tag is refused although a well-formed text follows it.
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"unknown tag", hex({0x0f})},
      {"tag 200", hex({0xc8})},
      {"large int tag", hex({0x05, 0x01, '1'})},
      {"trailing byte", hex({0x00, 0x00})},
      {"text longer than message", hex({0x07, 0x05, 'a'})},
      {"huge 32-bit size", hex({0x0c, 0xff, 0xff, 0xff, 0xff, 0x7f})},
      {"huge typed list", hex({0x0b, 0xff, 0xff, 0xff, 0xff, 0x0f, 0, 0})},
      {"map missing its value", hex({0x0d, 0x01, 0x00})},
      {"16-bit size cut", hex({0x07, 0xfe, 0x01})},
  };
  for (const auto& c : cases) {
    DecodeError error;
    EXPECT_FALSE(StandardMessageCodec::decode(c.bytes, &error).has_value()) << c.name;
    EXPECT_FALSE(error.what.empty()) << c.name;
  }
}

TEST(Codec, DeepNestingIsRefusedNotRecursedInto) {
  Bytes deep(100000, 0x0c);
  // Every pair 0c 01 is a list of one element, which makes 50,000 nested lists. The innermost has
  // no element, so the message is invalid anyway; the point is that decode returns instead of
  // exhausting the stack.
  for (size_t i = 1; i < deep.size(); i += 2) deep[i] = 0x01;
  EXPECT_FALSE(StandardMessageCodec::decode(deep).has_value());
}

// Lists inside lists, each claiming nearly the whole message as its length: a decoder that
// reserved each claim would ask for gigabytes of address space for one megabyte. With the address
// space limited to what a sound reading needs, the message is refused, not answered with
// bad_alloc.
TEST(CodecDeathTest, NestedListLengthsReserveNoMoreThanTheMessageHolds) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit this test "
                  "sets for the decoder";
#endif
  Bytes message;
  for (int level = 0; level < 200; ++level) {
    message.push_back(12);  // a list
    message.push_back(255);
    // As four bytes, low one first: a0 bb 0d 00. The 200 headers take 1,200 bytes, which leaves
    // 998,800, so each claim on its own is smaller than what remains and comparing a count with
    // the remaining bytes refuses none of them. Only together do the lists ask for more than the
    // message has.
    const uint32_t n = 900'000;
    for (int b = 0; b < 4; ++b) message.push_back(static_cast<uint8_t>(n >> (8 * b)));
  }
  message.resize(1'000'000, 0);  // nulls: the innermost list is long but the message ends first
  // The block runs in a child process, so the memory limit does not touch the other tests. Exit
  // code 0 means refused and 1 means accepted; an exception escaping the block fails the test too.
  EXPECT_EXIT(
      {
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = rlim_t(1) << 31;  // 2 GiB of address space
        setrlimit(RLIMIT_AS, &limit);
        DecodeError error;
        const bool refused = !StandardMessageCodec::decode(message, &error).has_value();
        std::_Exit(refused ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(MethodCodec, CallAndEnvelopesHaveTheStandardLayout) {
  // A call is two values in a row, the name as text and then the arguments, with no count before
  // them. Missing arguments are written as null.
  EXPECT_EQ(StandardMethodCodec::encodeMethodCall({"m", EncodableValue()}),
            hex({0x07, 0x01, 'm', 0x00}));
  EXPECT_EQ(StandardMethodCodec::encodeSuccessEnvelope(EncodableValue(true)), hex({0x00, 0x01}));
  // After the flag 0x01 come code, message and details. An empty message is written as null (00),
  // not as an empty text (07 00).
  EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope("E", "", EncodableValue()),
            hex({0x01, 0x07, 0x01, 'E', 0x00, 0x00}));
  EXPECT_EQ(StandardMethodCodec::encodeErrorEnvelope("E", "m", EncodableValue(int32_t{1})),
            hex({0x01, 0x07, 0x01, 'E', 0x07, 0x01, 'm', 0x03, 1, 0, 0, 0}));
  // An empty reply stands for not implemented, which is why success and error both begin with a
  // flag byte.
  EXPECT_TRUE(StandardMethodCodec::encodeNotImplemented().empty());
}

TEST(MethodCodec, RoundTrips) {
  auto call = StandardMethodCodec::decodeMethodCall(
      StandardMethodCodec::encodeMethodCall({"startQrk", EncodableMap{{"config", "{}"}}}));
  ASSERT_TRUE(call);
  EXPECT_EQ(call->method, "startQrk");
  // find gives a pointer that is null when the key is absent, so this checks that the map survived
  // with its key.
  ASSERT_NE(call->arguments.find("config"), nullptr);

  auto ok = StandardMethodCodec::decodeEnvelope(
      StandardMethodCodec::encodeSuccessEnvelope(EncodableValue("STARTED")));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->kind, MethodResponse::Kind::Success);
  EXPECT_EQ(ok->value.as<std::string>(), "STARTED");

  auto err = StandardMethodCodec::decodeEnvelope(
      StandardMethodCodec::encodeErrorEnvelope("START_FAILED", "boom", EncodableValue()));
  ASSERT_TRUE(err);
  EXPECT_EQ(err->kind, MethodResponse::Kind::Error);
  EXPECT_EQ(err->errorCode, "START_FAILED");
  EXPECT_EQ(err->errorMessage, "boom");

  // No bytes at all is a valid envelope here, unlike an empty message given to the message codec.
  auto ni = StandardMethodCodec::decodeEnvelope(Bytes{});
  ASSERT_TRUE(ni);
  EXPECT_EQ(ni->kind, MethodResponse::Kind::NotImplemented);

  // A trailing stack trace, as some peers send it, is accepted.
  auto traced = StandardMethodCodec::decodeEnvelope(
      concat(StandardMethodCodec::encodeErrorEnvelope("E", "m", {}), hex({0x07, 0x01, 's'})));
  ASSERT_TRUE(traced);
  EXPECT_EQ(traced->errorCode, "E");
}

TEST(MethodCodec, MalformedCallsAndEnvelopesAreRefused) {
  EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex({0x03, 1, 0, 0, 0, 0x00})));  // name int
  EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex({0x07, 0x01, 'm'})));  // no arguments
  // The first null is the complete argument, so the second is left over.
  EXPECT_FALSE(StandardMethodCodec::decodeMethodCall(hex({0x07, 0x01, 'm', 0x00, 0x00})));
  EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(hex({0x02, 0x00})));              // unknown flag
  EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(hex({0x00})));                    // no value
  EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(hex({0x01, 0x00, 0x00, 0x00})));  // code null
  // The code is fine, but the message is the value true, where only a text or null is accepted.
  EXPECT_FALSE(StandardMethodCodec::decodeEnvelope(hex({0x01, 0x07, 0x01, 'E', 0x01, 0x00})));
}

}  // namespace
}  // namespace velmora::engine
