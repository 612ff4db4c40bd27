// A share made from the community's share-bonus sheet reaches the shop only through the
// app-state store: the shop's next return to the foreground reloads the bonuses once instead of
// the whole shop, and takes the mark so that the following return is an ordinary one.
#include <gtest/gtest.h>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/providers/host_services.h"
#include "app/common/providers/url_launcher.h"
#include "app/screens/community/share_bonus_state.h"
#include "app/screens/shop/shop_page_state.h"
#include "app/state/app_state_store.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora {
namespace {

using state::testing::ProviderTest;
namespace si = velmora::standin;
const std::string kApi(si::kApiHost);

class BonusShareTest : public ProviderTest {
 public:
  void SetUp() override {
    ProviderTest::SetUp();
    common::ClickThrottle::reset();
    common::QrkMessenger::instance()->reset();
    common::UrlLauncher::instance().clearRecorded();
    common::HostServices::instance().reset();
  }
  void TearDown() override {
    common::QrkMessenger::instance()->reset();
    common::UrlLauncher::instance().clearRecorded();
    ProviderTest::TearDown();
  }
  int fetches(const char* method, const char* path) {
    int n = 0;
    for (const auto& r : logged(kApi, path)) n += r.method == method;
    return n;
  }
};

TEST_F(BonusShareTest, TheShopSeesACommunityShareThroughTheStore) {
  startUp();
  signInDemo();
  drive(provider->loadShopData());
  shop::ShopPageState shopTab;
  shopTab.setProvider(provider.get());
  shopTab.loadAfterFirstFrame();
  settleAll();

  community::ShareBonusState sheet;
  sheet.setApi(provider.get());
  const int claims = fetches("POST", "/v1/bonus");
  drive(sheet.shareWith(2));  // a messenger share: the claim follows at once
  ASSERT_TRUE(driveUntil([&] { return fetches("POST", "/v1/bonus") > claims; }));
  settleAll();
  ASSERT_TRUE(appStore->bonusShared());

  // Within the shop's resume throttle an ordinary return asks nothing; the share's mark makes
  // this one reload the bonuses, and only them.
  const int bonuses = fetches("GET", "/v1/bonus");
  const int members = fetches("GET", "/v1/member");
  shopTab.handleShopResume();
  settleAll();
  EXPECT_EQ(fetches("GET", "/v1/bonus"), bonuses + 1);
  EXPECT_EQ(fetches("GET", "/v1/member"), members);
  EXPECT_FALSE(appStore->bonusShared()) << "the shop took the mark";

  shopTab.handleShopResume();
  settleAll();
  EXPECT_EQ(fetches("GET", "/v1/bonus"), bonuses + 1) << "the mark counts once";
}

}  // namespace
}  // namespace velmora
