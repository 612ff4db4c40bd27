// The response envelope, the user texts of errors, and the 30-second request guard.
#include <gtest/gtest.h>

#include <QObject>

#include "app/api/api_response.h"
#include "app/api/request_guard.h"
#include "app/common/async/shared_future.h"
#include "app/common/time/clock.h"
#include "tests/support/event_loop.h"

namespace velmora::api {
namespace {

using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;

TEST(ApiResponseTest, ReadsTheEnvelope) {
  // Counts the calls to show that the converter is skipped both for missing data and for a null
  // one, so converters need not deal with null.
  int converterCalls = 0;
  auto convert = [&](const Json& j) {
    ++converterCalls;
    return j;
  };
  // An envelope without a code reads as code 0, that is, as a success.
  auto ok = ApiResponse<Json>::fromJson(Json::parse(R"({"message":"ok"})"), convert);
  EXPECT_EQ(ok.code, 0);
  EXPECT_EQ(ok.message, "ok");
  EXPECT_FALSE(ok.data.has_value());

  auto nullData = ApiResponse<Json>::fromJson(Json::parse(R"({"code":3,"data":null})"), convert);
  EXPECT_EQ(nullData.code, 3);
  EXPECT_EQ(nullData.message, "");
  EXPECT_FALSE(nullData.data.has_value());
  EXPECT_EQ(converterCalls, 0);

  auto withData = ApiResponse<int>::fromJson(Json::parse(R"({"code":0,"data":{"n":7}})"),
                                             [](const Json& j) { return j.at("n").get<int>(); });
  EXPECT_EQ(withData.data, 7);
}

TEST(ApiResponseTest, WrongTypesOfCodeOrMessageAreTypeErrors) {
  // Values are not converted to fit: the text "0" is not taken as 0, and 1.5 is not cut down to 1.
  // A missing field is fine, a field of the wrong type throws.
  for (const char* text :
       {R"({"code":"0"})", R"({"code":1.5})", R"({"message":5})", R"({"message":["a"]})"}) {
    EXPECT_THROW(ApiResponse<Json>::fromJson(Json::parse(text)), TypeError) << text;
  }
}

TEST(ApiResponseTest, RateLimitAndUnauthorised) {
  // Either sign is enough: code 429 with any text, or the words "rate limit" in any case under
  // another code. "ratelimit" without the space does not count.
  struct Case {
    int code;
    const char* message;
    bool limited;
  } cases[] = {
      {200, "You hit the RATE Limit, slow down", true},
      {429, "anything", true},
      {0, "ratelimit", false},
      {500, "Server busy", false},
  };
  for (const auto& c : cases) {
    ApiResponse<Json> r;
    r.code = c.code;
    r.message = c.message;
    EXPECT_EQ(r.isRateLimited(), c.limited) << c.code << " " << c.message;
  }
  ApiResponse<Json> r;
  r.code = 401;
  EXPECT_TRUE(r.isUnauthorized());
}

TEST(ApiResponseTest, ResultMapAndTextForm) {
  ApiResponse<int> r;
  r.code = 5;
  r.message = "bad";
  // This converter receives the optional itself and so decides how missing data looks, here null.
  // The one for toString() below gets the bare value. The expected text also fixes the key order
  // code, message, data, which is not alphabetical.
  Json map = r.toResultMap([](const std::optional<int>& d) { return d ? Json(*d) : Json(); });
  EXPECT_EQ(map.dump(), R"({"code":5,"message":"bad","data":null})");
  r.data = 3;
  EXPECT_EQ(r.toString([](const int& v) { return QString::number(v); }),
            "ApiResponse(code: 5, message: bad, data: 3)");
}

TEST(FriendlyErrorMessageTest, FirstMatchingRowWins) {
  // The two sides of the length limit: a text of 100 characters is shown as it is, one of 101
  // gives way to the general sentence.
  const QString hundred(100, QLatin1Char('x'));
  const QString hundredOne(101, QLatin1Char('x'));
  // Order and loose matching matter. "Order 5001" ends up as a server error because 500 is found
  // inside 5001. Where no row matches, each "Exception:" is cut out and the ends are trimmed:
  // "Exception: a Exception: b" becomes " a  b" and then "a  b", with both inner spaces left.
  struct Case {
    QString text;
    QString expected;
  } cases[] = {
      {"SocketException: refused",
       "Network connection error. Please check your internet connection."},
      {"TimeoutException after 0:00:30", "Request timed out. Please try again."},
      {"FormatException: bad", "Invalid data format received from server."},
      {"HTTP 401", "Authentication failed. Please login again."},
      {"Forbidden", "You do not have permission to perform this action."},
      {"Not Found", "The requested resource was not found."},
      {"Internal Server Error", "Server error occurred. Please try again later."},
      {"Exception: Order 5001 could not be paid", "Server error occurred. Please try again later."},
      {"Exception: insufficient balance", "Insufficient balance to complete this transaction."},
      {textOf(PlainException("Invalid code")), "Invalid code"},
      {"Exception: a Exception: b", "a  b"},
      {hundred, hundred},
      {hundredOne, "An error occurred. Please try again."},
  };
  for (const auto& c : cases)
    EXPECT_EQ(friendlyErrorMessage(c.text), c.expected) << c.text.toStdString();
}

// ---- the request guard ----

class GuardTest : public ::testing::Test {
 protected:
  // The virtual clock lets the 30 s limit pass at once, and the display hook records messages in
  // place of showing them.
  void SetUp() override {
    time.install();
    setRequestGuardErrorDisplay([this](QObject* context, const QString& message) {
      shown.push_back({context, message});
    });
  }
  // Events still queued are handled while clock and hook are in place. The hook captures this
  // fixture, so it must be gone before the fixture is.
  void TearDown() override {
    drainEvents();
    setRequestGuardErrorDisplay(nullptr);
  }

