// The session of the API service: restore from storage, the session check with its answers, the
// start-up sequence, the authenticated-data load and every way of logging out.
#include "app/api/service/request_classes.h"
#include "tests/app/api/service/service_fixture.h"

namespace velmora::api::testing {
namespace {

class SessionTest : public ServiceTest {
 public:
  // Signs the demo member in with one service, then starts a fresh one on the same stores.
  std::string savedSessionThenRestart() {
    const std::string token = signInDemo();
    // Devices and authenticated data are fetched before the restart so that the stores hold a
    // device list and a bonus status for the second service to find.
    run(service->getDevices());
    run(service->loadAuthenticatedData(false));
    makeService();
    // Cleared before restore(), so a request sent by the restore itself would show up in sent().
    standin().requests().clear();
    restore();
    return token;
  }
  // The future is kept in a local so that it outlives the wait that run() drives to its end.
  Json check(bool fast = false) {
    common::SharedFuture<Json> future = service->refreshSessionOnce(fast);
    return run(future.wait());
  }
  // Plants the two halves of a session where the service looks for them: the token among the
  // secrets, the user in the plain store. The user text is written as given, so broken JSON can be
  // planted too.
  void storeSession(const std::string& token, const QString& userText) {
    run(secrets->write(sessionKeys::kAuthToken, QString::fromStdString(token)));
    store->setString(sessionKeys::kCurrentUser, userText);
  }
};

TEST_F(SessionTest, ASavedSessionIsRestoredWithoutARequest) {
  const std::string token = savedSessionThenRestart();
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(service->sessionRestored());
  EXPECT_TRUE(service->currentUserIsRestored());
  EXPECT_EQ(service->token(), QString::fromStdString(token));
  EXPECT_EQ(client->token(), service->token()) << "the token is handed to the client";
  EXPECT_EQ(service->currentUser()->at("email"), "demo@velmora.test");
  EXPECT_TRUE(service->currentDeviceId());
  ASSERT_EQ(service->devices().size(), 3u);
  ASSERT_EQ(deviceLists.size(), 1u) << "the saved devices are published once";
  EXPECT_TRUE(service->bonusStatus().has_value());
  EXPECT_TRUE(users.empty()) << "a restore publishes no user";
  EXPECT_EQ(client->roomId(), standinSettings().roomId);
}

// Parsing is not enough for a stored user: "[1,2]" and "5" are valid JSON but no objects, and they
// are turned down just like "{broken", even beside a valid token.
TEST_F(SessionTest, UnreadableOrEmptyStoredValuesRestoreNothing) {
  struct Case {
    const char* name;
    std::string token;
    QString user;
  };
  const std::string valid = tokenFor();
  const Case cases[] = {
      {"user text is a list", valid, QStringLiteral("[1,2]")},
      {"user text is a number", valid, QStringLiteral("5")},
      {"user text is not JSON", valid, QStringLiteral("{broken")},
      {"empty token", "", QStringLiteral(R"({"id":"10001","email":"demo@velmora.test"})")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storeSession(c.token, c.user);
    // A new service for each case, made after the values are planted, so nothing held in memory by
    // the previous one can hide a failed restore.
    makeService();
    restore();
    EXPECT_FALSE(service->currentUser());
    EXPECT_FALSE(service->sessionRestored());
    EXPECT_TRUE(store->getString(sessionKeys::kCurrentUser)) << "nothing is removed by a restore";
  }
  // The stored token is still used by the first session check.
  storeSession(valid, QStringLiteral("[1,2]"));

  makeService();
  restore();
  standin().requests().clear();

  // The stored list has no email, so the user in this answer must come from the server: the token
  // alone is enough to ask for the profile.
  Json r = check();

  EXPECT_EQ(r["message"], "Authentication valid");
  EXPECT_EQ(r["data"]["user"]["email"], "demo@velmora.test");
}

// The steps build on each other: the good check saves the user that the check without a token
// shows later, so their order matters.
TEST_F(SessionTest, TheSessionCheckAnswers) {
  // A restored session whose profile request fails on the server's side keeps the cached user.
  savedSessionThenRestart();
  fault(std::string(kApiHost), "POST", "/v1/user",
        si::limited(si::textFault(500, R"({"code":500,"message":"Internal Server Error"})",
                                  "application/json"),
                    1));
  // A 500 says nothing about the token, so the check still answers code 0 with the restored user
  // and marks the data as cached. A 401 ends the session instead, as the rejected-token test
  // shows.
  Json cached = check();
  EXPECT_EQ(cached["code"], 0);
  EXPECT_EQ(cached["message"], "Using cached authentication");
  EXPECT_EQ(cached["data"]["cached"], true);
  EXPECT_EQ(cached["data"]["authenticated"], true);

  // A good answer replaces the user, saves it and tells the listeners.
  users.clear();
  Json valid = check();
  EXPECT_EQ(valid["message"], "Authentication valid");
  EXPECT_EQ(users.size(), 1u);
  // Two separate marks: this one tells where the current user came from and falls once the
  // server's user replaces it, while sessionRestored() stays set.
  EXPECT_FALSE(service->currentUserIsRestored());
  EXPECT_TRUE(service->sessionRestored()) << "a good check leaves the restored mark";

  // Without a token: the stored user is shown, or dropped when unreadable.
  makeService();
  // The token goes before restore() runs, while the user text saved by the good check stays in the
  // store. That leaves a user to show but nothing to authenticate with.
  run(secrets->remove(sessionKeys::kAuthToken));
  restore();
  Json shown = check();
  EXPECT_EQ(shown["message"], "User data cached but not authenticated");
  EXPECT_EQ(shown["data"]["authenticated"], false);
  EXPECT_EQ(shown["data"]["user"]["email"], "demo@velmora.test");

  makeService();
  // "[]" parses but is no object. A restore leaves such text in the store; it is the check that
  // follows which removes the key.
  store->setString(sessionKeys::kCurrentUser, QStringLiteral("[]"));
  restore();
  Json none = check();
  // Comparing the dumped text also fixes the order of the fields and rules out an extra one, such
  // as a user.
  EXPECT_EQ(none.dump(),
            R"({"code":0,"message":"Not authenticated","data":{"authenticated":false}})");
  EXPECT_FALSE(store->containsKey(sessionKeys::kCurrentUser));
}

// A token the server rejects is not kept, in memory or in storage.
TEST_F(SessionTest, ARejectedTokenClearsTheStoredSession) {
  const std::string token = savedSessionThenRestart();
  ASSERT_TRUE(service->sessionRestored());
  standin().model().change([&](si::OperatorState& s) {
    std::erase_if(s.sessions, [&](const si::Session& x) { return x.token == token; });
  });
  Json r = check();
  EXPECT_EQ(
      r.dump(),
      R"({"code":401,"message":"Authentication expired or invalid","data":{"authenticated":false}})");
  // Service, client and stores hold their own copies of the session, so each place is looked at
  // separately.
  EXPECT_FALSE(service->token());
  EXPECT_FALSE(service->currentUser());
  EXPECT_FALSE(service->currentDeviceId());
  EXPECT_FALSE(service->sessionRestored());
  EXPECT_FALSE(client->token());
  EXPECT_FALSE(storedToken());
  EXPECT_FALSE(store->containsKey(sessionKeys::kCurrentUser));
  EXPECT_FALSE(store->containsKey(sessionKeys::kCurrentDeviceId));
  // A restore publishes no user, so the single entry here comes from the check.
  ASSERT_EQ(users.size(), 1u);
  EXPECT_TRUE(users[0].is_null()) << "listeners learn that the user is gone";

  // The next check has nothing left to try.
  standin().requests().clear();
  EXPECT_EQ(check()["message"], "Not authenticated");
  EXPECT_TRUE(sent().empty());
}

// The second call asks for a fast check but joins the run already under way, so one profile
// request serves both callers.
TEST_F(SessionTest, EveryCallerOfTheSessionCheckGetsItsAnswer) {
  savedSessionThenRestart();
  common::SharedFuture<Json> first = service->refreshSessionOnce(false);
  common::SharedFuture<Json> joined = service->refreshSessionOnce(true);
  // Both waits are started before events are processed, so they hang on the same unfinished run.
  Pending<Json>& a = start(first.wait());
  Pending<Json>& b = start(joined.wait());
  ASSERT_TRUE(processEventsUntil([&] { return a.done() && b.done(); }));
  EXPECT_EQ((*a.value)["message"], "Authentication valid");
  EXPECT_EQ(*a.value, *b.value) << "the second waiter gets the same answer, not an emptied one";
  // A result moved out to an earlier waiter would leave nothing for this third wait on the
  // finished future.
  EXPECT_EQ(run(first.wait()), *a.value) << "and so does a late one";
  EXPECT_EQ(count(kApiHost, "/v1/user"), 1);
  EXPECT_EQ(storedToken(), storedToken()) << "reading the token leaves it stored";
  EXPECT_TRUE(storedToken());
}

TEST_F(SessionTest, ASignInInProgressWinsOverTheSessionCheck) {
  restore();
  fault(std::string(kApiHost), "POST", "/v1/auth/login", si::holdFault());
  Pending<Json>& login = start(service->login("demo@velmora.test", si::kDemoUserPassword));
  ASSERT_TRUE(waitForHeld(1));
  EXPECT_EQ(service->authFlowCount(), 1);
  Json r = check();
  EXPECT_EQ(r["message"], "Auth flow in progress");
  EXPECT_EQ(r["data"]["authenticated"], false);
  // A guest registration during the held login comes back marked as guarded, so it cannot replace
  // the sign-in under way.
  Json guest = run(service->registerGuest());
  EXPECT_EQ(guest["guarded"], true);
  // The fault goes before the held request is released, so a further login request would not be
  // held again.
  standin().faults().clear();
  standin().releaseHeld();
  ASSERT_TRUE(processEventsUntil([&] { return login.done(); }));
  EXPECT_EQ((*login.value)["code"], 0);
  EXPECT_EQ(service->authFlowCount(), 0);
}

TEST_F(SessionTest, TheStartupSequenceRunsOnceAndChecksTheSession) {
  savedSessionThenRestart();
  common::SharedFuture<bool> first = service->runStartupOnce();
  common::SharedFuture<bool> second = service->runStartupOnce();
  // Only the first future is waited for; the second being ready afterwards shows that it belongs
  // to the same run.
  run(first.wait());
  EXPECT_TRUE(second.isReady()) << "both callers got the one run";
  EXPECT_EQ(count(kApiHost, "/v1/bootstrap"), 1);
  // The bootstrap asks for a "user" section, and the session check takes its user from that answer
  // instead of sending a profile request.
  EXPECT_EQ(count(kApiHost, "/v1/user"), 0) << "the session check joined the bootstrap's answer";
  Json asked = Json::parse(logged(kApiHost, "/v1/bootstrap")[0].body);
  EXPECT_EQ(asked["sections"].dump(),
            R"(["user","member","bonus","notices_unread","product","server"])");
  EXPECT_TRUE(service->lastStartupAt());
  EXPECT_FALSE(service->currentUserIsRestored()) << "the server's user replaced the stored one";
  EXPECT_FALSE(client->startupWindow().isOpen());

  standin().requests().clear();
  common::SharedFuture<bool> quiet = service->runStartupOnce();
  // Ready without any events processed: the call returns a finished future rather than starting a
  // run.
  EXPECT_TRUE(quiet.isReady());
  EXPECT_TRUE(sent().empty()) << "a finished run suppresses another within 30 s";
  // The forced run ignores the 30 s pause. The count is 1 and not 2 because the log was cleared
  // after the first run.
  run(service->rerunStartupSequence().wait());
  EXPECT_EQ(count(kApiHost, "/v1/bootstrap"), 1) << "a forced run goes out again";
}

TEST_F(SessionTest, AuthenticatedDataReportsWhenNothingCouldBeLoaded) {
  signInDemo();
  // The HTTP status is 200 and the failure sits in the body's code, so the loader has to judge the
  // code and not the status.
  const auto member =
      si::textFault(200, R"({"code":5,"message":"Membership service down"})", "application/json");
  fault(std::string(kApiHost), "GET", "/v1/member", member);
  fault(std::string(kApiHost), "GET", "/v1/bonus", member);
  Json both = run(service->loadAuthenticatedData(false));
  // With both parts failing, the answer carries the server's code 5 and appends its message to a
  // fixed prefix.
  EXPECT_EQ(both["code"], 5);
  EXPECT_EQ(both["message"], "Failed to load authenticated data: Membership service down");
  EXPECT_FALSE(service->authDataLoaded());

  // Membership keeps failing. One part of two is enough for code 0, but authDataLoaded() stays
  // false, so the next call sends requests again instead of answering from the copies.
  standin().faults().remove(std::string(kApiHost), "GET", "/v1/bonus");
  Json one = run(service->loadAuthenticatedData(false));
  EXPECT_EQ(one["code"], 0);
  EXPECT_EQ(one["message"], "Authenticated data loaded");
  EXPECT_FALSE(service->authDataLoaded()) << "only the bonuses were loaded";
  EXPECT_TRUE(service->bonusStatus());
  EXPECT_FALSE(service->membershipResult());

  // With a copy held, a rate-limited answer hands out the copies.
  fault(std::string(kApiHost), "GET", "/v1/bonus",
        si::textFault(429, R"({"code":429,"message":"Too many requests"})", "application/json"));
  // The bonus status from the previous step is the copy held. Membership never loaded, so its
  // place in the answer is null.
  Json limited = run(service->loadAuthenticatedData(false));
  EXPECT_EQ(limited["code"], 429);
  EXPECT_EQ(limited["message"], "Rate limit exceeded. Using cached data.");
  EXPECT_TRUE(limited["data"]["membership"].is_null());
  EXPECT_EQ(limited["data"]["bonusStatus"], *service->bonusStatus());

  // Two loads at once: the second waits for the first and says so.
  standin().faults().clear();
  Pending<Json>& a = start(service->loadAuthenticatedData(false));
  Pending<Json>& b = start(service->loadAuthenticatedData(false));
  ASSERT_TRUE(processEventsUntil([&] { return a.done() && b.done(); }));
  EXPECT_EQ((*a.value)["message"], "Authenticated data loaded");
  EXPECT_EQ((*b.value)["message"], "Already loading");
  EXPECT_TRUE(service->authDataLoaded());
  // Now that both parts are held, the same call answers from the copies.
  EXPECT_EQ(run(service->loadAuthenticatedData(false))["message"], "Using cached auth data");
}

TEST_F(SessionTest, A401ToTheConfigurationRequestAsksForTheSessionPrompt) {
  signInDemo();
  int prompts = 0;
  setSessionPromptHook([&] { ++prompts; });
  // The bad token is put on the client alone. The service keeps its own from the sign-in, which
  // the last check relies on.
  client->setToken(QStringLiteral("vt_not_a_session"));
  // Membership is asked first, so that the count of 0 proves its 401 raised no prompt before the
  // configuration request raises it to 1.
  run(MemberApi(*client).fetchMembership());
  EXPECT_EQ(prompts, 0) << "GET /member answering 401 does not";
  ApiResponse<QString> config = run(MemberApi(*client).fetchConfig());
  EXPECT_EQ(config.code, 401);
  EXPECT_EQ(prompts, 1);
  EXPECT_TRUE(service->token()) << "the service itself changes nothing on a 401";
}

// One way of logging out: how the device is known, how its removal is answered, and the message
// that must result. A case with forgetDeviceId leaves neither a serial nor a device id to name the
// device by.
struct LogoutCase {
  const char* name;
  std::optional<si::Fault> revocation;  // how the stand-in answers the device removal
  Json deviceInfo;                      // null: keep the sign-in's
  bool localOnly;
  bool forgetDeviceId;
  int requests;  // DELETE requests expected
  const char* message;
};

// A class of its own, so the rows repeat the logout test and not the plain session tests.
class LogoutTest : public SessionTest, public ::testing::WithParamInterface<LogoutCase> {};

TEST_P(LogoutTest, EveryLogoutEndsSignedOut) {
  const LogoutCase& c = GetParam();
  const std::string token = signInDemo();
  // Devices, orders and authenticated data are loaded first so that the emptiness checks after the
  // logout have something to lose.
  run(service->getDevices());
  run(service->getOrders());
  run(service->loadAuthenticatedData(false));
  // Read before anything is forgotten, because the expected DELETE path may need it later.
  const QString deviceId = *service->currentDeviceId();
  if (!c.deviceInfo.is_null()) service->setDeviceInfo(c.deviceInfo);
  if (c.forgetDeviceId) {
    service->setDeviceInfo(std::nullopt);
    store->remove(sessionKeys::kCurrentDeviceId);
    // A fresh service holds no device id in memory either.
    makeService();
    // The information is dropped on the new service as well; the restore then brings back the
    // token but no device to revoke.
    service->setDeviceInfo(std::nullopt);
    restore();
  }
  // Set after the preparation so that it meets the logout alone. The wildcard covers both a serial
  // and a device id in the path.
  if (c.revocation) fault(std::string(kApiHost), "DELETE", "/v1/device/*", *c.revocation);
  users.clear();
  deviceLists.clear();
  orderLists.clear();
  standin().requests().clear();

  // The code is 0 even when the server refuses the revocation, since the local sign-out still
  // happens; the message carries the difference.
  Json r = run(service->logout(c.localOnly));
  EXPECT_EQ(r.dump(), Json({{"code", 0}, {"message", c.message}, {"data", nullptr}}).dump());

  auto deletes = sent();
  ASSERT_EQ(static_cast<int>(deletes.size()), c.requests);
  if (c.requests) {
    EXPECT_EQ(deletes[0].method, "DELETE");
    // Assumes that a row with its own device information has an unusable serial, as "   " is here.
    // A row with a real serial would need another expected path.
    const std::string expected = c.deviceInfo.is_null() ? kSerial : deviceId.toStdString();
    EXPECT_EQ(deletes[0].path, "/v1/device/" + expected);
    // The revocation must carry the old token, so the client may not forget it before this request
    // is built.
    EXPECT_EQ(header(deletes[0], "Authorization"), "Bearer " + token);
  }
  EXPECT_FALSE(service->token());
  EXPECT_FALSE(service->currentUser());
  EXPECT_FALSE(service->sessionRestored());
  EXPECT_FALSE(client->token());
  EXPECT_TRUE(service->devices().empty());
  EXPECT_TRUE(service->orders().empty());
  EXPECT_FALSE(service->bonusStatus());
  EXPECT_FALSE(storedToken());
  for (const QString& key :
       {sessionKeys::kCurrentUser, sessionKeys::kAuthToken, sessionKeys::kCurrentDeviceId,
        sessionKeys::kUserDevices, sessionKeys::kUserBonusStatus, sessionKeys::kAuthTokenTimestamp})
    EXPECT_FALSE(store->containsKey(key)) << key.toStdString();
  // Compared as whole vectors: one null user and one empty list each, so a repeated publication
  // fails as well.
  EXPECT_EQ(users, std::vector<Json>{Json(nullptr)});
  EXPECT_EQ(deviceLists, std::vector<Json>{Json::array()});
  EXPECT_EQ(orderLists, std::vector<Json>{Json::array()});
  EXPECT_TRUE(service->deviceInfo() || c.forgetDeviceId) << "logout leaves the device information";
}

// A body code other than 0 counts as a refusal even under HTTP 200. Its message is blank, so the
// logout uses its stock sentence instead of a reason.
const si::Fault kBlank = si::textFault(200, R"({"code":1,"message":"   "})", "application/json");
const si::Fault kRefused = si::textFault(
    409, R"({"code":409,"message":"Device is locked by an administrator"})", "application/json");

INSTANTIATE_TEST_SUITE_P(
    Paths, LogoutTest,
    ::testing::Values(
        LogoutCase{"clean", std::nullopt, nullptr, false, false, 1, "Logout successful"},
        LogoutCase{"blank refusal", kBlank, nullptr, false, false, 1,
                   "Logged out locally; server session could not be revoked"},
        LogoutCase{"refusal with a reason", kRefused, nullptr, false, false, 1,
                   "Logged out locally; Device is locked by an administrator"},
        LogoutCase{"blank serial falls back to the device id", std::nullopt,
                   Json{{"serial", "   "}}, false, false, 1, "Logout successful"},
        LogoutCase{"local only", std::nullopt, nullptr, true, false, 0, "Logout successful"},
        LogoutCase{"nothing to revoke", std::nullopt, nullptr, false, true, 0,
                   "Logout successful"}),
    [](const ::testing::TestParamInfo<LogoutCase>& info) {
      // GoogleTest accepts letters, digits and underscores in these names, so "blank refusal"
      // becomes "blank_refusal". Names must stay distinct after the replacement.
      std::string n;
      for (char ch : std::string(info.param.name))
        n += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
      return n;
    });

TEST_F(SessionTest, ACleanLogoutRevokesTheServerSession) {
  const std::string token = signInDemo();
  run(service->logout());
  // The old token is handed back to the client by hand, so the 401 is the server's verdict on it
  // and not the result of a missing token.
  client->setToken(QString::fromStdString(token));
  ApiResponse<User> profile = run(UserApi(*client).fetchProfile());
  EXPECT_EQ(profile.code, 401) << "the session ended with its device";
}

TEST_F(SessionTest, ARevocationThatHangsIsAbandonedAfterFiveSeconds) {
  signInDemo();
  // The sign-in runs in real time first; from here the clock moves by hand.
  useVirtualTime();
  LogCapture log;
  fault(std::string(kApiHost), "DELETE", "/v1/device/*", si::holdFault());
  Pending<Json>& out = start(service->logout());
  ASSERT_TRUE(waitForHeld(1));
  // 4,900 ms and then 100 ms land exactly on the 5,000 ms limit, so giving up too early and giving
  // up too late both fail.
  time->advanceMillis(4'900);
  drainEvents();
  EXPECT_FALSE(out.done());
  time->advanceMillis(100);
  ASSERT_TRUE(processEventsUntil([&] { return out.done(); }));
  EXPECT_EQ((*out.value)["message"], "Logged out locally; Server session could not be revoked");
  EXPECT_TRUE(log.mentions(QStringLiteral("[ApiService] Remote logout cleanup failed")));
  EXPECT_FALSE(service->token());
  standin().faults().clear();
}

}  // namespace
}  // namespace velmora::api::testing
