// The rule-set refresh as a connection drives it: the tunnel provider starts it 600 s into a
// connection (virtual time), the files come from the operator stand-in over real HTTPS, and the
// 24-hour gate holds back a second connection on the same day.
#include <gtest/gtest.h>

#include "app/tunnel/qrk_provider.h"
#include "tests/app/tunnel/config/rule_set_fixture.h"
#include "tests/app/tunnel/fake_host.h"

namespace velmora::tunnel {
namespace {

using namespace velmora::tunnel::testing;

struct DailyRefreshTest : RuleSetFilesTest {
  void SetUp() override {
    RuleSetFilesTest::SetUp();
    host = std::make_unique<FakeHost>(messenger.hostEnd());
    host->answers["getQrkStatus"] = Answer::ok(engine::EncodableValue("STOPPED"));
    client = std::make_unique<QrkServiceClient>(messenger.appEnd());
    provider = std::make_unique<QrkProvider>(*client);  // the real refresh
    ASSERT_TRUE(processEventsUntil([&] { return host->listening(); }));
  }
  void TearDown() override {
    provider.reset();
    client.reset();
    host.reset();
    RuleSetFilesTest::TearDown();
  }
  void state(const std::string& s) {
    host->sendState(s);
    ASSERT_TRUE(
        processEventsUntil([&] { return provider->status() == QString::fromStdString(s); }));
  }
  // One connection that stays up for ten minutes; answers how many rule-set requests it made.
  size_t connectionOfTenMinutes() {
    standin().requests().clear();
    state("STARTED");
    time->advanceMillis(599'999);
    EXPECT_FALSE(RuleSetFiles::refreshRunning());
    time->advanceMillis(1);
    EXPECT_TRUE(provider->ruleSetsRefreshed());
    // The downloads run on real sockets: wait for the run to end before time moves on.
    EXPECT_TRUE(processEventsUntil([] { return !RuleSetFiles::refreshRunning(); }, 30000));
    state("STOPPED");
    return ruleRequests().size();
  }

  engine::Messenger messenger;
  std::unique_ptr<FakeHost> host;
  std::unique_ptr<QrkServiceClient> client;
  std::unique_ptr<QrkProvider> provider;
};

TEST_F(DailyRefreshTest, OncePerConnectionAndOncePerDay) {
  RuleSetFiles::setUrlCache(urls);  // as the preparation before the start leaves it
  EXPECT_EQ(connectionOfTenMinutes(), 2u);
  for (const char* name : si::kRuleSetFileNames)
    EXPECT_TRUE(isValidRuleSetFile(file(QString::fromLatin1(name)))) << name;
  // A second connection the same day: the refresh starts, the gate holds it back.
  time->advanceMillis(3'600'000);
  EXPECT_EQ(connectionOfTenMinutes(), 0u);
  // The next day it asks again, with the entity tags (nothing changed: 304, files kept).
  time->setNowMicros(time->nowMicros() + 86'400'000'000LL);
  EXPECT_EQ(connectionOfTenMinutes(), 2u);
  for (const auto& r : ruleRequests()) EXPECT_EQ(r.status, 304);
}

}  // namespace
}  // namespace velmora::tunnel
