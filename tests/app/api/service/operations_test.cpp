// Every resource operation of the API service once against the stand-in: the request as the
// stand-in logged it (method, path, body, headers) and the result map the caller gets.
#include <QByteArray>
#include <algorithm>

#include "app/api/models/models.h"
#include "app/api/service/commerce.h"
#include "app/api/service/request_classes.h"
#include "tests/app/api/service/service_fixture.h"

namespace velmora::api::testing {
namespace {

struct Sent {
  std::string method;
  std::string path;
  std::optional<std::string> body;  // none: no body at all
};

// One row of the table. The call receives the service when it runs, so the rows can be built
// before anything is sent.
struct OperationCase {
  const char* name;
  std::function<QCoro::Task<Json>(ApiService&)> call;
  // An empty list is an expectation too: the operation must answer without sending a request.
  std::vector<Sent> requests;
  // When false, the request must carry no token at all, even though the user is signed in while
  // the table runs.
  bool auth;
  qint64 code;
  const char* message;
  // Runs right after the call, so it can also look at what the operation left in the service.
  std::function<void(Json result, ApiService& service)> check;
};

// The LL suffix makes the whole product 64 bits wide; 200 GiB is 214,748,364,800 and would not fit
// in 32 bits.
constexpr int64_t GiB = 1024LL * 1024 * 1024;

class OperationsTest : public ServiceTest {};

TEST_F(OperationsTest, EveryResourceOperationAsTheServerSawItAndAsTheCallerGetsIt) {
  const std::string token = signInDemo();
  ASSERT_FALSE(token.empty());
  const std::string room = standinSettings().roomId.toStdString();

  const std::vector<OperationCase> cases = {
      {"membership",
       [](ApiService& s) { return s.getMembershipInfo(); },
       {{"GET", "/v1/member", std::nullopt}},
       true,
       0,
       "Membership info retrieved",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["status"], "active");
         EXPECT_EQ(r["data"]["usage"]["cap_bytes"], 200 * GiB);
         // The JSON type keeps its fields in the order they were added, so the first key shows
         // which form the data was built from.
         EXPECT_EQ(r["data"].begin().key(), "id") << "the membership's own JSON form";
       }},
      {"bonuses",
       [](ApiService& s) { return s.getBonuses(); },
       {{"GET", "/v1/bonus", std::nullopt}},
       true,
       0,
       "Bonuses retrieved successfully",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["status"], "success");
         ASSERT_EQ(r["data"].size(), 3u);
         EXPECT_EQ(r["data"][1]["name"], "refer_bonus");
         // The text 7.0 shows that the days are held as a floating-point number; an integer would
         // print as 7.
         EXPECT_EQ(r["data"][1]["days"].dump(), "7.0");
       }},
      {"claim bonus",
       [](ApiService& s) { return s.claimBonus("refer_bonus"); },
       {{"POST", "/v1/bonus", R"({"name":"refer_bonus"})"}},
       true,
       0,
       "Bonus claimed successfully",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["status"], "success");
         // Claiming flips both flags on the server, so the answer is the state after the claim.
         EXPECT_EQ(r["data"]["claimed"], true);
         EXPECT_EQ(r["data"]["available"], false);
       }},
      {"rule",
       [](ApiService& s) { return s.getRule(); },
       {{"GET", "/v1/public/rule", std::nullopt}},
       false,
       0,
       "Rule retrieved",
       [](Json r, ApiService& s) {
         EXPECT_EQ(r["data"]["min_withdrawal"], si::kMinimumWithdrawal);
         // Fetching the rule has side effects beyond its answer: it fills the display prices that
         // ProductHelper hands out, and the service keeps the result.
         EXPECT_EQ(ProductHelper::displayPrices()["102"]["USD"], "$9.99");
         EXPECT_TRUE(s.ruleResult().has_value());
       }},
      {"legal documents",
       [](ApiService& s) { return s.getLegalDocuments(); },
       {{"GET", "/v1/public/legal", std::nullopt}},
       false,
       0,
       "Legal documents retrieved",
       [](Json r, ApiService&) {
         ASSERT_EQ(r["data"]["legals"].size(), 1u);
         EXPECT_EQ(r["data"]["legals"][0]["id"], 3);
         EXPECT_FALSE(r["data"]["legals"][0]["privacy_policy"].get<std::string>().empty());
       }},
      {"shop products",
       [](ApiService& s) { return s.getShopProducts(); },
       {{"POST", "/v1/public/product", "{}"}},
       false,
       0,
       "Shop products retrieved",
       [](Json r, ApiService&) {
         ASSERT_EQ(r["data"].size(), 4u);
         EXPECT_EQ(r["data"][3]["name"], "Yearly");
         EXPECT_EQ(r["data"][3]["original_price"], 11988);
         // A product without a former price has null there and not 0, so a display can tell no
         // discount from a price of nothing.
         EXPECT_TRUE(r["data"][0]["original_price"].is_null());
       }},
      {"servers",
       [](ApiService& s) { return s.getServers(); },
       {{"GET", "/v1/public/server", std::nullopt}},
       false,
       0,
       "Servers retrieved successfully",
       [](Json r, ApiService&) {
         EXPECT_FALSE(r.contains("data")) << "the servers travel under \"servers\"";
         ASSERT_EQ(r["servers"].size(), 11u);
         EXPECT_EQ(r["servers"][0]["zone"], "Japan_Auto");
       }},
      {"rating",
       [](ApiService& s) { return s.getRating(); },
       {{"GET", "/v1/review", std::nullopt}},
       true,
       0,
       "Rating retrieved successfully",
       [](Json r, ApiService&) { EXPECT_EQ(r["data"], Json::object()); }},
      {"submit rating",
       [](ApiService& s) { return s.submitRating(4); },
       {{"POST", "/v1/review", R"({"stars":4})"}},
       true,
       0,
       "Rating submitted successfully",
       [](Json r, ApiService&) { EXPECT_EQ(r["data"]["stars"], 4); }},
      {"tickets",
       [](ApiService& s) { return s.getSupportTickets(); },
       {{"GET", "/v1/ticket", std::nullopt}},
       true,
       0,
       "Support tickets retrieved",
       [](Json r, ApiService&) {
         ASSERT_EQ(r["data"].size(), 2u);
         EXPECT_EQ(r["data"][1]["id"], 7001);
         // The conversation arrives as text and is split into single responses by the client, so a
         // count of 2 shows that it was parsed.
         EXPECT_EQ(r["data"][1]["responses"].size(), 2u) << "read from the conversation's text";
         EXPECT_EQ(r["data"][1]["responses"][1]["from"], "support");
       }},
      {"new ticket",
       [](ApiService& s) {
         return s.submitSupportTicket("Cannot connect from the hotel Wi-Fi",
                                      "The app stays on connecting since this morning.");
       },
       {{"POST", "/v1/ticket",
         R"({"subject":"Cannot connect from the hotel Wi-Fi","content":"The app stays on connecting since this morning."})"}},
       true,
       0,
       "Support ticket submitted successfully",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["status"], "open");
         EXPECT_EQ(r["data"]["subject"], "Cannot connect from the hotel Wi-Fi");
       }},
      {"ticket reply",
       [](ApiService& s) { return s.replyToTicket(7001, "Yes, Tokyo is fast again."); },
       {{"PUT", "/v1/ticket/7001", R"({"response":"Yes, Tokyo is fast again."})"}},
       true,
       0,
       "Reply sent successfully",
       [](Json r, ApiService&) {
         // The ticket had two responses in the tickets row; the reply is the third and comes last.
         ASSERT_EQ(r["data"]["responses"].size(), 3u);
         EXPECT_EQ(r["data"]["responses"][2]["txt"], "Yes, Tokyo is fast again.");
       }},
      {"wallet",
       [](ApiService& s) { return s.getWalletInfo(); },
       {{"GET", "/v1/wallet", std::nullopt}},
       true,
       0,
       "Wallet info retrieved",
       [](Json r, ApiService&) {
         const Json& w = r["data"];
         std::vector<std::string> keys;
         for (auto it = w.begin(); it != w.end(); ++it) keys.push_back(it.key());
         // Compares the names in their order, so a field that is added, lost or moved fails here
         // even if the amounts below are right.
         EXPECT_EQ(keys, (std::vector<std::string>{"id", "balance", "held_balance",
                                                   "clearing_balance", "available_balance",
                                                   "next_available_at", "currency", "status"}));
         EXPECT_EQ(w["balance"], 1250);
         EXPECT_EQ(w["held_balance"], 200);
         EXPECT_EQ(w["clearing_balance"], 200);
         // 1250 less 200 is 1050. The held and the clearing amount are both 200 but only one of
         // them is taken off; taking off both would give 850.
         EXPECT_EQ(w["available_balance"], 1050);
         // The trailing Z marks the time as UTC, so a caller can convert it without guessing the
         // zone.
         EXPECT_TRUE(w["next_available_at"].get<std::string>().ends_with("Z"));
       }},
      {"wallet transactions",
       [](ApiService& s) { return s.getWalletTransactions(); },
       {{"POST", "/v1/wallet", std::nullopt}},
       true,
       0,
       "Transactions retrieved",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["wallet_id"], "wlt_10001");
         EXPECT_EQ(r["data"]["transactions"].size(), 5u);
       }},
      {"notices",
       [](ApiService& s) { return s.getNotices(); },
       {{"GET", "/v1/notices", std::nullopt}},
       true,
       0,
       "ok",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["notices"].size(), 4u);
         // Three of the four notices are unread. Reading one in a later row leaves 2, and marking
         // all as read then reports 2 updated.
         EXPECT_EQ(r["data"]["unread_count"], 3);
       }},
      {"unread count",
       [](ApiService& s) { return s.getUnreadNoticeCount(); },
       {{"GET", "/v1/notices/unread-count", std::nullopt}},
       true,
       0,
       "ok",
       [](Json r, ApiService&) { EXPECT_EQ(r["data"]["unread_count"], 3); }},
      {"mark read",
       [](ApiService& s) { return s.markNoticeRead("40004"); },
       {{"POST", "/v1/notices/40004/read", "{}"}},
       true,
       0,
       "ok",
       [](Json r, ApiService&) { EXPECT_EQ(r["data"]["unread_count"], 2); }},
      {"mark all read",
       [](ApiService& s) { return s.markAllNoticesRead(); },
       {{"POST", "/v1/notices/read-all", "{}"}},
       true,
       0,
       "ok",
       [](Json r, ApiService&) { EXPECT_EQ(r["data"]["updated"], 2); }},
      {"publish notice (not an administrator)",
       [](ApiService& s) { return s.publishNotice("Hello", "World"); },
       {{"POST", "/v1/admin/notices", R"({"title":"Hello","content":"World"})"}},
       true,
       403,
       "Forbidden",
       [](Json r, ApiService&) { EXPECT_TRUE(r["data"].is_null()); }},
      {"orders",
       [](ApiService& s) { return s.getOrders(); },
       {{"GET", "/v1/order", std::nullopt}},
       true,
       0,
       "Orders retrieved successfully",
       [](Json r, ApiService& s) {
         EXPECT_EQ(r["data"]["total"], 4);
         EXPECT_EQ(r["data"]["offset"], 0);
         EXPECT_EQ(r["data"]["limit"], 50);
         // The fromCache mark belongs to answers served from the held list after a failure, so a
         // live answer must not carry it.
         EXPECT_FALSE(r["data"].contains("fromCache"));
         EXPECT_EQ(r["data"]["orders"][0]["id"], "60003");
         // The service keeps the list it fetched, and the next row cancels the first order in it
         // and looks for the change there.
         EXPECT_EQ(s.orders().size(), 4u);
       }},
      {"cancel order",
       [](ApiService& s) { return s.cancelOrder("60003"); },
       {{"DELETE", "/v1/order/60003", std::nullopt}},
       true,
       0,
       "Order cancelled successfully",
       [](Json, ApiService& s) { EXPECT_EQ(s.orders()[0]["status"], "cancelled"); }},
      {"devices",
       [](ApiService& s) { return s.getDevices(); },
       {{"POST", "/v1/device", std::nullopt}},
       true,
       0,
       "Devices retrieved successfully",
       [](Json r, ApiService& s) {
         const Json& e = r["data"];
         EXPECT_EQ(e["total"], 3);
         // The limit is that of the returned list and equals its 3 entries, while device_limit is
         // how many devices the account may have.
         EXPECT_EQ(e["limit"], 3);
         EXPECT_EQ(e["device_limit"], 5);
         int current = 0;
         // Exactly one device may be marked as current, and it has to match both the serial of
         // this installation and the device id of the session.
         for (const Json& d : e["devices"])
           if (d["is_current"] == true) {
             ++current;
             EXPECT_EQ(d["serial"], kSerial);
             EXPECT_EQ(d["id"], s.currentDeviceId()->toStdString());
           }
         EXPECT_EQ(current, 1);
       }},
      {"current device",
       [](ApiService& s) { return s.getCurrentDevice(); },
       {},
       true,
       0,
       "Current device retrieved",
       [](Json r, ApiService&) { EXPECT_EQ(r["data"]["serial"], kSerial); }},
      {"remove device",
       [](ApiService& s) { return s.removeDevice("5c1e0b9d77a2f4e3"); },
       {{"DELETE", "/v1/device/5c1e0b9d77a2f4e3", std::nullopt}},
       true,
       0,
       "Device removed successfully",
       [](Json, ApiService& s) { EXPECT_EQ(s.devices().size(), 2u); }},
      {"referral code",
       [](ApiService& s) { return s.getReferralCode(); },
       {{"GET", "/v1/affiliate", std::nullopt}},
       true,
       0,
       "Referral code retrieved",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["code"], "VLM7K2");
         EXPECT_EQ(r["data"]["total_count"], 6);
         EXPECT_EQ(r["data"]["tier"], 2);
       }},
      {"referral stats",
       [](ApiService& s) { return s.getReferralStats(); },
       {{"POST", "/v1/affiliate", "{}"}},
       true,
       0,
       "Referral stats retrieved",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["levels"], 3);
         // The downline is a list of levels, and the first level holds three members.
         EXPECT_EQ(r["data"]["downline"][0].size(), 3u);
       }},
      {"downline",
       [](ApiService& s) { return s.getDownline(2); },
       {{"POST", "/v1/affiliate", R"({"depth":2})"}},
       true,
       0,
       "Downline data retrieved",
       [](Json r, ApiService&) { EXPECT_EQ(r["data"]["levels"], 2); }},
      {"commission stats",
       [](ApiService& s) { return s.getCommissionStats(true); },
       {{"GET", "/v1/commission", std::nullopt}},
       true,
       0,
       "Commission stats retrieved",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["total_earned"], 849);
         // The shares by distance add up to the total: 399 and 450 make 849. The distances are
         // keys and therefore strings.
         EXPECT_EQ(r["data"]["by_distance"].dump(), R"({"1":399,"2":450})");
       }},
      {"commission history",
       [](ApiService& s) { return s.getCommissionHistory(true); },
       {{"POST", "/v1/commission", std::nullopt}},
       true,
       0,
       "Commission history retrieved",
       [](Json r, ApiService&) {
         EXPECT_EQ(r["data"]["total"], 3);
         EXPECT_EQ(r["data"]["commissions"][0]["amount"], 200);
       }},
      {"authenticated data",
       [](ApiService& s) { return s.loadAuthenticatedData(false); },
       {{"GET", "/v1/member", std::nullopt}, {"GET", "/v1/bonus", std::nullopt}},
       true,
       0,
       "Authenticated data loaded",
       [this](Json, ApiService& s) {
         // This case captures the test fixture because it also looks into the store: the bonus
         // status is kept in memory and written to the preferences.
         ASSERT_TRUE(s.bonusStatus().has_value());
         // The stored status holds the list under data.bonuses, whereas the answer of getBonuses
         // has it directly under data.
         EXPECT_EQ((*s.bonusStatus())["data"]["bonuses"].size(), 3u);
         EXPECT_TRUE(s.authDataLoaded());
         EXPECT_TRUE(store->getString(sessionKeys::kUserBonusStatus).has_value());
       }},
  };

  for (const OperationCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared for each row, so that the number of requests compared below belongs to this
    // operation alone.
    standin().requests().clear();
    Json r = run(c.call(*service));
    EXPECT_EQ(r["code"], c.code) << r.dump();
    EXPECT_EQ(r["message"], c.message);
    if (c.check) c.check(r, *service);

    // Requests an operation sends side by side reach the stand-in in either order.
    auto got = sent();
    std::vector<Sent> wanted = c.requests;
    // Both lists are sorted by path, the same way, so that entry i of one can be compared with
    // entry i of the other whichever request arrived first.
    std::stable_sort(got.begin(), got.end(),
                     [](const auto& a, const auto& b) { return a.path < b.path; });
    std::stable_sort(wanted.begin(), wanted.end(),
                     [](const Sent& a, const Sent& b) { return a.path < b.path; });
    // Has to stop the test on a mismatch, because the loop below uses one index for both lists.
    ASSERT_EQ(got.size(), wanted.size());
    for (size_t i = 0; i < got.size(); ++i) {
      const si::LoggedRequest& q = got[i];
      const Sent& want = wanted[i];
      EXPECT_EQ(q.method, want.method);
      EXPECT_EQ(q.path, want.path);
      // An expected body of {} and no body are different things: some POST operations send an
      // empty object and others send nothing, and the table tells them apart.
      if (want.body)
        EXPECT_EQ(q.body, *want.body);
      else
        EXPECT_EQ(q.body, "");
      // For a public operation the header must be empty although a token is held, so the token
      // does not travel where it is not needed.
      EXPECT_EQ(header(q, "Authorization"), c.auth ? "Bearer " + token : "");
      // These headers are the same for each request, including a GET without a body, which still
      // names its content type.
      EXPECT_EQ(header(q, "X-Room-Id"), room);
      EXPECT_EQ(header(q, "X-Platform"), "windows");
      EXPECT_EQ(header(q, "X-Route-Mode"), "smart");
      EXPECT_EQ(header(q, "Content-Type"), "application/json");
      EXPECT_EQ(header(q, "Accept"), "application/json");
    }
  }
}

