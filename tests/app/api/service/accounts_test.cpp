// The account operations against the stand-in: sign-in by e-mail and by user name, registration
// with a mailed code and by user name, the guest account, password reset and the two deletions,
// each as sent and as answered; and the profile failures that must not read as success.
#include "tests/app/api/service/service_fixture.h"

namespace velmora::api::testing {
namespace {

class AccountsTest : public ServiceTest {
 public:
  void SetUp() override {
    ServiceTest::SetUp();
    restore();
    // Whatever starting up and restoring sent is removed here, so that the counts in the tests
    // cover their own calls alone.
    standin().requests().clear();
  }
  Json body(const si::LoggedRequest& r) { return Json::parse(r.body); }
  // Expects exactly one request to the path since the log was last cleared, so a test that calls
  // the same operation twice must clear the log in between. With no match it reports the failure
  // and returns an empty request instead of calling back() on an empty list.
  si::LoggedRequest only(const std::string& path) {
    auto got = logged(kApiHost, path);
    EXPECT_EQ(got.size(), 1u) << path;
    return got.empty() ? si::LoggedRequest{} : got.back();
  }
};

TEST_F(AccountsTest, SignInSendsTheTrimmedAccountAndAdoptsTheUser) {
  // Set up before the sign-in, so that the search for the token and the password further down
  // covers what was logged during the whole flow.
  LogCapture log;
  Json r = run(service->login("  demo@velmora.test ", si::kDemoUserPassword));
  ASSERT_EQ(r["code"], 0) << r.dump();
  EXPECT_EQ(r["message"], "Login successful");
  const std::string token = r["data"]["token"];
  EXPECT_EQ(r["data"]["user"]["email"], "demo@velmora.test");

  si::LoggedRequest login = only("/v1/auth/login");
  // The body is compared as text, which also fixes the order of its fields. The account has lost
  // the spaces it was typed with.
  EXPECT_EQ(
      login.body,
      std::string(R"({"email":"demo@velmora.test","password":")") + si::kDemoUserPassword +
          R"(","name":"Test laptop","serial":"svc-test-serial-01","system":"Debian GNU/Linux 12"})");
  EXPECT_EQ(header(login, "Authorization"), "") << "sign-in sends no token";
  // Sign-in is two requests: the first yields the token, and the profile request already carries
  // it.
  EXPECT_EQ(header(only("/v1/user"), "Authorization"), "Bearer " + token);

  // The session is adopted and kept: the token in the secret store, the rest in the preferences.
  EXPECT_EQ(service->currentUser()->at("device")["serial"], kSerial);
  EXPECT_EQ(service->currentDeviceId(), QString::fromStdString(r["data"]["user"]["device"]["id"]));
  EXPECT_EQ(storedToken(), QString::fromStdString(token));
  // The token must not be found under its key in the ordinary preferences, although its timestamp
  // is kept there.
  EXPECT_FALSE(store->containsKey(sessionKeys::kAuthToken))
      << "the token is not in the settings file";
  EXPECT_TRUE(store->getString(sessionKeys::kCurrentUser).has_value());
  EXPECT_TRUE(store->getInt(sessionKeys::kAuthTokenTimestamp).has_value());
  EXPECT_EQ(store->getString(sessionKeys::kCurrentDeviceId), service->currentDeviceId());
  // One sign-in publishes the user once; a second entry would mean that listeners are told twice.
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0], *service->currentUser());

  EXPECT_FALSE(log.mentions(QString::fromStdString(token))) << "the token never reaches a log";
  EXPECT_FALSE(log.mentions(QString::fromUtf8(si::kDemoUserPassword)));

  // A user name without an at sign goes as "username"; a wrong password is the server's 401.
  standin().requests().clear();
  Json byName = run(service->login(" aurora", "wrong password"));
  EXPECT_EQ(byName["code"], 401);
  // The server's own message reaches the caller unchanged.
  EXPECT_EQ(byName["message"], "Invalid account or password");
  EXPECT_EQ(body(only("/v1/auth/login"))["username"], "aurora");
  EXPECT_FALSE(body(only("/v1/auth/login")).contains("email"));
  // The count of running sign-in flows must be back at zero after a failed attempt too, not just
  // after a good one.
  EXPECT_EQ(service->authFlowCount(), 0);
}

