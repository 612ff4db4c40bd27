#include "tests/e2e/screenshot_list.h"

#include "app/shell/app_root_state.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/faults.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

// The landing leaves as soon as its checks are done: signed out, with the service holding every
// answer, it stays on its waiting icons long enough for a picture.
void holdLanding(AppHarness& app) {
  app.signOutLocally();
  standin::FaultRule rule;
  rule.path = "/v1/*";
  rule.fault = standin::holdFault();
  AppHarness::standin().faults().set(rule);
  app.go(QStringLiteral("/"));
  app.waitFor(QStringLiteral("landing-page"), 5000);
}

void releaseLanding(AppHarness& app) {
  AppHarness::standin().faults().clear();
  AppHarness::standin().releaseHeld();
  app.waitForLocation(QStringLiteral("/dashboard"), 40000);
  app.signInDemo();
}

}  // namespace

const std::vector<Shot>& screenshotList() {
  static const std::vector<Shot> shots = {
      // ---- entry and shell ----
      {"landing", "", false, holdLanding, releaseLanding, {}},
      {"landing-narrow", "", false, holdLanding, releaseLanding, QSize(420, 860)},
      {"dashboard", "/dashboard", false, {}, {}, {}},
      {"dashboard-narrow", "/dashboard", false, {}, {}, QSize(420, 860)},
      {"shop", "/shop", false, {}, {}, {}},
      {"profile", "/profile", false, {}, {}, {}},
      {"session-expired-prompt",
       "/dashboard",
       false,
       [](AppHarness& app) {
         app.rootState()->showSessionExpiredPrompt();
         app.waitFor(QStringLiteral("session-expired-card"), 5000);
       },
       [](AppHarness& app) { app.tap(QStringLiteral("session-expired-skip")); },
       {}},
      // ---- account ----
      {"login", "/login", false, {}, {}, {}},
      {"register", "/register", false, {}, {}, {}},
      {"user", "/user", true, {}, {}, {}},
      {"device", "/device", true, {}, {}, {}},
      // ---- shop and wallet ----
      {"wallet", "/wallet", true, {}, {}, {}},
      {"order", "/order", true, {}, {}, {}},
      // ---- community ----
      {"referral", "/referral", true, {}, {}, {}},
      {"notices", "/notices", true, {}, {}, {}},
      {"support", "/support", true, {}, {}, {}},
  };
  return shots;
}

}  // namespace velmora::e2e