TEST_F(OperationsTest, TheConfigurationAndAnAdministratorsNoticeComeFromTheirRequestClasses) {
  restore();
  // An administrator signs in this time; the same publish call was answered with 403 for the demo
  // user in the table.
  Json r = run(service->login("operator", si::kAdminUserPassword));
  ASSERT_EQ(r["code"], 0) << r.dump();

  standin().requests().clear();
  // Goes through the request class directly, so the answer is a typed response and not the result
  // map of the service.
  ApiResponse<QString> config = run(MemberApi(*client).fetchConfig());
  ASSERT_EQ(config.code, 0);
  ASSERT_TRUE(config.data);
  // Strict decoding: by default Qt skips characters outside the alphabet, and a damaged
  // configuration could then pass as readable.
  const auto decoded = QByteArray::fromBase64Encoding(config.data->toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
  ASSERT_TRUE(decoded);
  Json tunnel = Json::parse(decoded.decoded.toStdString());
  EXPECT_TRUE(tunnel["outbounds"].is_array());
  ASSERT_EQ(sent().size(), 1u);
  // The path is shared with the membership: GET returns the membership and POST the configuration,
  // so the method is part of what is tested.
  EXPECT_EQ(sent()[0].method, "POST");
  EXPECT_EQ(sent()[0].path, "/v1/member");

  Json published =
      run(service->publishNotice("Maintenance tonight", "Frankfurt restarts at 02:00 UTC."));
  EXPECT_EQ(published["code"], 0);
  EXPECT_EQ(published["data"]["title"], "Maintenance tonight");
}

TEST_F(OperationsTest, WithoutATokenThePublicBonusesAndTheLocalAnswers) {
  restore();
  // Counts how often the shell is asked to show the sign-in prompt, which separates the two kinds
  // of 401 in this test.
  int prompts = 0;
  setSessionPromptHook([&] { ++prompts; });
  standin().requests().clear();

  // Without a token the bonuses come from the public path, so the call succeeds where the other
  // account operations are refused.
  Json bonuses = run(service->getBonuses());
  EXPECT_EQ(bonuses["code"], 0);
  EXPECT_EQ(bonuses["data"].size(), 3u);
  Json orders = run(service->getOrders());
  EXPECT_EQ(orders["code"], 401);
  // The refusal still carries an empty list, so a caller can read the orders without testing for
  // null first.
  EXPECT_EQ(orders["data"]["orders"], Json::array());
  Json devices = run(service->getDevices());
  // Unlike the orders, a missing session is not an error here: the answer is code 0 with nothing
  // in the list.
  EXPECT_EQ(devices["code"], 0);
  EXPECT_EQ(devices["message"], "No devices found");
  EXPECT_EQ(devices["data"]["limit"], 50);
  Json wallet = run(service->getWalletInfo());
  EXPECT_EQ(wallet["code"], 401);
  EXPECT_EQ(wallet["message"], "Authentication required");
  Json rating = run(service->getRating());
  EXPECT_EQ(rating.dump(),
            R"({"code":401,"status":"error","message":"Not authenticated","data":null})");
  Json referral = run(service->getReferralCode());
  EXPECT_EQ(referral["code"], 401);
  EXPECT_EQ(prompts, 0) << "operations with their own token test do not ask for a sign-in";

  // This operation has no token test of its own, so the refusal comes from the client underneath.
  // No request leaves in this case either, as the count below shows.
  Json membership = run(service->getMembershipInfo());
  EXPECT_EQ(membership["code"], 401);
  EXPECT_EQ(membership["message"], "Authentication required");
  EXPECT_EQ(prompts, 1) << "the client's own 401 asks the shell for the session prompt";

  auto got = sent();
  ASSERT_EQ(got.size(), 1u) << "only the public bonuses went out";
  EXPECT_EQ(got[0].method, "POST");
  // The log holds a single request for the seven calls: those that answered 401 and the device
  // list were settled locally.
  EXPECT_EQ(got[0].path, "/v1/public/bonus");
  EXPECT_EQ(header(got[0], "Authorization"), "");
}

// An identifier is data and must not change the shape of the path. A slash, question mark or hash
// inside it is encoded, so lab/pc 7 travels as lab%2Fpc%207 and remains one segment.
TEST_F(OperationsTest, IdentifiersInPathsTravelAsOneEncodedSegment) {
  signInDemo();
  struct Case {
    const char* name;
    std::function<QCoro::Task<Json>(ApiService&)> call;
    const char* path;
  };
  // Identifiers made up of dots alone need their own rule, because a dot is normally left as it
  // is: two dots become %2E%2E, while a..b stays unchanged.
  const Case cases[] = {
      {"device serial", [](ApiService& s) { return s.removeDevice("lab/pc 7"); },
       "/v1/device/lab%2Fpc%207"},
      {"order id", [](ApiService& s) { return s.cancelOrder("60003?x=1"); },
       "/v1/order/60003%3Fx%3D1"},
      {"notice id", [](ApiService& s) { return s.markNoticeRead("a/b#c"); },
       "/v1/notices/a%2Fb%23c/read"},
      {"unreserved characters stay", [](ApiService& s) { return s.cancelOrder("A-z_0.9!~*'()"); },
       "/v1/order/A-z_0.9!~*'()"},
      // Dot segments would be taken out of the path, with the segment before them.
      {"order id of two dots", [](ApiService& s) { return s.cancelOrder(".."); },
       "/v1/order/%2E%2E"},
      {"notice id of one dot", [](ApiService& s) { return s.markNoticeRead("."); },
       "/v1/notices/%2E/read"},
      {"serial of three dots", [](ApiService& s) { return s.removeDevice("..."); },
       "/v1/device/%2E%2E%2E"},
      {"dots among other characters stay", [](ApiService& s) { return s.cancelOrder("a..b"); },
       "/v1/order/a..b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    standin().requests().clear();
    Json r = run(c.call(*service));
    EXPECT_EQ(r["code"], 404) << "the stand-in decodes the one segment and finds nothing";
    ASSERT_EQ(sent().size(), 1u);
    // The logged path is still encoded, so this shows what went over the wire; the 404 above shows
    // how the server understood it.
    EXPECT_EQ(sent()[0].path, c.path);
  }
  standin().requests().clear();
  // The confirmation has its own path and goes through a request class, so its encoding is checked
  // separately from the service's operations.
  ApiResponse<Order> confirm = run(PaymentApi(*client).confirmOrder("60002/60001"));
  EXPECT_EQ(confirm.code, 404) << confirm.message.toStdString();
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].path, "/v1/confirm/order/60002%2F60001");
  standin().requests().clear();
  confirm = run(PaymentApi(*client).confirmOrder(".."));
  ASSERT_EQ(sent().size(), 1u);
  EXPECT_EQ(sent()[0].path, "/v1/confirm/order/%2E%2E");

  // An empty identifier names nothing: refused before anything is sent.
  standin().requests().clear();
  EXPECT_THROW(pathSegment(QString()), PlainException);
  // Started without run(), since the call may end in an exception. Either outcome is accepted
  // below, an error or a code other than 0, as long as nothing was sent.
  auto& empty = start(service->cancelOrder(QString()));
  ASSERT_TRUE(processEventsUntil([&] { return empty.done(); }));
  EXPECT_TRUE(empty.error || (*empty.value)["code"] != 0);
  EXPECT_TRUE(sent().empty());
}