  // Starts the guarded request, lets it reach its first wait, moves the clock by advanceMs and
  // then delivers what came due. advanceMs must be enough to end the guard, by result or by
  // time-out: the coroutine writes to out, a local, and must not still be waiting when this
  // returns.
  template <typename T>
  std::optional<TimedResult<T>> guard(std::function<QCoro::Task<T>()> request, QObject* context,
                                      bool showError, int64_t advanceMs) {
    std::optional<TimedResult<T>> out;
    auto waiter = [&]() -> QCoro::Task<> {
      auto task = runTimedRequest<T>(std::move(request), context, showError);
      out = co_await task;
    };
    waiter();
    drainEvents();
    time.advanceMillis(advanceMs);
    drainEvents();
    return out;
  }

  common::VirtualTime time;
  // One entry for each message shown, with the context it was shown on.
  std::vector<std::pair<QObject*, QString>> shown;
};

QCoro::Task<int> after(int64_t ms, int value) {
  auto waiting = common::delay(ms);
  co_await waiting;
  co_return value;
}

// The text is taken by value because it is used after the wait, when a reference to the caller's
// temporary would dangle.
QCoro::Task<int> failsAfter(int64_t ms, std::string text) {
  auto waiting = common::delay(ms);
  co_await waiting;
  throw PlainException(QString::fromStdString(text));
}

// Fails with a time-out of its own after 10 ms, long before the guard's limit; the user still gets
// the guard's time-out text.
QCoro::Task<int> timesOut() {
  auto waiting = common::delay(10);
  co_await waiting;
  throw TimeoutException("inner");
}

TEST_F(GuardTest, SuccessCarriesTheValue) {
  auto r = guard<int>([] { return after(29'000, 7); }, nullptr, true, 29'000);
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->ok);
  EXPECT_EQ(r->data, 7);
  EXPECT_FALSE(r->message);
}

TEST_F(GuardTest, ThirtyOneSecondsIsATimeOutShownOnlyWhenAsked) {
  QObject screen;
  // The clock stops at 30,000 ms, 1,000 ms before the request would return 7, so the result can
  // only come from the guard's own limit.
  auto shownTimeout = guard<int>([] { return after(31'000, 7); }, &screen, true, 30'000);
  ASSERT_TRUE(shownTimeout);
  EXPECT_FALSE(shownTimeout->ok);
  EXPECT_EQ(shownTimeout->message, kGuardTimeoutText);
  EXPECT_FALSE(shownTimeout->data);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].first, &screen);
  time.advanceMillis(2'000);  // the request ends later; the guard ignores it
  drainEvents();

  shown.clear();
  // showError only controls the display; the result carries the same text either way.
  auto silent = guard<int>([] { return after(31'000, 7); }, &screen, false, 30'000);
  ASSERT_TRUE(silent);
  EXPECT_EQ(silent->message, kGuardTimeoutText);
  EXPECT_TRUE(shown.empty());
  // 30 s + 2 s passes the 31 s mark, so the abandoned request ends inside the test and not in a
  // later one.
  time.advanceMillis(2'000);
}

TEST_F(GuardTest, FailuresBecomeUserTexts) {
  QObject screen;
  auto plain = guard<int>([] { return failsAfter(10, "Invalid code"); }, &screen, true, 10);
  ASSERT_TRUE(plain);
  EXPECT_FALSE(plain->ok);
  EXPECT_EQ(plain->message, "Invalid code");
  auto inner = guard<int>([] { return timesOut(); }, &screen, true, 10);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->message, kGuardTimeoutText);
  // Throws before its first wait, so no time has to pass. The exception must still come back as a
  // failed result and not escape to the caller; its what() text has no matching row and is kept.
  auto thrownAtOnce =
      guard<int>([]() -> QCoro::Task<int> { throw std::runtime_error("boom"); }, nullptr, true, 0);
  ASSERT_TRUE(thrownAtOnce);
  EXPECT_EQ(thrownAtOnce->message, "boom");
  EXPECT_EQ(shown.size(), 2u);  // no context, nothing shown
}

TEST_F(GuardTest, AnUnmountedContextShowsNothing) {
  auto screen = std::make_unique<QObject>();
  QObject* raw = screen.get();
  std::optional<TimedResult<int>> out;
  auto waiter = [&]() -> QCoro::Task<> {
    // Written out instead of using guard(), because the screen has to be destroyed between the
    // start of the request and its failure. The guard is handed a plain pointer and has to notice
    // by itself that the object is gone.
    auto task = runTimedRequest<int>([] { return failsAfter(100, "late"); }, raw, true);
    out = co_await task;
  };
  waiter();
  screen.reset();  // the screen goes away before the failure
  time.advanceMillis(100);
  drainEvents();
  ASSERT_TRUE(out);
  // The caller still gets the failure; only the display is left out.
  EXPECT_EQ(out->message, "late");
  EXPECT_TRUE(shown.empty());
}

TEST_F(GuardTest, LoadingFlagIsSetThenClearedBeforeTheCallerSeesTheResult) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<int>()> request;
    int64_t advance;
    bool ok;
  } cases[] = {
      {"success", [] { return after(5, 1); }, 5, true},
      {"failure", [] { return failsAfter(5, "x"); }, 5, false},
      {"time-out", [] { return after(40'000, 1); }, 30'000, false},
  };
  for (auto& c : cases) {
    std::vector<bool> calls;
    // A copy of the calls made right after the await. If the flag were cleared only after the
    // caller resumed, the copy would hold just {true}.
    std::optional<std::vector<bool>> seenAtResult;
    std::optional<TimedResult<int>> out;
    auto waiter = [&]() -> QCoro::Task<> {
      auto task = runTimedRequestWithLoading<int>(
          c.request, nullptr, [&](bool on) { calls.push_back(on); }, false);
      out = co_await task;
      seenAtResult = calls;
    };
    waiter();
    // No event has been processed yet, so the flag must be set during the call itself, before the
    // request first waits.
    EXPECT_EQ(calls, std::vector<bool>{true}) << c.name;
    time.advanceMillis(c.advance);
    drainEvents();
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(out->ok, c.ok) << c.name;
    EXPECT_EQ(seenAtResult, (std::vector<bool>{true, false})) << c.name;
    // In the time-out row the request would end at 40 s; 30 s + 20 s gets past that while the
    // locals of this round still exist.
    time.advanceMillis(20'000);
    drainEvents();
  }
}

}  // namespace
}  // namespace velmora::api
