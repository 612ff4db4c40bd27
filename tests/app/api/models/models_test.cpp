/*
 * Runs JSON text through the model readers and writers and fixes what each one accepts, replaces
 * with a default or refuses. J parses the text, a reader builds the record, and the assertions
 * look at its fields, at what toJson writes back, or at the message of the exception it threw.
 * Messages are compared as text through errorOf, so their opening words are part of what callers
 * can rely on. Each test runs on a virtual clock that starts at kNow, which lets defaulted times
 * be compared exactly.
 */
#include "app/api/models/models.h"

#include <gtest/gtest.h>

#include <QTimeZone>
#include <cmath>

#include "app/common/time/clock.h"

namespace velmora::api {
namespace {

Json J(const char* text) { return Json::parse(text); }

// Microseconds since the epoch. The last three digits are not zero, so a default time that passed
// through milliseconds would fail the equality checks.
constexpr int64_t kNow = 1'750'000'000'123'456;

class Models : public ::testing::Test {
 protected:
  void SetUp() override { time.install(); }
  common::VirtualTime time{kNow};
};

// Returns the message of a standard exception, or an empty string when f returns normally. An
// exception of another type is not caught here and fails the test.
template <typename F>
std::string errorOf(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Refusal goes by the JSON type and not by the value: an order amount of 2.0 is refused although
// it is whole, while a user id given as a number is read.
TEST_F(Models, StrictRulesRefuseOtherTypes) {
  struct Case {
    const char* name;
    std::function<void()> read;
    const char* errorStartsWith;  // "" = reads fine
  } cases[] = {
      {"order amount 2.0", [] { Order::fromJson(J(R"({"amount":2.0})")); }, "TypeError"},
      {"order amount text", [] { Order::fromJson(J(R"({"amount":"2"})")); }, "TypeError"},
      {"membership status 5", [] { Membership::fromJson(J(R"({"status":5})")); }, "TypeError"},
      {"product price text", [] { Product::fromJson(J(R"({"price":"100"})")); }, "TypeError"},
      {"user device not object", [] { User::fromJson(J(R"({"device":"x"})")); }, "TypeError"},
      {"lenient id number", [] { User::fromJson(J(R"({"id":12})")); }, ""},
      {"device list total text", [] { DeviceList::fromJson(J(R"({"devices":[],"total":"3"})")); },
       "TypeError"},
      {"product list element number", [] { ProductList::fromJson(J(R"([1])")); }, "TypeError"},
      {"referral tier text",
       [] {
         // The other keys are present and well typed, so the error is about the type of tier and
         // not about a missing key, which gives a different message.
         ReferralCode::fromJson(J(R"({"id":1,"code":"A","tier":"2","total_count":0,
              "total_commission":0,"status":"active","created_at":"2024-01-01T00:00:00"})"));
       },
       "TypeError"},
      {"wallet missing id", [] { WalletInfo::fromJson(J(R"({"balance":1})")); }, "TypeError"},
      {"rating time number", [] { Rating::fromJson(J(R"({"created_at":5})")); }, "TypeError"},
      {"utc time with offset",
       [] { Device::fromJson(J(R"({"created_at":"2024-01-01T00:00:00+02:00"})")); },
       "FormatException"},
  };
  for (const auto& c : cases) {
    const std::string e = errorOf(c.read);
    // A search at position 0 can match only at the start, so the type name is checked and the rest
    // of the message is free to change.
    if (*c.errorStartsWith)
      EXPECT_EQ(e.rfind(c.errorStartsWith, 0), 0u) << c.name << ": " << e;
    else
      EXPECT_EQ(e, "") << c.name;
  }
}

TEST_F(Models, DefaultTimesFollowEachRule) {
  const User u = User::fromJson(J("{}"));
  EXPECT_FALSE(u.createdAt.isUtc());  // plain time: now, local
  EXPECT_EQ(u.createdAt.microsSinceEpoch(), kNow);
  const Device d = Device::fromJson(J("{}"));
  EXPECT_TRUE(d.createdAt.isUtc());  // UTC time: now, UTC
  EXPECT_EQ(d.createdAt.microsSinceEpoch(), kNow);
  // Here the key is present but unreadable, unlike the absent keys above.
  const Notice n = Notice::fromJson(J(R"({"created_at":"not a time"})"));
  EXPECT_EQ(n.createdAt.microsSinceEpoch(), 0);  // the epoch, not a failure
}

TEST_F(Models, ZoneLessTimesAsUtcAndServerTimes) {
  const Device d = Device::fromJson(J(R"({"created_at":"2024-05-06T07:08:09"})"));
  EXPECT_EQ(d.createdAt.toIso8601(), "2024-05-06T07:08:09.000Z");
  // An offset leaves the order's time empty instead of throwing as the device reader does. The
  // zone-less .5 is half a second, in UTC.
  const Order o = Order::fromJson(J(R"({"created_at":"2024-05-06T07:08:09+02:00",
                                        "updated_at":"2024-05-06T07:08:09.5"})"));
  EXPECT_FALSE(o.createdAt.has_value());
  ASSERT_TRUE(o.updatedAt.has_value());
  EXPECT_EQ(o.updatedAt->toIso8601(), "2024-05-06T07:08:09.500Z");
  EXPECT_EQ(o.amount, 1);
  EXPECT_EQ(o.toString(), "Order(id: , productId: , amount: 1, status: pending)");
}

// Text is trimmed and may be hexadecimal, so " 0x10 " gives 16, and a real is cut towards zero, so
// 4.9 gives 4. Zero and unreadable text mean no limit, not a limit of zero.
TEST_F(Models, DeviceListLimits) {
  struct Case {
    const char* json;
    std::optional<int64_t> limit;
  } cases[] = {
      {R"({"devices":[],"device_limit":"3"})", 3},
      {R"({"device_limit":" 0x10 "})", 16},
      {R"({"device_limit":4.9})", 4},
      {R"({"device_limit":0})", std::nullopt},
      {R"({"device_limit":"many"})", std::nullopt},
      {R"([])", std::nullopt},
      // Outside the 64-bit range: no limit, and no undefined conversion.
      {R"({"device_limit":-9.3e18})", std::nullopt},
      {R"({"device_limit":1e300})", std::nullopt},
      {R"({"device_limit":18446744073709551615})", std::nullopt},
      {R"({"device_limit":9223372036854775807})", INT64_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DeviceList::fromJson(J(c.json)).deviceLimit, c.limit) << c.json;
}

TEST_F(Models, RealsBecomeIntegersOnlyInsideTheRange) {
  using rules::integerOf;
  using rules::realToInt64;
  EXPECT_EQ(realToInt64(4.9), 4);
  EXPECT_EQ(realToInt64(-4.9), -4);
  // The lower bound, -2^63, is exact as a double and is accepted. The upper one, 2^63, is one more
  // than INT64_MAX and has to be refused before the cast.
  EXPECT_EQ(realToInt64(-9223372036854775808.0), INT64_MIN);
  EXPECT_EQ(realToInt64(9223372036854775808.0), std::nullopt);
  // NaN fails every ordered comparison, so a check that only looks for values outside the bounds
  // would let it through.
  EXPECT_EQ(realToInt64(std::nan("")), std::nullopt);
  EXPECT_EQ(realToInt64(-1e300), std::nullopt);
  // This is 2^64 - 1, which a wrapping cast would turn into -1.
  EXPECT_EQ(integerOf(J("18446744073709551615")), std::nullopt);
  EXPECT_EQ(integerOf(J("\"7\"")), std::nullopt);
  EXPECT_EQ(integerOf(J("-7")), -7);
  // A reader that takes a number as an integer refuses one it cannot convert.
  EXPECT_THROW(rules::numberAsInt(J(R"({"n":1e300})"), "n"), rules::TypeError);
  EXPECT_EQ(rules::numberAsInt(J(R"({"n":-12.5})"), "n"), -12);
}

TEST_F(Models, ProductListSources) {
  EXPECT_EQ(ProductList::fromJson(J(R"({"data":[{"name":"A"}]})")).products.size(), 1u);
  // Null under both keys gives an empty list, as does a bare string, whereas a list with a number
  // in it throws.
  EXPECT_EQ(ProductList::fromJson(J(R"({"products":null,"data":null})")).products.size(), 0u);
  EXPECT_EQ(ProductList::fromJson(J(R"("x")")).products.size(), 0u);
}

TEST_F(Models, MembershipUsageOnlyFromAnObject) {
  const Membership m = Membership::fromJson(J(R"({"usage":"none"})"));
  EXPECT_EQ(m.monthBytes, 0);
  EXPECT_FALSE(m.overQuota);
  const Membership u = Membership::fromJson(
      J(R"({"usage":{"month_bytes":5.7,"cap_bytes":10,"allowed_countries":["US",1]}})"));
  EXPECT_EQ(u.monthBytes, 5);
  // The number 1 is turned into text and kept, not dropped.
  EXPECT_EQ(u.allowedCountries, (QStringList{"US", "1"}));
  // The whole text is compared, so key order matters too. The cut value 5 is written, not the 5.7
  // that was read.
  EXPECT_EQ(u.toJson().dump(),
            R"({"id":"","status":"inactive","expired_at":"","updated_at":"","paid":false,)"
            R"("usage":{"month_bytes":5,"cap_bytes":10,"show_warning":false,"over_quota":false,)"
            R"("allowed_countries":["US","1"],"resets_at":""}})");
}

TEST_F(Models, WritingRules) {
  Product p = Product::fromJson(J(R"({"id":7,"name":"30 Days","price":999,"period":30,
                                       "created_at":"2024-01-01T00:00:00.000001"})"));
  const std::string written = p.toJson().dump();
  EXPECT_NE(written.find(R"("id":"7")"), std::string::npos);
  // An absent original price is written as null, while the empty request below leaves its keys
  // out.
  EXPECT_NE(written.find(R"("original_price":null)"), std::string::npos);
  EXPECT_NE(written.find(R"("period":30.0)"), std::string::npos);
  EXPECT_NE(written.find(R"("created_at":"2024-01-01T00:00:00.000001Z")"), std::string::npos);
  EXPECT_EQ(Bonus::fromJson(J(R"({"name":"daily"})")).toJson().dump(),
            R"({"name":"daily","days":0.0})");
  EXPECT_EQ(DownlineRequest{}.toJson().dump(), "{}");
}

TEST_F(Models, UserKeepsItsRoleWhenGiven) {
  const User admin = User::fromJson(J(R"({"id":1,"email":"a@b.c","role":"admin"})"));
  EXPECT_EQ(admin.toJson()["role"], "admin");
  EXPECT_FALSE(User::fromJson(J(R"({"id":1})")).toJson().contains("role"));
}

TEST_F(Models, ReferralCodeNamesTheFirstMissingKey) {
  // The later keys are absent too, so the check follows a fixed order and stops at the first gap.
  EXPECT_EQ(errorOf([] { ReferralCode::fromJson(J(R"({"id":1,"code":"A"})")); }),
            "Exception: API missing required field: tier");
}

TEST_F(Models, TicketResponsesAreLenient) {
  // In a real list the bad element 5 is dropped and the others stay, but in a list given as JSON
  // text one bad element empties the whole list. A missing key gives an empty list; empty text or
  // a number gives none.
  struct Case {
    const char* json;
    int count;  // -1: no list at all
  } cases[] = {
      {R"({"responses":[{"from":"admin","txt":"a"},{"txt":"b"},5]})", 2},
      {R"({"responses":"[{\"txt\":\"a\"},{\"txt\":\"b\"}]"})", 2},
      {R"({"responses":"[{\"txt\":\"a\"},3]"})", 0},
      {R"({"responses":"not json"})", 0},
      {R"({"responses":""})", -1},
      {R"({"responses":7})", -1},
      {R"({})", 0},
  };
  for (const auto& c : cases) {
    const SupportTicket t = SupportTicket::fromJson(J(c.json));
    if (c.count < 0) {
      EXPECT_FALSE(t.responses.has_value()) << c.json;
      // Writing does not keep the difference between no list and an empty one.
      EXPECT_EQ(t.toJson()["responses"].dump(), "[]");
    } else {
      ASSERT_TRUE(t.responses.has_value()) << c.json;
      EXPECT_EQ(static_cast<int>(t.responses->size()), c.count) << c.json;
    }
  }
}

TEST_F(Models, MessageTimesKeepMicroseconds) {
  // The nine digits are cut to six; rounding would give .123457.
  const TicketResponse r =
      TicketResponse::fromJson(J(R"({"time":"2024-01-02T03:04:05.123456789Z","txt":"hi"})"));
  EXPECT_EQ(r.time.toIso8601(), "2024-01-02T03:04:05.123456Z");
  EXPECT_EQ(TicketResponse::fromJson(J("{}")).time.microsSinceEpoch(), kNow);
  EXPECT_EQ(TicketResponse::fromJson(J(R"({"time":"garbage"})")).time.microsSinceEpoch(), kNow);
}

TEST_F(Models, WalletBalances) {
  // The braces are left off so that each case can append one more key.
  const char* base = R"("id":"w","balance":1000,"currency":"AUD","status":"active")";
  EXPECT_EQ(WalletInfo::fromJson(J((std::string("{") + base + R"(,"held_balance":300})").c_str()))
                .heldBalance,
            300);
  const WalletInfo plain = WalletInfo::fromJson(J((std::string("{") + base + "}").c_str()));
  EXPECT_EQ(plain.heldBalance, 0);
  EXPECT_EQ(plain.availableBalance, 1000);
  // The available balance of 1000 was not in the JSON, and this flag records that.
  EXPECT_FALSE(plain.availableGiven);
  EXPECT_TRUE(
      WalletInfo::fromJson(J((std::string("{") + base + R"(,"available_balance":5})").c_str()))
          .availableGiven);
}

TEST_F(Models, CommissionDistances) {
  const CommissionStats s =
      CommissionStats::fromJson(J(R"({"by_distance":{"1":4,"2":1},"total_count":5})"));
  EXPECT_EQ(s.byDistance.at(1), 4);
  EXPECT_EQ(s.byDistance.at(2), 1);
  EXPECT_EQ(s.toJson()["by_distance"].dump(), R"({"1":4,"2":1})");
  // Distances are integers in the record but text keys in JSON, so a key that is not a number
  // fails.
  EXPECT_EQ(errorOf([] {
              CommissionStats::fromJson(J(R"({"by_distance":{"x":1}})"));
            }).rfind("FormatException", 0),
            0u);
}

TEST_F(Models, RuleAndLegalReaders) {
  EXPECT_EQ(parseRuleResponse(J(R"({"rule":{"a":1}})"))["a"], 1);
  EXPECT_EQ(parseRuleResponse(J(R"({"rules":[{"a":2}]})"))["a"], 2);
  EXPECT_EQ(errorOf([] { parseRuleResponse(J(R"({"rules":[]})")); }), "Exception: No rule found");
  // A null rule counts as present, so it is a type error and not "No rule found".
  EXPECT_EQ(errorOf([] { parseRuleResponse(J(R"({"rule":null})")); }).rfind("TypeError", 0), 0u);
  EXPECT_EQ(errorOf([] { parseLegalResponse(J("{}")); }), "Exception: No legal document found");
}

TEST_F(Models, RecordListAndIdReaders) {
  EXPECT_EQ(readRecordList<Order>(J(R"({"orders":[{"id":1},{"id":2}]})"), "orders").size(), 2u);
  EXPECT_EQ(readRecordList<Order>(J(R"([{"id":1}])"), "orders").size(), 1u);
  EXPECT_EQ(readRecordList<Order>(J(R"({"other":[]})"), "orders").size(), 0u);
  // The bonus list is read only as a bare list.
  EXPECT_EQ(readRecordList<Bonus>(J(R"({"":[{"name":"a"}]})"), "").size(), 0u);
  // The id has to match in type as well as in value.
  EXPECT_TRUE(hasId(J(R"({"id":5})"), Json(5)));
  EXPECT_FALSE(hasId(J(R"({"id":"5"})"), Json(5)));
}

}  // namespace
}  // namespace velmora::api