TEST_F(OperationsTest, CachedFetchesShareOneFreshnessStamp) {
  // Freshness is measured on the clock, so time is replaced before the first fetch; otherwise the
  // stamp would be taken from real time.
  useVirtualTime();
  signInDemo();
  Json first = run(service->getReferralCode());
  ASSERT_EQ(first["code"], 0);
  // 20 minutes are 1200 s, four times the 300 s for which a result counts as fresh, so on its own
  // the referral code would have to be fetched again.
  time->advanceMillis(20 * 60 * 1000);  // the referral code is 20 minutes old now

  standin().requests().clear();
  ASSERT_EQ(run(service->getCommissionStats(false))["code"], 0);
  Json again = run(service->getReferralCode());
  // The code is returned from memory although it is 20 minutes old, because the stamp is shared
  // and the commission fetch has just renewed it. Keep this in mind when adding another cached
  // fetch: it extends the life of the older results as well.
  EXPECT_EQ(again, first);
  EXPECT_EQ(sent().size(), 1u) << "the commission fetch made every cached result fresh";

  time->advanceMillis(299'000);
  EXPECT_EQ(run(service->getReferralCode()), first) << "a held result is handed out again";
  EXPECT_EQ(sent().size(), 1u) << "fresh for 299 s";
  // Brings the age to 299,000 + 1,000 ms, exactly 300 s. The limit itself counts as stale, so the
  // comparison has to be strictly less than.
  time->advanceMillis(1'000);
  run(service->getReferralCode());
  EXPECT_EQ(sent().size(), 2u) << "stale at exactly 300 s";

  // A rate-limited answer serves the held copy's data.
  time->advanceMillis(301'000);
  fault(std::string(kApiHost), "GET", "/v1/affiliate",
        si::limited(si::textFault(429, R"({"code":429,"message":"Rate limit exceeded"})",
                                  "application/json"),
                    1));
  Json limited = run(service->fetchReferralCode());
  // The code stays 429 although data is present, so a caller can still tell held data from a new
  // answer.
  EXPECT_EQ(limited["code"], 429);
  EXPECT_EQ(limited["message"], "Rate limit exceeded. Using cached data.");
  EXPECT_EQ(limited["data"]["code"], "VLM7K2");
  // The fault was limited to one request, and the refused fetch did not prevent this one from
  // succeeding.
  Json wrapped = run(service->getReferralCode());
  EXPECT_EQ(wrapped["code"], 0) << "the next fetch is fresh again";
}

TEST_F(OperationsTest, FailedAnswersKeepTheHeldLists) {
  signInDemo();
  // Both lists are loaded first, because the failures below can fall back only on something that
  // is held.
  ASSERT_EQ(run(service->getOrders())["code"], 0);
  ASSERT_EQ(run(service->getDevices())["code"], 0);
  // The empty method and the wildcard make the fault cover the GET of the orders as well as the
  // POST of the devices.
  fault(std::string(kApiHost), "", "/v1/*",
        si::textFault(503, R"({"code":503,"message":"Service temporarily unavailable"})",
                      "application/json"));
  Json orders = run(service->getOrders());
  EXPECT_EQ(orders["code"], 503);
  // The failure code is kept and the old list comes with it, marked as cached. A caller that looks
  // only at the data would not notice the failure.
  EXPECT_EQ(orders["data"]["fromCache"], true);
  EXPECT_EQ(orders["data"]["total"], 4);
  Json devices = run(service->getDevices());
  EXPECT_EQ(devices["code"], 503);
  EXPECT_EQ(devices["data"]["fromCache"], true);
  EXPECT_EQ(devices["data"]["devices"].size(), 3u);
  Json products = run(service->getShopProducts());
  EXPECT_EQ(products["status"], "error");
  // Products were not loaded before, so there is nothing to fall back on and the list is empty.
  EXPECT_EQ(products["data"], Json::array());

  // An unreadable answer is the client's own format failure.
  fault(std::string(kApiHost), "", "/v1/*", si::bodyFault(si::Fault::Body::NonJson, 502));
  Json servers = run(service->getServers());
  // The HTTP status was 502, but a body that cannot be read is reported as 500 with the client's
  // own message.
  EXPECT_EQ(servers["code"], 500);
  EXPECT_EQ(servers["message"], "Invalid response format from server");
  EXPECT_TRUE(servers["servers"].is_null());
}

TEST_F(OperationsTest, ACheckoutAndAWithdrawalRunEndToEnd) {
  const std::string token = signInDemo();
  CommerceRequests shop(*client);
  const std::optional<QString> signedIn = QString::fromStdString(token);
  // With the token removed from the client, the Authorization header checked below can come only
  // from the argument passed to the call.
  client->setToken(std::nullopt);  // the sheets bring the token themselves
  standin().requests().clear();

  ApiResponse<Order> order = run(shop.createOrder(signedIn, Json{{"id", "103"}}, 1));
  ASSERT_EQ(order.code, 0) << order.message.toStdString();
  // The order is used in all the steps that follow, so the test stops here if there is none.
  ASSERT_TRUE(order.data);
  EXPECT_EQ(sent().back().body, R"({"product_id":"103","amount":1})");
  EXPECT_EQ(header(sent().back(), "Authorization"), "Bearer " + token);
  EXPECT_TRUE(order.data->paymentMethods.contains("card"));
  // The order brings the key for the card processor in a wrapped form, and the unwrapped one must
  // be the key that the processor accepts in the token call below.
  EXPECT_EQ(publishableKeyFromPk(order.data->pk), QString::fromUtf8(si::kPublishableKey));

  ApiResponse<Json> promo = run(shop.applyPromo("SPRING20"));
  ASSERT_EQ(promo.code, 0);
  // The discount is only looked up here; it takes effect when the code is sent again with the
  // payment.
  EXPECT_EQ(promoDiscount(*promo.data), 20);
  EXPECT_EQ(sent().back().body, R"({"code":"SPRING20"})");

  // The card processor's token call, as the card entry makes it.
  HttpClient http;
  HttpRequest tokenRequest;
  tokenRequest.method = "POST";
  tokenRequest.url = QStringLiteral("https://") + qs(si::kCardProcessorHost) + "/v1/tokens";
  tokenRequest.headers = {{"Authorization", QByteArray("Bearer ") + si::kPublishableKey},
                          {"Content-Type", "application/x-www-form-urlencoded"}};
  // The card goes to the processor as a form with bracketed field names, and the shop sees nothing
  // but the resulting token.
  tokenRequest.body = QByteArray("card[number]=") + si::kTestCardVisa +
                      "&card[exp_month]=12&card[exp_year]=2035&card[cvc]=123";
  HttpResult tokenAnswer = run(http.send(tokenRequest));
  ASSERT_TRUE(std::holds_alternative<HttpResponse>(tokenAnswer));
  const Json cardToken = Json::parse(std::get<HttpResponse>(tokenAnswer).body.toStdString());
  ASSERT_TRUE(cardToken["id"].get<std::string>().starts_with("tok_")) << cardToken.dump();
  EXPECT_EQ(cardToken["card"]["last4"], "4242");

  // Ties the earlier answers together: the order id, the promo code and the card token all travel
  // in this one request.
  ApiResponse<Json> payment =
      run(shop.createPayment(signedIn, "card", order.data->id, QStringLiteral("SPRING20"),
                             QString::fromStdString(cardToken["id"].get<std::string>())));
  ASSERT_EQ(payment.code, 0) << payment.message.toStdString();
  EXPECT_EQ(sent().back().body,
            R"({"id":")" + order.data->id.toStdString() + R"(","method":"card","token":")" +
                cardToken["id"].get<std::string>() + R"(","promo_code":"SPRING20"})");
  PaymentAnswer paid = PaymentAnswer::fromJson(*payment.data);
  // The id is optional in the parsed answer and is dereferenced for the status request, hence the
  // hard stop.
  ASSERT_TRUE(paid.id);
  EXPECT_EQ(paid.promoDiscount, 20);
  // A created payment is not yet a paid one; whether it went through is learned from the status
  // request that follows.
  EXPECT_FALSE(paid.isPaid());

  ApiResponse<Json> status = run(shop.checkPaymentStatus(signedIn, *paid.id));
  ASSERT_EQ(status.code, 0);
  // The status check is a PUT without a body, and the payment is named by the path alone.
  EXPECT_EQ(sent().back().method, "PUT");
  EXPECT_EQ(sent().back().path, "/v1/confirm/payment/" + std::to_string(*paid.id));
  EXPECT_EQ(sent().back().body, "");
  EXPECT_EQ(paymentProgress(QString::fromStdString((*status.data)["status"].get<std::string>())),
            PaymentProgress::succeeded);

  // Comes after the payment has succeeded, and only this step makes the order completed.
  ApiResponse<Order> confirmed = run(shop.confirmOrder(order.data->id));
  EXPECT_EQ(confirmed.code, 0);
  EXPECT_EQ(confirmed.data->status, "completed");
  EXPECT_EQ(sent().back().path, "/v1/confirm/order/" + order.data->id.toStdString());

  // Paying from the wallet with too little in it.
  ApiResponse<Order> second = run(shop.createOrder(signedIn, Json{{"id", "104"}}, 1));
  // The promo code is passed as an empty string and the token as absent; both are left out of the
  // body, so the server does not try to look up an empty code.
  ApiResponse<Json> refused =
      run(shop.createPayment(signedIn, "balance", second.data->id, QString(), std::nullopt));
  EXPECT_EQ(refused.code, 402);
  EXPECT_EQ(refused.message, "insufficient balance");
  EXPECT_EQ(sent().back().body,
            R"({"id":")" + second.data->id.toStdString() + R"(","method":"balance"})")
      << "no token and no empty promo code";

  // The first withdrawal takes the whole available balance, since the request names no amount.
  // That is why the identical request below is refused.
  Json withdrawal =
      run(shop.withdraw(signedIn, WithdrawalRequest{"Aurora Lind", "DE89370400440532013000",
                                                    "Hauptstrasse 5", "Berlin", "10115", "EUR"}));
  EXPECT_EQ(withdrawal.dump(), R"({"code":0,"message":"ok"})");
  EXPECT_EQ(sent().back().method, "PUT");
  EXPECT_EQ(sent().back().path, "/v1/wallet");
  // The field names sent differ from those of a plain address: the postal code travels as post and
  // the currency as target_currency.
  EXPECT_EQ(
      sent().back().body,
      R"({"name":"Aurora Lind","account":"DE89370400440532013000","address":"Hauptstrasse 5","city":"Berlin","post":"10115","target_currency":"EUR"})");
  Json again =
      run(shop.withdraw(signedIn, WithdrawalRequest{"Aurora Lind", "DE89370400440532013000",
                                                    "Hauptstrasse 5", "Berlin", "10115", "EUR"}));
  EXPECT_EQ(again["code"], 400) << "the available balance is gone";
}

}  // namespace
}  // namespace velmora::api::testing

