// Each group of the provider's properties has a signal of its own: a typical change announces its
// group and leaves the bindings to every other group alone, while `changed()` still comes with
// every change.
#include <gtest/gtest.h>

#include <QMetaMethod>
#include <set>

#include "tests/app/state/provider_fixture.h"

namespace velmora::state::testing {
namespace {

const char* const kGroupSignals[] = {
    "sessionChanged",  "activityChanged",    "membershipChanged",   "nodeChoiceChanged",
    "bonusesChanged",  "orderFilterChanged", "deviceLimitChanged",  "walletChanged",
    "referralChanged", "commissionChanged",  "noticesStateChanged", "legalDocumentsChanged",
};

// Which group signals came, and how often `changed()` did, while it listened.
class GroupTrace {
 public:
  explicit GroupTrace(ApiProvider* p) : changes_(p, &ApiProvider::changed) {
    const QMetaObject* meta = p->metaObject();
    for (const char* name : kGroupSignals) {
      const int index = meta->indexOfSignal((std::string(name) + "()").c_str());
      EXPECT_GE(index, 0) << name;
      if (index >= 0)
        spies_.emplace_back(name, std::make_unique<QSignalSpy>(p, meta->method(index)));
    }
  }
  std::set<std::string> groups() const {
    std::set<std::string> out;
    for (const auto& [name, spy] : spies_)
      if (spy->count() > 0) out.insert(name);
    return out;
  }
  int changes() const { return static_cast<int>(changes_.count()); }
  void clear() {
    for (auto& [name, spy] : spies_) spy->clear();
    changes_.clear();
  }

 private:
  QSignalSpy changes_;
  std::vector<std::pair<std::string, std::unique_ptr<QSignalSpy>>> spies_;
};

TEST_F(ProviderTest, EachTypicalChangeAnnouncesItsOwnGroupAndNoOther) {
  startUp();
  signInDemo();
  // The loads that follow a sign-in (notices, the shop, the referral rules) end first.
  waitForQuiet();
  settleAll();
  struct Row {
    const char* change;
    std::function<void()> act;
    std::set<std::string> groups;
  } rows[] = {
      // A guarded load raises and lowers the loading flag.
      {"a wallet load",
       [&] { drive(provider->loadWallet()); },
       {"activityChanged", "walletChanged"}},
      {"the same wallet again", [&] { drive(provider->loadWallet()); }, {"activityChanged"}},
      {"a notice load", [&] { drive(provider->loadNotices()); }, {"noticesStateChanged"}},
      {"a notice read",
       [&] {
         QString unread;
         for (const auto& n : provider->notices())
           if (!n.read) unread = n.id;
         ASSERT_FALSE(unread.isEmpty());
         drive(provider->markNoticeRead(unread));
       },
       {"noticesStateChanged"}},
      // The user record comes again (its balance replaces the wallet's), with the membership
      // and the notices after it.
      {"a session refresh",
       [&] { drive(provider->verifySession()); },
       {"sessionChanged", "membershipChanged", "noticesStateChanged", "walletChanged"}},
      {"a membership refresh",
       [&] { drive(provider->refreshMembership()); },
       {"membershipChanged"}},
      {"a device load",
       [&] { drive(provider->loadDevices()); },
       {"activityChanged", "deviceLimitChanged"}},
      {"an order filter", [&] { provider->setOrderFilter("paid"); }, {"orderFilterChanged"}},
      {"a node choice", [&] { provider->selectNode("Japan_Auto"); }, {"nodeChoiceChanged"}},
      {"a bonus load", [&] { drive(provider->loadBonuses(true)); }, {"bonusesChanged"}},
      {"a referral statistics load",
       [&] { drive(provider->loadReferralStats()); },
       {"referralChanged"}},
      {"a downline load", [&] { drive(provider->loadDownline()); }, {"commissionChanged"}},
  };
  GroupTrace trace(provider.get());
  for (const auto& row : rows) {
    trace.clear();
    row.act();
    waitForQuiet();  // what the change started in the background belongs to it
    EXPECT_EQ(trace.groups(), row.groups) << row.change;
    EXPECT_GT(trace.changes(), 0) << row.change;  // the general signal comes all the same
  }
}

}  // namespace
}  // namespace velmora::state::testing
