// Account actions against the stand-in: sign-in and sign-out with what stays on disk, the
// tunnel stop before sign-in, refused sign-ins, registration with its e-mailed code, password
// reset, both account deletions, the silent guest account and the session check.
#include <gtest/gtest.h>

#include "app/api/preference_keys.h"
#include "app/api/shared_http_client.h"
#include "app/common/storage/key_value_store.h"
#include "app/state/store_keys.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::state::testing {
namespace {

// The code the stand-in last "mailed" to `email` for `purpose`.
std::string mailedCode(si::OperatorStandin& standin, const std::string& email,
                       const std::string& purpose) {
  return standin.model().read([&](const si::OperatorState& s) {
    std::string code;
    for (const auto& m : s.service.outbox)
      if (m.email == email && m.purpose == purpose && !m.used) code = m.code;
    return code;
  });
}

// Without a secret store the token stays in the settings file: the strictest case for what
// sign-out must leave behind.
class SignOutTest : public ProviderTest {
 public:
  bool useSecretStore() const override { return false; }
  // Signs in, fills every cache of the account, ends the session with `end`, then checks what
  // is left and that the next account starts from nothing.
  void useTheAccountThenEnd(const std::function<void()>& end);
};

const std::string kApi(si::kApiHost);

int countMethod(const std::vector<si::LoggedRequest>& log, const std::string& method) {
  int n = 0;
  for (const auto& r : log) n += r.method == method ? 1 : 0;
  return n;
}

// Every end of a session leaves the same: the user's settings and what discovery found, and
// nothing of the account (on disk, in the store, in the provider's figures); the next account
// that signs in starts from nothing.
void SignOutTest::useTheAccountThenEnd(const std::function<void()>& end) {
  {
    startUp();
    appStore->setThemeMode(AppStateStore::Dark);
    appStore->setAppLanguage("de_CH");
    appStore->setRouteModeGlobal(true);
    signInDemo();
    EXPECT_TRUE(provider->isMember());

    // Use the account the way the screens do, so that every cache gets filled.
    drive(provider->loadShopData());
    drive(provider->loadServers());
    drive(provider->loadOrders());
    drive(provider->loadDevices());
    drive(provider->loadWallet());
    drive(provider->loadReferralCode());
    drive(provider->loadCommissionStats());
    drive(provider->loadCommissionHistory());
    drive(provider->loadDownline());
    drive(provider->loadReferralStats());
    const auto config = drive(provider->getEncodedConfig());
    ASSERT_TRUE(config && !config->isEmpty());
    auto legal = provider->syncLegalDocuments();
    ASSERT_TRUE(driveUntil([&] { return legal.isReady(); }));
    const Json tickets = drive(provider->loadTickets());
    appStore->cacheSupportTickets(tickets);
    appStore->markTicketSeen("1", "2030-01-01T00:00:00Z");
    provider->selectNode("Japan_Auto");
    ASSERT_TRUE(driveUntil([&] { return !provider->isLoadingNotices(); }));
    waitForQuiet();
    // The account's own figures, which must not outlive it.
    EXPECT_GT(provider->heldBalance(), 0);
    EXPECT_FALSE(provider->walletId().isEmpty());
    EXPECT_GT(provider->referralTierLevel(), 1);

    const std::string token = service->token()->toStdString();
    QByteArray before = fileBytes();
    ASSERT_TRUE(before.contains(QByteArray::fromStdString(token)));
    for (const QString& key :
         {keys::kEncodedConfig, keys::kCachedMembership, keys::kCachedProducts, keys::kServerList,
          keys::kCachedReferralStats, keys::kCachedDownlineData, keys::kCachedCommissionStats,
          keys::kSupportTicketLastSeen, keys::kSelectedZone})
      EXPECT_TRUE(file->containsKey(key)) << key.toStdString();

    QSignalSpy spy(provider.get(), &ApiProvider::changed);
    end();
    EXPECT_GE(spy.count(), 1);

    // What may stay: the settings the user chose and the endpoint discovery found.
    const QSet<QString> kept{keys::kThemeMode,
                             keys::kHasThemePreference,
                             keys::kAppLanguage,
                             keys::kRouteModeGlobal,
                             api::prefs::kEndpoint,
                             api::prefs::kAppOpenCount,
                             api::prefs::kSeedPoolCache,
                             api::prefs::kSeedPoolRefreshedAt,
                             api::prefs::kBootstrapUnsupported};
    for (const QString& key : diskKeys()) EXPECT_TRUE(kept.contains(key)) << key.toStdString();
    const QByteArray after = fileBytes();
    EXPECT_FALSE(after.contains(QByteArray::fromStdString(token)));
    EXPECT_FALSE(after.contains(kDemoEmail));
    EXPECT_FALSE(after.contains(config->toUtf8()));
    EXPECT_EQ(file->getString(keys::kAppLanguage), "de_CH");
    EXPECT_EQ(file->getBool(keys::kRouteModeGlobal), true);

    EXPECT_FALSE(provider->isLoggedIn());
    EXPECT_FALSE(provider->membership());
    EXPECT_FALSE(appStore->encodedConfig());
    EXPECT_FALSE(appStore->cachedMembership());
    EXPECT_FALSE(appStore->cachedDownlineData());
    EXPECT_TRUE(provider->orders().empty());
    EXPECT_TRUE(provider->devices().empty());
    EXPECT_TRUE(provider->servers().empty());
    EXPECT_EQ(provider->balance(), 0);
    EXPECT_EQ(provider->heldBalance(), 0);
    EXPECT_EQ(provider->availableBalance(), 0);
    EXPECT_TRUE(provider->walletId().isEmpty());
    EXPECT_EQ(provider->referralTierLevel(), 1);
    EXPECT_EQ(provider->deviceLimit(), 10);
    EXPECT_EQ(provider->unreadNoticeCount(), 0);
    EXPECT_FALSE(appStore->showServiceLogs());
    EXPECT_TRUE(appStore->ticketSeenMap().isEmpty());

    // The next account gets its own configuration from the service, and its downline is asked
    // for at its own depth (tier 1 until its referral record says more).
    standin().requests().clear();
    ASSERT_TRUE(drive(provider->login(si::kAdminUserEmail, si::kAdminUserPassword)))
        << provider->errorMessage().value_or("").toStdString();
    const auto next = drive(provider->getEncodedConfig());
    ASSERT_TRUE(next && !next->isEmpty());
    EXPECT_EQ(countMethod(logged(kApi, "/v1/member"), "POST"), 1) << "asked, not inherited";
    drive(provider->loadDownline());
    std::optional<Json> depth;
    for (const auto& r : logged(kApi, "/v1/affiliate")) {
      const Json body = Json::parse(r.body, nullptr, false);
      if (r.method == "POST" && body.is_object() && body.contains("depth")) depth = body["depth"];
    }
    EXPECT_EQ(depth, Json(1));

    drive(provider->logout());
  }
}

TEST_F(SignOutTest, SignOutLeavesNothingOfTheAccount) {
  useTheAccountThenEnd([&] {
    const Json answer = drive(provider->logout());
    EXPECT_EQ(answer.value("code", -1), 0) << answer.dump();
  });
}

TEST_F(SignOutTest, ATokenTheServiceRejectsLeavesNothingOfTheAccount) {
  useTheAccountThenEnd([&] {
    // The session check's POST /user answers 401: the session ends there.
    fault(kApi, "POST", "/v1/user",
          si::textFault(401, R"({"code":401,"message":"Unauthorized"})", "application/json"));
    EXPECT_FALSE(drive(provider->verifySession(true)));
    EXPECT_FALSE(service->token());
    standin().faults().clear();
  });
}

TEST_F(ProviderTest, SignInStopsARunningTunnelAndDropsThePooledConnectionsFirst) {
  startUp();
  tunnel.state = tunnel_status::kStarted;
  tunnel.stopAfterMs = 700;
  int signInsAtStop = -1;
  tunnel.onToggle = [&] { signInsAtStop = count(si::kApiHost, "/v1/auth/login"); };
  auto pooled = api::sharedHttpClient();
  signInDemo();
  EXPECT_EQ(tunnel.toggles, 1);
  EXPECT_EQ(signInsAtStop, 0);
  EXPECT_EQ(tunnel.state, tunnel_status::kStopped);
  EXPECT_TRUE(pooled->isRetired());
  EXPECT_EQ(count(si::kApiHost, "/v1/auth/login"), 1);

  // A tunnel that stays up is polled ten times, then the request goes out anyway.
  drive(provider->logout(true));
  tunnel.state = tunnel_status::kStarted;
  tunnel.stopAfterMs = -1;
  tunnel.statusReads = 0;
  signInDemo();
  EXPECT_EQ(tunnel.toggles, 2);
  EXPECT_GE(tunnel.statusReads, 11);
  EXPECT_EQ(count(si::kApiHost, "/v1/auth/login"), 2);
}

TEST_F(ProviderTest, ARefusedSignInShowsTheServersTextBetweenTheLoadingFlags) {
  startUp();
  FlagTrace loading(provider.get(), [&] { return provider->isLoading(); });
  LoginTexts texts{QStringLiteral("Sign-in failed"), std::nullopt, std::nullopt};
  EXPECT_FALSE(drive(provider->login(kDemoEmail, "not-the-password", texts)));
  EXPECT_EQ(provider->errorMessage(), "Invalid account or password");
  // On, off, then the stored result: one notification each.
  EXPECT_EQ(loading.seen, (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(provider->isLoggedIn());

  // A network error after a recorded discovery failure shows the discovery text.
  LoginFailureTexts failures;
  failures.byReason = {{api::DiscoveryFailureReason::noNetwork, "no network"},
                       {api::DiscoveryFailureReason::serverUnreachable, "server unreachable"},
                       {api::DiscoveryFailureReason::unknown, "unknown"}};
  texts.failureTexts = failures;
  network->recordFailure(api::DiscoveryFailureReason::serverUnreachable, std::nullopt);
  fault(std::string(si::kApiHost), "POST", "/v1/auth/login", si::dropFault());
  EXPECT_FALSE(drive(provider->login(kDemoEmail, si::kDemoUserPassword, texts)));
  // The failed request itself records why the server could not be reached.
  const auto reason = client->discoveryFailure()->reason;
  EXPECT_EQ(provider->errorMessage(), failures.textFor(client->discoveryFailure()));
  EXPECT_TRUE(reason == api::DiscoveryFailureReason::noNetwork ||
              reason == api::DiscoveryFailureReason::serverUnreachable);
}

TEST_F(ProviderTest, RegistrationWithTheMailedCodeSignsInAndClaimsTheBonuses) {
  startUp();
  const std::string mail = "new.member@velmora.test";
  const QString password = "a-long-password";
  EXPECT_TRUE(drive(provider->sendRegistrationCode(QString::fromStdString(mail), password)))
      << provider->errorMessage().value_or("").toStdString();
  const std::string code = mailedCode(standin(), mail, "register");
  ASSERT_FALSE(code.empty());
  const auto referrer = standin().model().userByEmail(kDemoEmail)->code;
  ASSERT_TRUE(referrer);

  EXPECT_FALSE(drive(provider->registerAccount(QString::fromStdString(mail), password, {}, {},
                                               QStringLiteral("000000"))));
  EXPECT_EQ(provider->errorMessage(), "The verification code is wrong or has expired");
  EXPECT_TRUE(drive(provider->registerAccount(QString::fromStdString(mail), password,
                                              QString::fromStdString(*referrer), {},
                                              QString::fromStdString(code))))
      << provider->errorMessage().value_or("").toStdString();
  EXPECT_TRUE(provider->isLoggedIn());
  EXPECT_EQ(provider->email(), QString::fromStdString(mail));
  std::vector<std::string> claimed;
  for (const auto& r : logged(si::kApiHost, "/v1/bonus"))
    if (r.method == "POST") claimed.push_back(Json::parse(r.body).value("name", ""));
  EXPECT_EQ(claimed, (std::vector<std::string>{"welcome_bonus", "refer_bonus"}));
  EXPECT_TRUE(provider->bonusesInitialised());
}

TEST_F(ProviderTest, PasswordResetByMailedCodeSignsInWithTheNewPassword) {
  startUp();
  const Json asked = drive(provider->requestPasswordResetCode(kDemoEmail, "brand-new-pass"));
  EXPECT_EQ(asked.value("success", false), true) << asked.dump();
  EXPECT_FALSE(provider->errorMessage());
  const std::string code = mailedCode(standin(), kDemoEmail, "reset");
  ASSERT_FALSE(code.empty());
  EXPECT_FALSE(drive(provider->resetPassword(kDemoEmail, "brand-new-pass", "111111")));
  EXPECT_EQ(provider->errorMessage(), "The verification code is wrong or has expired");
  EXPECT_TRUE(
      drive(provider->resetPassword(kDemoEmail, "brand-new-pass", QString::fromStdString(code))));
  EXPECT_TRUE(provider->isLoggedIn());
  EXPECT_FALSE(provider->products().empty());  // the shop data came along
  drive(provider->logout(true));
  EXPECT_TRUE(drive(provider->login(kDemoEmail, "brand-new-pass")));
}

TEST_F(ProviderTest, AccountsAreDeletedByMailedCodeOrInOneStepForUserNames) {
  startUp();
  // An e-mail account made for the purpose.
  const std::string mail = "leaving@velmora.test";
  ASSERT_TRUE(drive(provider->sendRegistrationCode(QString::fromStdString(mail), "password-123")));
  ASSERT_TRUE(drive(
      provider->registerAccount(QString::fromStdString(mail), "password-123", {}, {},
                                QString::fromStdString(mailedCode(standin(), mail, "register")))));
  const Json asked = drive(provider->requestDeleteAccountCode("password-123"));
  EXPECT_EQ(asked.value("success", false), true) << asked.dump();
  EXPECT_FALSE(drive(provider->deleteUsernameAccount("password-123")));
  EXPECT_EQ(provider->errorMessage(), "Username not found");
  const std::string code = mailedCode(standin(), mail, "delete");
  ASSERT_FALSE(code.empty());
  EXPECT_TRUE(drive(provider->confirmDeleteAccount("password-123", QString::fromStdString(code))))
      << provider->errorMessage().value_or("").toStdString();
  EXPECT_FALSE(provider->currentUser());
  EXPECT_FALSE(standin().model().userByEmail(mail));

  // A user-name account has no e-mail step.
  ASSERT_TRUE(drive(provider->registerAccount(std::nullopt, "password-456", {},
                                              QStringLiteral("one_step_user"), {})))
      << provider->errorMessage().value_or("").toStdString();
  const int deletesBefore = count(si::kApiHost, "/v1/auth/delete");
  const Json refused = drive(provider->requestDeleteAccountCode("password-456"));
  EXPECT_EQ(refused.value("message", ""),
            "This account was registered with a username and is deleted in one step");
  EXPECT_FALSE(drive(provider->confirmDeleteAccount("password-456", "123456")));
  EXPECT_EQ(count(si::kApiHost, "/v1/auth/delete"), deletesBefore);  // nothing was sent
  EXPECT_TRUE(drive(provider->deleteUsernameAccount("password-456")));
  EXPECT_FALSE(provider->isLoggedIn());
}

TEST_F(ProviderTest, TheSilentGuestAccountNeverTouchesTheLoadingFlagOrTheErrorText) {
  startUp();
  FlagTrace loading(provider.get(), [&] { return provider->isLoading(); });
  EXPECT_TRUE(drive(provider->createGuestAccountSilently()));
  EXPECT_TRUE(provider->isLoggedIn());
  EXPECT_TRUE(provider->isGuest());
  EXPECT_FALSE(provider->errorMessage());
  for (bool v : loading.seen) EXPECT_FALSE(v);
  // A session exists: the second call stands down without a request.
  const int registrations = count(si::kApiHost, "/v1/auth/register");
  EXPECT_TRUE(drive(provider->createGuestAccountSilently()));
  EXPECT_EQ(count(si::kApiHost, "/v1/auth/register"), registrations);
}

TEST_F(ProviderTest, TheSessionCheckConfirmsASignedInUser) {
  startUp();
  EXPECT_FALSE(drive(provider->verifySession()));
  signInDemo();
  EXPECT_TRUE(drive(provider->verifySession(true)));
  EXPECT_FALSE(provider->errorMessage());
  // The data load without a session does nothing and says nothing.
  drive(provider->logout(true));
  QSignalSpy spy(provider.get(), &ApiProvider::changed);
  drive(provider->loadAuthenticatedData());
  EXPECT_EQ(spy.count(), 0);
}

}  // namespace
}  // namespace velmora::state::testing