namespace velmora::api::testing {
namespace {

// Collects rules that show only in the state left behind: which device may be removed, when a list
// is published and how long the rule is kept.
TEST_F(OperationsTest, SmallRulesOfTheResourceOperations) {
  signInDemo();
  // Loads the device list, without which the count after the removal below would say nothing about
  // the filter.
  run(service->getDevices());

  // The current device is never removed, by id or by serial; another one only by its serial
  // leaves the list.
  for (const QString& which : {*service->currentDeviceId(), QString::fromUtf8(kSerial)}) {
    standin().requests().clear();
    Json r = run(service->removeDevice(which));
    // The refusal is decided locally and worded the same whether the device is named by id or by
    // serial; the empty log confirms that the server was not asked.
    EXPECT_EQ(r.dump(),
              R"({"code":400,"message":"The current device cannot be removed","data":null})");
    EXPECT_TRUE(sent().empty());
  }
  // 20002 is the id of a device. The server accepts it and answers code 0, but no held serial
  // equals it, so the list keeps its 3 entries until the next fetch.
  Json byId = run(service->removeDevice("20002"));
  EXPECT_EQ(byId["code"], 0);
  EXPECT_EQ(service->devices().size(), 3u) << "the list is filtered by serial only";

  // Cancelling an order that is not held still succeeds and publishes nothing.
  orderLists.clear();
  // This test has not fetched any orders, so there is no entry to change and no reason to publish
  // a new list.
  EXPECT_EQ(run(service->cancelOrder("60003"))["message"], "Order cancelled successfully");
  EXPECT_TRUE(orderLists.empty());

  // The rule is fetched once for the life of the process, logout or not.
  ASSERT_EQ(run(service->getRule())["code"], 0);
  // Logging out clears the session but not the rule, which is public and does not depend on the
  // user.
  run(service->logout());
  standin().requests().clear();
  EXPECT_EQ(run(service->getRule())["message"], "Rule retrieved");
  EXPECT_EQ(run(service->getRule())["message"], "Rule retrieved");
  EXPECT_TRUE(sent().empty());
}

// The operation returns a usable list in either case: the server's documents if they are complete,
// the given fallback if not. The callbacks tell the caller which of the two happened.
TEST_F(OperationsTest, LegalDocumentsFallBackWhenIncomplete) {
  restore();
  const Json fallback = Json::array(
      {Json{{"id", "built-in"}, {"user_agreement", "Terms"}, {"privacy_policy", "Privacy"}}});
  std::vector<QString> errors;
  int successes = 0;
  // The error arrives as an exception pointer, so it has to be thrown again to reach its text.
  auto onError = [&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& x) {
      errors.push_back(QString::fromUtf8(x.what()));
    }
  };
  auto onSuccess = [&](Json) -> QCoro::Task<> {
    ++successes;
    co_return;
  };
  // The fetch function captures a plain pointer, which is enough because the fixture owns the
  // service for longer than the calls run.
  ApiService* s = service.get();
  Json good = run(service->fetchLegalDocuments(
      fallback, [s] { return s->getLegalDocuments(); }, onError, onSuccess));
  ASSERT_EQ(good.size(), 1u);
  // The result is the bare list of documents, without the code and message that getLegalDocuments
  // puts around it.
  EXPECT_EQ(good[0]["id"], 3);
  EXPECT_EQ(successes, 1);

  // The answer is well formed and has code 0, but its privacy policy is empty. That alone must
  // count as incomplete, or the user would be shown a blank text.
  fault(
      std::string(kApiHost), "GET", "/v1/public/legal",
      si::textFault(
          200,
          R"({"code":0,"message":"ok","data":{"legal":{"id":4,"user_agreement":"T","privacy_policy":""}}})",
          "application/json"));
  Json fell = run(service->fetchLegalDocuments(
      fallback, [s] { return s->getLegalDocuments(); }, onError, onSuccess));
  EXPECT_EQ(fell, fallback);
  ASSERT_EQ(errors.size(), 1u);
  // The failure is reported as a format error and not a server error, since the server did answer
  // with success.
  EXPECT_TRUE(errors[0].startsWith("FormatException: ")) << errors[0].toStdString();
  // Still 1 from the first call: the success callback must not run when the fallback is returned.
  EXPECT_EQ(successes, 1);
}

}  // namespace
}  // namespace velmora::api::testing
