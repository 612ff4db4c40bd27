// The title channel, called by the app across a real messenger.
#include "host/branding_channel.h"

#include <gtest/gtest.h>

#include <QWindow>
#include <optional>

#include "engine/binary_messenger.h"
#include "engine/method_channel.h"
#include "tests/support/event_loop.h"

namespace velmora::host {
namespace {

using engine::EncodableValue;
using engine::MethodResponse;

// Runs each title call through a messenger with two ends: the app channel sends it, the host
// handler passes it to AnswerBrandingCall with a real QWindow, and the answer comes back to the
// test. Call turns the event loop until that answer arrives, so the checks after it see the
// finished result. The window starts with the title "before", which makes a refused call visible
// as an unchanged title.
struct BrandingChannelTest : ::testing::Test {
  void SetUp() override {
    window.setTitle(QStringLiteral("before"));
    host.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          AnswerBrandingCall(call, *result, &window);
          // Read while the result object is still alive, right after the function returns, so it
          // tells an immediate answer from one left for later.
          answeredBeforeReturn = result->answered();
        });
  }

  MethodResponse Call(const std::string& method, const EncodableValue& arguments) {
    std::optional<MethodResponse> answer;
    app.invokeMethod(method, arguments, [&](const MethodResponse& r) { answer = r; });
    // The callback writes to a local by reference, so the wait comes before the return. If no
    // answer comes, the error NO_ANSWER stands in and the caller's checks fail too.
    EXPECT_TRUE(velmora::testing::processEventsUntil([&] { return answer.has_value(); }));
    return answer.value_or(MethodResponse::error("NO_ANSWER"));
  }

  QWindow window;
  engine::Messenger messenger;
  engine::MethodChannel host{messenger.hostEnd(), kBrandingChannel};
  // The name is spelled out instead of using kBrandingChannel, so a changed constant leaves these
  // calls without a handler and the tests fail.
  engine::MethodChannel app{messenger.appEnd(), "tarnwick/branding"};
  bool answeredBeforeReturn = false;
};

TEST_F(BrandingChannelTest, SetTitleSetsTheWindowTitleAndAnswersSuccessWithNoValue) {
  const MethodResponse answer = Call("setTitle", "Velmora");
  EXPECT_EQ(answer.kind, MethodResponse::Kind::Success);
  EXPECT_TRUE(answer.value.isNull());
  EXPECT_EQ(window.title(), QStringLiteral("Velmora"));
  EXPECT_TRUE(answeredBeforeReturn);

  // Nine bytes make three characters: E7 BB B4 is U+7EF4. A byte-by-byte reading would give nine
  // characters and fail the comparison.
  EXPECT_EQ(Call("setTitle", "\xE7\xBB\xB4\xE5\xA2\xA8\xE6\x8B\x89").kind,
            MethodResponse::Kind::Success);
  EXPECT_EQ(window.title(), QStringLiteral("\u7EF4\u58A8\u62C9"));
}

TEST_F(BrandingChannelTest, BadTitlesAreRefusedAndTheTitleStays) {
  const struct {
    const char* name;
    EncodableValue argument;
    const char* message;
  } cases[] = {
      {"empty text", EncodableValue(""), "A title is required"},
      {"number", EncodableValue(int32_t{42}), "A title is required"},
      {"no argument", EncodableValue(), "A title is required"},
      {"list", EncodableValue(engine::EncodableList{EncodableValue("Velmora")}),
       "A title is required"},
      {"invalid UTF-8", EncodableValue(std::string("Vel\xFFmora")), "Invalid UTF-8 title"},
      {"lone surrogate", EncodableValue(std::string("\xED\xA0\x80")), "Invalid UTF-8 title"},
  };
  for (const auto& c : cases) {
    const MethodResponse answer = Call("setTitle", c.argument);
    EXPECT_EQ(answer.kind, MethodResponse::Kind::Error) << c.name;
    EXPECT_EQ(answer.errorCode, "invalid_title") << c.name;
    EXPECT_EQ(answer.errorMessage, c.message) << c.name;
    EXPECT_TRUE(answer.errorDetails.isNull()) << c.name;
    EXPECT_EQ(window.title(), QStringLiteral("before")) << c.name;
    EXPECT_TRUE(answeredBeforeReturn) << c.name;
  }
}

TEST_F(BrandingChannelTest, OtherMethodsAreNotImplemented) {
  // Near misses in letter case, a trailing space and an empty name show that the method name is
  // matched exactly.
  for (const char* method : {"getTitle", "settitle", "setTitle ", ""}) {
    EXPECT_EQ(Call(method, "Velmora").kind, MethodResponse::Kind::NotImplemented) << method;
  }
  EXPECT_EQ(window.title(), QStringLiteral("before"));
}

}  // namespace
}  // namespace velmora::host