// One call serves both steps: without a code it asks for the mail and leaves the session empty,
// with the code it creates the account and adopts its session.
TEST_F(AccountsTest, RegistrationWithAMailedCode) {
  Json asked =
      run(service->registerAccount(QStringLiteral("new.member@velmora.test"),
                                   QStringLiteral("correct horse 9"), QStringLiteral("VLM7K2")));
  // Code 0 here means that the mail went out, not that an account exists, which is why the token
  // is checked next.
  EXPECT_EQ(asked.dump(), R"({"code":0,"message":"Verification code sent","data":null})");
  EXPECT_EQ(
      only("/v1/auth/register").body,
      R"({"email":"new.member@velmora.test","password":"correct horse 9","name":"Test laptop","serial":"svc-test-serial-01","system":"Debian GNU/Linux 12","referrer":"VLM7K2"})");
  EXPECT_FALSE(service->token());

  const std::string code = latestCode("new.member@velmora.test", "register");
  ASSERT_EQ(code.size(), 6u);
  standin().requests().clear();
  // Picks a code that cannot match by chance: if the mailed one happens to be 000000, 111111 is
  // sent instead.
  const QString wrongCode = code == "000000" ? QStringLiteral("111111") : QStringLiteral("000000");
  Json wrong = run(service->registerAccount(QStringLiteral("new.member@velmora.test"),
                                            QStringLiteral("correct horse 9"), std::nullopt,
                                            std::nullopt, wrongCode));
  EXPECT_EQ(wrong["code"], 400);
  EXPECT_EQ(wrong["message"], "The verification code is wrong or has expired");
  EXPECT_FALSE(service->token());

  standin().requests().clear();
  // The code was read before the wrong attempt and still works now, so a failed try does not use
  // it up.
  Json made = run(service->registerAccount(
      QStringLiteral("new.member@velmora.test"), QStringLiteral("correct horse 9"),
      QStringLiteral("VLM7K2"), std::nullopt, QString::fromStdString(code)));
  ASSERT_EQ(made["code"], 0) << made.dump();
  EXPECT_EQ(made["message"], "Registration successful");
  EXPECT_EQ(made["data"]["user"]["email"], "new.member@velmora.test");
  EXPECT_EQ(made["data"]["user"]["status"], "active");
  EXPECT_EQ(body(only("/v1/auth/register"))["code"], code);
  // The token from the answer must also be the stored one, or the new member would be signed out
  // at the next start.
  EXPECT_EQ(storedToken(), QString::fromStdString(made["data"]["token"]));

  // The referrer's downline now holds the new member.
  const int64_t newId = std::stoll(made["data"]["user"]["id"].get<std::string>());
  // Looks in the server's own state, because the answer to the registration does not show the
  // link. The code VLM7K2 belongs to user 10001, so a link from the new id to 10001 must exist.
  const bool linked = standin().model().read([&](const si::OperatorState& st) {
    for (const si::ReferralLink& l : st.service.referrals)
      if (l.userId == newId && l.referrerId == 10001) return true;
    return false;
  });
  EXPECT_TRUE(linked);
}

TEST_F(AccountsTest, RegistrationByUserNameSendsNoEmail) {
  // Both an e-mail address and a user name are passed; the user name wins and the address is left
  // out of the request.
  Json made = run(service->registerAccount(QStringLiteral("ignored@velmora.test"),
                                           QStringLiteral("long enough 1"), std::nullopt,
                                           QStringLiteral("night_owl")));
  ASSERT_EQ(made["code"], 0) << made.dump();
  Json sentBody = body(only("/v1/auth/register"));
  EXPECT_EQ(sentBody["username"], "night_owl");
  EXPECT_FALSE(sentBody.contains("email"));
  EXPECT_EQ(made["data"]["user"]["username"], "night_owl");

  // The same name again: the server's conflict, with its message.
  service->setDeviceInfo(Json{{"serial", "another-one"}});
  // The device serial was changed just before, so this request comes from another device and the
  // conflict can only be about the name.
  Json taken = run(service->registerAccount(std::nullopt, QStringLiteral("long enough 1"),
                                            std::nullopt, QStringLiteral("night_owl")));
  EXPECT_EQ(taken["code"], 409);
  EXPECT_EQ(taken["message"], "This user name is taken");
}

TEST_F(AccountsTest, TheGuestAccountAndItsStandDowns) {
  Json guest = run(service->registerGuest());
  ASSERT_EQ(guest["code"], 0) << guest.dump();
  EXPECT_EQ(guest["message"], "Guest account created");
  // The guarded mark appears only when the call stands down, so a caller can tell a new account
  // from a session that was already there. Both answers are checked for it in this test.
  EXPECT_FALSE(guest.contains("guarded"));
  // A guest sends nothing but the device; the server chooses the name, as the prefix checked below
  // shows.
  EXPECT_EQ(
      only("/v1/auth/register").body,
      R"({"name":"Test laptop","serial":"svc-test-serial-01","system":"Debian GNU/Linux 12"})");
  EXPECT_TRUE(service->isGuest());
  EXPECT_TRUE(QString::fromStdString(guest["data"]["user"]["username"]).startsWith("guest-"));

  standin().requests().clear();
  Json again = run(service->registerGuest());
  EXPECT_EQ(again["guarded"], true);
  EXPECT_EQ(again["message"], "Session already exists or is being established");
  // The second call is answered locally, since another request could create a second guest account
  // next to the one in use.
  EXPECT_TRUE(sent().empty());
}

