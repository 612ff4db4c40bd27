// Wiring, notification and the rules that decide before any request: the node label after the
// store's load, sign-in without an endpoint, the guest account while the tunnel is up, node
// choice under the over-quota rule.
#include <gtest/gtest.h>

#include "app/state/store_keys.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::state::testing {
namespace {

using api::DiscoveryFailureReason;

// Each row takes a fresh store and provider through three stages: "All" with no store attached,
// "Auto" with a store that has not loaded, and then the label that belongs to the stored value.
TEST_F(ProviderTest, TheNodeLabelFollowsTheStoredZoneOnceTheStoreHasLoaded) {
  struct Row {
    // Without a value the key is absent; an empty text is a stored value that must count as no
    // choice, just like the absent key.
    std::optional<QString> stored;
    QString label;
    bool smart;
  } rows[] = {{std::nullopt, "Auto", true}, {QString(""), "Auto", true}, {"Japan", "Japan", false}};
  for (const auto& row : rows) {
    // The rows share one preferences file, so a row without a value has to remove the key
    // explicitly to be independent of what was written before it.
    if (row.stored)
      file->setString(keys::kSelectedZone, *row.stored);
    else
      file->remove(keys::kSelectedZone);
    AppStateStoreDeps deps;
    deps.preferences = file.get();
    deps.deviceIdentity = testIdentity;
    // Built after the file is prepared and before the provider, so it loads this row's value and
    // outlives the provider that is attached to it.
    AppStateStore store(std::move(deps));
    ApiProvider p(*service);
    EXPECT_EQ(p.selectedNodeLabel(), "All");
    p.attachStore(&store);
    EXPECT_EQ(p.selectedNodeLabel(), "Auto");  // before the load
    EXPECT_TRUE(p.isSmartSelection());
    // Both spies start after attachStore, so the counts compared below cover the same span: the
    // store's load and nothing the attachment itself may have emitted.
    QSignalSpy storeSpy(&store, &AppStateStore::changed);
    QSignalSpy providerSpy(&p, &ApiProvider::changed);
    ASSERT_TRUE(driveUntil([&] { return store.isReady(); }));
    EXPECT_EQ(p.selectedNodeLabel(), row.label);
    EXPECT_EQ(p.isSmartSelection(), row.smart);
    // Every notification of the store is one of the provider as well.
    EXPECT_EQ(providerSpy.count(), storeSpy.count());
  }
}

// Three refusals in turn: no recorded reason, a recorded reason, and a discovery still running.
// Each has its own text, and the counts at the end cover all of them.
TEST_F(ProviderTest, SignInWithoutAnEndpointSaysWhyAndSendsNothing) {
  LoginFailureTexts failures;
  failures.byReason = {{DiscoveryFailureReason::noNetwork, "no network"},
                       {DiscoveryFailureReason::githubBlocked, "github blocked"},
                       {DiscoveryFailureReason::unknown, "unknown failure"}};
  // The three texts differ from each other, so the message shows which branch refused; the general
  // "login failed" is expected in none of these cases.
  LoginTexts texts{QStringLiteral("login failed"), QStringLiteral("still looking"), failures};
  tunnel.state = tunnel_status::kStarted;

  // Discovery ended without a recorded reason: the last reason's text.
  EXPECT_FALSE(drive(provider->login(kDemoEmail, "pw", texts)));
  EXPECT_EQ(provider->errorMessage(), "unknown failure");
  // The recorded reason now selects the text: the same call that gave "unknown failure" gives
  // "github blocked".
  network->recordFailure(DiscoveryFailureReason::githubBlocked, std::nullopt);
  EXPECT_FALSE(drive(provider->login(kDemoEmail, "pw", texts)));
  EXPECT_EQ(provider->errorMessage(), "github blocked");

  // While discovery runs.
  fault("", "", "", si::holdFault());
  // The held fault keeps discovery unfinished, and the wait for isDiscovering makes sure login
  // really meets it in that state.
  auto& discovering = start(network->discover());
  ASSERT_TRUE(driveUntil([&] { return client->isDiscovering(); }));
  QSignalSpy spy(provider.get(), &ApiProvider::changed);
  EXPECT_FALSE(drive(provider->login(kDemoEmail, "pw", texts)));
  EXPECT_EQ(provider->errorMessage(), "still looking");
  // The refusal is announced exactly once and leaves no loading state behind, so a screen can show
  // the message without waiting for anything further.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_FALSE(provider->isLoading());
  // The fault goes first, so that requests made after the release are not held again; then
  // discovery is run to its end before the test leaves.
  standin().faults().clear();
  standin().releaseHeld();
  ASSERT_TRUE(driveUntil([&] { return discovering.done(); }, 20000));

  EXPECT_EQ(count(si::kApiHost, "/v1/auth/login"), 0);
  EXPECT_EQ(tunnel.toggles, 0);  // the tunnel is not touched either
}

// Two refusals with different causes: first no endpoint, then, once startUp has removed that
// cause, only the running tunnel.
TEST_F(ProviderTest, TheSilentGuestAccountStandsAsideWhileTheTunnelIsUp) {
  EXPECT_FALSE(drive(provider->createGuestAccountSilently()));  // no endpoint yet
  startUp();
  tunnel.state = tunnel_status::kStarted;
  QSignalSpy spy(provider.get(), &ApiProvider::changed);
  EXPECT_FALSE(drive(provider->createGuestAccountSilently()));
  EXPECT_EQ(tunnel.toggles, 0);
  // Silent means that not even a change signal is sent, unlike the refused login, which emits one.
  EXPECT_EQ(spy.count(), 0);
  EXPECT_EQ(count(si::kApiHost, "/v1/auth/register"), 0);
}

TEST_F(ProviderTest, ChoosingANodeRespectsTheCountriesLeftWhenOverQuota) {
  ASSERT_TRUE(driveUntil([&] { return appStore->isReady(); }));
  // The rows run in order on one provider and store. Row one stores "Japan", so the empty zone
  // expected in row two shows that a refused country also clears the earlier choice. Row three
  // shows that an empty list restricts nothing, even over quota. The last row clears what row four
  // stored.
  struct Row {
    bool overQuota;
    std::vector<std::string> allowed;
    // "Japan_Auto" and "Japan" both end up as the zone "Japan", which is also the form compared
    // with the allowed countries.
    QString node, label;
    std::optional<QString> storedZone;
  } rows[] = {
      {false, {"Singapore"}, "Japan_Auto", "Japan", QString("Japan")},
      {true, {"Singapore"}, "Japan_Auto", "Auto", std::nullopt},
      {true, {}, "Japan_Auto", "Japan", QString("Japan")},
      {true, {"Japan"}, "Japan", "Japan", QString("Japan")},
      {false, {}, "Smart", "Auto", std::nullopt},
  };
  for (const auto& row : rows) {
    Json usage = {{"over_quota", row.overQuota}, {"allowed_countries", row.allowed}};
    provider->applyUsage(&usage);
    provider->selectNode(row.node);
    EXPECT_EQ(provider->selectedNodeLabel(), row.label) << row.node.toStdString();
    EXPECT_EQ(provider->isSmartSelection(), row.label == "Auto");
    EXPECT_EQ(appStore->selectedZone(), row.storedZone);
    // Read straight after the call, without driving the event loop: the store's value and the file
    // must already agree, and smart selection leaves no key rather than an empty text.
    EXPECT_EQ(file->getString(keys::kSelectedZone), row.storedZone);
  }
}

TEST_F(ProviderTest, UsageFiguresAreReadStrictlyAndRoundedDown) {
  // A gigabyte is 10^9 bytes here: 1999999999 gives 1, and 50000000000.7 gives 50, where division
  // by 2^30 would give 46. A fractional byte count is accepted.
  Json usage = {{"month_bytes", 1999999999},      {"cap_bytes", 50000000000.7},
                {"show_warning", true},           {"over_quota", false},
                {"allowed_countries", {"JP", 5}}, {"resets_at", "2030-02-01T00:00:00Z"}};
  EXPECT_FALSE(provider->applyUsage(&usage));
  EXPECT_EQ(provider->monthlyUsageGb(), 1);
  EXPECT_EQ(provider->monthlyCapGb(), 50);
  // The list is read more leniently than the figures: the number 5 becomes the text "5" instead of
  // being refused.
  EXPECT_EQ(provider->allowedCountries(), (QStringList{"JP", "5"}));
  EXPECT_EQ(provider->usageMap()["resets_at"], "2030-02-01T00:00:00Z");
  Json wrong = {{"month_bytes", "lots"}};
  EXPECT_THROW(provider->applyUsage(&wrong), std::exception);
  EXPECT_EQ(provider->monthlyUsageGb(), 1);  // a mistyped record changes nothing
}

}  // namespace
}  // namespace velmora::state::testing
