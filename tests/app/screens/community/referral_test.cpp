// The referral page's loading rules and the share-bonus sheet's share and claim, against the
// operator stand-in over real HTTPS in virtual time.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/host_services.h"
#include "app/common/providers/url_launcher.h"
#include "app/screens/community/referral_page_state.h"
#include "app/screens/community/share_bonus_state.h"
#include "app/state/app_state_store.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::community {
namespace {

using namespace state::testing;

class ReferralTest : public ProviderTest {
 public:
  void SetUp() override {
    ProviderTest::SetUp();
    common::QrkMessenger::instance()->reset();
    common::UrlLauncher::instance().clearRecorded();
    common::HostServices::instance().reset();
  }
  void TearDown() override {
    common::QrkMessenger::instance()->reset();
    ProviderTest::TearDown();
  }
  // The log is selected by host and path alone, so the method is filtered here; each matching
  // entry adds one.
  int requests(const char* method, const char* path) {
    int n = 0;
    for (const auto& r : logged(si::kApiHost, path)) n += r.method == method;
    return n;
  }
  // The referral code comes with GET "/affiliate", the downline with POST "/affiliate".
  int affiliate() { return requests("GET", "/v1/affiliate"); }
  int downline() { return requests("POST", "/v1/affiliate"); }
};

TEST_F(ReferralTest, EachTabLoadsOnceAndARefreshLoadsAgain) {
  startUp();
  ReferralPageState page;
  page.setApi(provider.get());
  // A load while signed out must leave tab 0 unmarked, or the load after sign-in would be skipped
  // as already done.
  drive(page.loadTabData(0, false));
  EXPECT_TRUE(page.loadedTabs().isEmpty()) << "signed out: nothing loads";
  signInDemo();
  // The provider's own loading has to end before the baseline is taken, or its requests could be
  // counted as the page's.
  ASSERT_TRUE(driveUntil([&] { return !provider->isLoading(); }));

  const int before = affiliate();
  drive(page.loadTabData(0, false));
  EXPECT_EQ(affiliate(), before + 1);
  drive(page.loadTabData(0, false));
  EXPECT_EQ(affiliate(), before + 1) << "a loaded tab is not fetched again";

  // The commission tab finds the invite tab loaded; it marks the downline tab too.
  drive(page.loadTabData(1, false));
  EXPECT_EQ(affiliate(), before + 1);
  EXPECT_TRUE(page.loadedTabs().contains(2));
  const int downlines = downline();
  drive(page.loadTabData(2, false));
  EXPECT_EQ(downline(), downlines) << "the commission tab loaded the downline";

  // A refresh forgets every mark and loads the current tab again.
  drive(page.reloadTabs());
  // Tabs 1 and 2 lose their marks and only tab 0 gets one again. It is still the current tab,
  // since loadTabData loads a tab without switching to it.
  EXPECT_EQ(page.loadedTabs(), QSet<int>{0});
}

TEST_F(ReferralTest, AMessengerShareClaimsTheBonusOnceItOpened) {
  startUp();
  signInDemo();
  ShareBonusState sheet;
  sheet.setApi(provider.get());
  // The spy has to be connected before the share starts, because it only records signals emitted
  // from then on.
  QSignalSpy closed(&sheet, &ShareBonusState::closeRequested);
  const int claims = requests("POST", "/v1/bonus");
  // Index 2 selects Telegram, as the recorded address shows.
  drive(sheet.shareWith(2));
  EXPECT_EQ(closed.size(), 1);
  ASSERT_EQ(common::UrlLauncher::instance().recorded().size(), 1);
  const QString address = common::UrlLauncher::instance().recorded().first();
  // The referral link travels as a parameter value, so its own "://" must arrive escaped; left
  // raw, it could be misread as part of the outer address.
  EXPECT_TRUE(address.startsWith("https://t.me/share/url?url=https%3A%2F%2F"))
      << address.toStdString();
  EXPECT_TRUE(address.contains("&text=Use%20my%20referral%20code%20"));
  EXPECT_TRUE(appStore->bonusShared());
  // The claim may still be on its way when shareWith ends, so the test waits for the log to grow
  // before it reads the body. The loop below keeps the last POST.
  ASSERT_TRUE(driveUntil([&] { return requests("POST", "/v1/bonus") > claims; }));
  std::string claimed;
  for (const auto& r : logged(si::kApiHost, "/v1/bonus"))
    if (r.method == "POST") claimed = r.body;
  EXPECT_EQ(claimed, R"({"name":"share_bonus"})") << "a bonus without a name claims share_bonus";
}

TEST_F(ReferralTest, OnlyAShareThatHappenedClaimsTheBonus) {
  startUp();
  signInDemo();
  ShareBonusState sheet;
  sheet.setApi(provider.get());
  sheet.setBonus({{"name", "share_bonus"}});
  QSignalSpy dialog(&sheet, &ShareBonusState::systemShareRequested);
  QSignalSpy finished(&sheet, &ShareBonusState::finished);
  sheet.share();
  // share() only asks for the system dialog through a signal; the sheet then stays running until
  // systemShareFinished reports the outcome.
  ASSERT_TRUE(driveUntil([&] { return dialog.size() == 1; }));
  EXPECT_TRUE(sheet.running()) << "the share goes on while the share dialog is open";
  EXPECT_TRUE(dialog[0][0].toString().startsWith("Use my referral code "));

  const int claims = requests("POST", "/v1/bonus");
  sheet.systemShareFinished(false);  // dismissed, or nothing could be shared
  // A request that must not happen can't be waited for, so twenty ticks give a wrongly sent claim
  // time to reach the log.
  for (int i = 0; i < 20; ++i) tick();
  EXPECT_EQ(requests("POST", "/v1/bonus"), claims);
  EXPECT_FALSE(appStore->bonusShared());
  EXPECT_FALSE(sheet.running());
  // A dismissed share also emits finished, so this signal alone doesn't mean that the bonus was
  // claimed.
  EXPECT_EQ(finished.size(), 1);

  // No new share() comes first: the reported success alone sets the shared flag, at once, and
  // sends a single claim.
  sheet.systemShareFinished(true);
  EXPECT_TRUE(appStore->bonusShared());
  ASSERT_TRUE(driveUntil([&] { return requests("POST", "/v1/bonus") == claims + 1; }));
}

}  // namespace
}  // namespace velmora::community