TEST_F(AccountsTest, PasswordResetWithItsCode) {
  // The reset takes its device as an argument, and the request carries this phone instead of the
  // laptop the service was set up with.
  const Json device =
      Json{{"name", "Phone"}, {"serial", "reset-phone-1"}, {"system", "Android 14"}};
  Json asked =
      run(service->requestPasswordResetCode(device, "demo@velmora.test", "brand new pw 5"));
  EXPECT_EQ(asked["code"], 0);
  EXPECT_EQ(asked["message"], "ok");
  EXPECT_EQ(asked["data"], (Json{{"verification_required", true}}))
      << "code 0 means the code was sent";
  EXPECT_EQ(
      only("/v1/auth/reset").body,
      R"({"email":"demo@velmora.test","password":"brand new pw 5","name":"Phone","serial":"reset-phone-1","system":"Android 14"})");

  const std::string code = latestCode("demo@velmora.test", "reset");
  standin().requests().clear();
  Json reset = run(service->resetPassword(device, "demo@velmora.test", "brand new pw 5",
                                          QString::fromStdString(code)));
  ASSERT_EQ(reset["code"], 0) << reset.dump();
  EXPECT_EQ(reset["message"], "Password reset successful");
  EXPECT_EQ(body(only("/v1/auth/reset"))["code"], code);
  // The data of a reset answer is the device itself: its id becomes the current device and its
  // token the stored token. So a successful reset also signs the user in.
  EXPECT_EQ(service->currentDeviceId(), QString::fromStdString(reset["data"]["id"]));
  EXPECT_EQ(storedToken(), QString::fromStdString(reset["data"]["token"]));
  EXPECT_EQ(service->currentUser()->at("email"), "demo@velmora.test");

  // The old password no longer opens the account; the new one does.
  EXPECT_EQ(run(service->login("demo@velmora.test", si::kDemoUserPassword))["code"], 401);
  // The new password is tried only after the old one was refused, which shows that it was replaced
  // and not added.
  EXPECT_EQ(run(service->login("demo@velmora.test", "brand new pw 5"))["code"], 0);

  // The 401 form of "a code was sent" reads the same.
  fault(std::string(kApiHost), "POST", "/v1/auth/reset",
        si::limited(si::textFault(401, R"({"code":401,"message":"Email verification required"})",
                                  "application/json"),
                    1));
  // The fault answers one request with 401, and the service turns it into code 0 because the
  // message asks for a verification code. The wording differs from the direct route, where the
  // server's "ok" is passed on, but verification_required is set in both.
  Json viaFourOhOne = run(service->requestPasswordResetCode(device, "demo@velmora.test", "x"));
  EXPECT_EQ(
      viaFourOhOne.dump(),
      R"({"code":0,"message":"Verification code sent to your email","data":{"verification_required":true}})");
}

TEST_F(AccountsTest, DeletionWithACodeEndsTheSession) {
  Json r = run(service->login("demo@velmora.test", si::kDemoUserPassword));
  ASSERT_EQ(r["code"], 0);
  // Copied before anything is deleted, so that both steps name the same device.
  const Json device = *service->deviceInfo();
  standin().requests().clear();

  Json asked =
      run(service->requestAccountDeletionCode(device, "demo@velmora.test", si::kDemoUserPassword));
  EXPECT_EQ(
      asked.dump(),
      R"({"code":0,"message":"Verification code sent to your email","data":{"verification_required":true}})");
  // The missing code field is what makes the first request a question for the mail; sending it
  // empty would be a different request.
  EXPECT_FALSE(body(only("/v1/auth/delete")).contains("code"));

  const std::string code = latestCode("demo@velmora.test", "delete");
  // The sign-in already published a user; clearing the list makes the last entry checked below the
  // one that the deletion published.
  users.clear();
  standin().requests().clear();
  Json deleted = run(service->deleteAccount(device, "demo@velmora.test", si::kDemoUserPassword,
                                            QString::fromStdString(code)));
  ASSERT_EQ(deleted["code"], 0) << deleted.dump();
  EXPECT_EQ(deleted["message"], "Account deleted successfully");
  EXPECT_EQ(deleted["data"]["deleted"], true);
  EXPECT_EQ(body(only("/v1/auth/delete"))["code"], code);
  EXPECT_EQ(sent().size(), 1u) << "the local logout sends nothing";
  // A deleted account must leave nothing behind: the token goes from memory and from the secret
  // store, and the user, device, bonus and timestamp entries go from the preferences.
  EXPECT_FALSE(service->token());
  EXPECT_FALSE(storedToken());
  for (const QString& key :
       {sessionKeys::kCurrentUser, sessionKeys::kCurrentDeviceId, sessionKeys::kUserDevices,
        sessionKeys::kUserBonusStatus, sessionKeys::kAuthTokenTimestamp})
    EXPECT_FALSE(store->containsKey(key)) << key.toStdString();
  ASSERT_FALSE(users.empty());
  // Listeners learn of the end of the session through a null user.
  EXPECT_TRUE(users.back().is_null());
  // The account is gone on the server as well, so the answer was not just a local logout.
  EXPECT_FALSE(standin().model().userByEmail("demo@velmora.test"));
}

TEST_F(AccountsTest, OneStepDeletionOfAUserNameAccount) {
  ASSERT_EQ(run(service->registerAccount(std::nullopt, QStringLiteral("long enough 1"),
                                         std::nullopt, QStringLiteral("short_lived")))["code"],
            0);
  standin().requests().clear();
  // An account without an e-mail address cannot receive a code, so the password alone confirms the
  // deletion. The password comes before the account name in the arguments.
  Json deleted =
      run(service->deleteAccountInOneStep(*service->deviceInfo(), "long enough 1", "short_lived"));
  EXPECT_EQ(deleted["code"], 0) << deleted.dump();
  EXPECT_EQ(
      only("/v1/auth/delete").body,
      R"({"username":"short_lived","password":"long enough 1","name":"Test laptop","serial":"svc-test-serial-01","system":"Debian GNU/Linux 12"})");
  EXPECT_FALSE(service->currentUser());
  // The device info is still there after the session has ended, so it can be read again here. An
  // unknown name answers 401 like a wrong password.
  Json wrong = run(service->deleteAccountInOneStep(*service->deviceInfo(), "x", "nobody_here"));
  EXPECT_EQ(wrong["code"], 401);
}

// A sign-in whose profile request fails answers that failure, never the sign-in's code 0.
TEST_F(AccountsTest, ASignInWhoseProfileFailsAnswersTheFailure) {
  struct Case {
    const char* name;
    si::Fault fault;
    qint64 code;
    const char* message;
  };
  // Three ways to fail: a code of the server with its message, code 0 without a user, which
  // becomes 500, and an error without a message, which gets the fallback text. In the last case
  // the code 503 is kept.
  const Case cases[] = {
      {"server code",
       si::textFault(200, R"({"code":7,"message":"Profile service unavailable"})",
                     "application/json"),
       7, "Profile service unavailable"},
      {"code 0 without a user",
       si::textFault(200, R"({"code":0,"message":"ok"})", "application/json"), 500,
       "Failed to retrieve user profile"},
      {"empty message", si::textFault(503, R"({"code":503})", "application/json"), 503,
       "Failed to retrieve user profile"},
  };
  // Each case runs the failure twice, once through a sign-in and once through a guest
  // registration, since both fetch the profile after they get a token.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeService();
    restore();
    // Only the profile path is faulted, so the sign-in itself succeeds and the failure comes after
    // a token was issued.
    fault(std::string(kApiHost), "POST", "/v1/user", c.fault);
    Json login = run(service->login("demo@velmora.test", si::kDemoUserPassword));
    EXPECT_EQ(login["code"], c.code) << login.dump();
    EXPECT_EQ(login["message"], c.message);
    EXPECT_TRUE(service->token()) << "the token stays for the next session check";
    EXPECT_FALSE(service->currentUser());
    // The token is held in memory but not written to the secret store, so a restart does not bring
    // back a session that has no user.
    EXPECT_FALSE(storedToken()) << "nothing is saved";

    // A fresh service is needed because the failed sign-in left its token in the old one, and with
    // a session present the guest registration would stand down as guarded.
    makeService();
    restore();
    Json guest = run(service->registerGuest());
    EXPECT_EQ(guest["code"], c.code) << guest.dump();
    EXPECT_EQ(guest["message"], c.message);
    EXPECT_FALSE(guest.contains("guarded"));
    EXPECT_FALSE(service->currentUser());
    standin().faults().clear();
    run(secrets->remove(sessionKeys::kAuthToken));
  }
}

}  // namespace
}  // namespace velmora::api::testing
