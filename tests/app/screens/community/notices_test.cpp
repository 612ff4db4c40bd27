// The notice bell, its pop-up decision with the per-user seen list, and the notices page's
// actions, against the operator stand-in over real HTTPS in virtual time.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QQuickItem>
#include <QSignalSpy>
#include <memory>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/screens/community/notice_bell_state.h"
#include "app/screens/community/notice_popup_tracker.h"
#include "app/screens/community/notices_page_state.h"
#include "tests/app/screens/community/notices_loaded.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::community {
namespace {

using namespace state::testing;

class NoticesTest : public ProviderTest {
 public:
  NoticePopupTracker& tracker = *NoticePopupTracker::instance();

  void SetUp() override {
    ProviderTest::SetUp();
    // Runs after the base has set up. The tracker, the shared refresh, the messenger and the
    // navigation record are process-wide, and several tests compare the record or the message
    // exactly.
    tracker.resetForTesting();
    NoticeBellState::resetSharedRefreshForTesting();
    common::QrkMessenger::instance()->reset();
    common::Navigation::instance()->clearRecorded();
  }
  void TearDown() override {
    common::QrkMessenger::instance()->reset();
    ProviderTest::TearDown();
  }
  // Worked out anew at each call because the key changes with the signed-in user; a value kept
  // from before the sign-in would name the bare key.
  QString seenKey() const { return NoticePopupTracker::seenIdsKey(provider.get()); }
  common::KeyValueStore* prefs() const { return appStore->preferences(); }
};

TEST_F(NoticesTest, TheSeenListIsPerUserAndKeepsTheNewest200) {
  EXPECT_EQ(seenKey(), "tarnwick.velmora.v1.notice_popup_seen_ids") << "no user: the bare key";
  startUp();
  signInDemo();
  EXPECT_EQ(seenKey(), "tarnwick.velmora.v1.notice_popup_seen_ids." + provider->userId());

  QStringList ids;
  // Numbers 0 to 199 and three letters make 203 entries, three above the limit.
  for (int i = 0; i < 200; ++i) ids << QString::number(i);
  ids << "a"
      << "b"
      << "c";
  tracker.saveSeenIds(prefs(), seenKey(), ids);
  const QStringList stored = tracker.loadSeenIds(prefs(), seenKey());
  ASSERT_EQ(stored.size(), 200);
  // Entries are dropped from the front, so "0", "1" and "2" go. The numbers 3 to 199 fill
  // positions 0 to 196, which puts the letters at 197 and after.
  EXPECT_EQ(stored.first(), "3") << "the oldest three went";
  EXPECT_EQ(stored.mid(197), (QStringList{"a", "b", "c"}));
}

TEST_F(NoticesTest, TheBadgeCountsUpTo99) {
  startUp();
  signInDemo();
  NoticeBellState bell;
  bell.setApi(provider.get());
  struct Case {
    int unread;
    const char* badge;
  };
  // Zero gives an empty text instead of "0", and 99 and 100 sit on the two sides of the point
  // where the badge stops counting.
  for (const Case& c : {Case{0, ""}, Case{7, "7"}, Case{99, "99"}, Case{100, "99+"}}) {
    answerWith(
        "GET", "/v1/notices/unread-count",
        R"({"code":0,"message":"","data":{"unread_count":)" + std::to_string(c.unread) + "}}");
    // The bell is not told anything directly: it reads the new count from the provider it was
    // given.
    ASSERT_TRUE(drive(provider->refreshUnreadNoticeCount()));
    EXPECT_EQ(bell.badgeText(), c.badge) << c.unread;
  }
}

TEST_F(NoticesTest, RefreshesFromTimersAndResumesAreSharedAndAtMostOneAMinute) {
  startUp();
  NoticeBellState first;
  NoticeBellState second;
  first.setApi(provider.get());
  second.setApi(provider.get());
  // The refusal must also leave the shared minute unused, or the first call after signing in would
  // be held back.
  EXPECT_FALSE(first.refreshUnreadThrottled()) << "signed out: nothing";
  signInDemo();
  // The sign-in may have asked for the count already, so requests are measured from here.
  const int before = count(si::kApiHost, "/v1/notices/unread-count");
  EXPECT_TRUE(first.refreshUnreadThrottled());
  EXPECT_FALSE(second.refreshUnreadThrottled()) << "the other bell within 60 s";
  time->advanceMillis(30'000);
  EXPECT_FALSE(first.refreshUnreadThrottled());
  // This is 61 s after the accepted refresh but only 31 s after the last refused one, so it also
  // shows that a refusal does not start the minute again.
  time->advanceMillis(31'000);
  EXPECT_TRUE(second.refreshUnreadThrottled());
  auto requests = [&] { return count(si::kApiHost, "/v1/notices/unread-count") - before; };
  // Five calls were made since the baseline and two were accepted, so two requests are expected,
  // from both bells together.
  ASSERT_TRUE(driveUntil([&] { return requests() == 2; }));
  // The first frame's refresh has no throttle.
  first.refreshUnreadOnFirstFrame();
  ASSERT_TRUE(driveUntil([&] { return requests() == 3; }));
}

TEST_F(NoticesTest, NewUnreadNoticesPopUpOnceWithTheNewestAndTheCountOfTheRest) {
  startUp();
  signInDemo();
  ASSERT_TRUE(testing::loadNoticesAfterSignIn(*this));
  ASSERT_EQ(provider->unreadNoticeCount(), 3);
  NoticeBellState bell;
  bell.setSettings(appStore.get());
  // The spy is connected before the provider is set, since that step schedules the check and an
  // earlier signal would be missed.
  QSignalSpy popups(&bell, &NoticeBellState::popupRequested);
  bell.setApi(provider.get());
  EXPECT_EQ(bell.scheduledPopupChecks(), 1) << "the first rebuild with unread notices";
  ASSERT_TRUE(driveUntil([&] { return popups.size() == 1; }));
  const QVariantMap newest = popups[0][0].toMap();
  // The second argument is how many unread notices remain besides the one shown: three less one.
  EXPECT_EQ(popups[0][1].toInt(), 2);
  QString latest;
  // The newest is worked out here independently of the bell. ISO 8601 stamps of the same form sort
  // as text in time order, so a string comparison is enough.
  for (const auto& n : provider->notices())
    if (!n.read && (latest.isEmpty() || n.createdAt.toIso8601() > latest))
      latest = n.createdAt.toIso8601();
  EXPECT_EQ(newest.value("created_at").toString(), latest) << "the newest of the three";
  // The two notices that were only counted are recorded along with the one shown; otherwise each
  // would pop up in turn later.
  EXPECT_EQ(tracker.loadSeenIds(prefs(), seenKey()).size(), 3) << "all three count as seen";

  // While the pop-up is open another decision shows nothing.
  EXPECT_FALSE(drive(bell.showUnseenNotices()));
  // Ends the pop-up as the closing dialog would. Until then, decisions are refused because one is
  // open, which says nothing about whether candidates are left.
  tracker.finishPopup();
  // Afterwards no candidate is left: one reload of the notices for this unread count, then none.
  const int loads = count(si::kApiHost, "/v1/notices");
  EXPECT_FALSE(drive(bell.showUnseenNotices()));
  EXPECT_EQ(count(si::kApiHost, "/v1/notices"), loads + 1);
  EXPECT_FALSE(drive(bell.showUnseenNotices()));
  EXPECT_EQ(count(si::kApiHost, "/v1/notices"), loads + 1) << "no second reload for the same count";
  EXPECT_EQ(popups.size(), 1);
}

TEST_F(NoticesTest, AThousandUnreadNoticesPopUpOnceAcrossBellsAndLaunches) {
  const int added = 1000;
  // Seeded before the start, so the notices are present in whatever load the sign-in begins.
  standin().model().change([&](si::OperatorState& s) {
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-30);
    for (int i = 0; i < added; ++i) {
      si::Notice n;
      n.id = 900000 + i;
      n.title = "Maintenance window " + std::to_string(i);
      n.content = "Servers in one region restart during the night.";
      n.createdAt = base.addSecs(i * 60).toString(Qt::ISODate).toStdString();
      n.updatedAt = n.createdAt;
      s.notices.push_back(n);
    }
  });
  startUp();
  signInDemo();
  ASSERT_TRUE(testing::loadNoticesAfterSignIn(*this));
  // Read from the provider because the demo member's own unread notices come on top of the
  // thousand added here.
  const int unread = provider->unreadNoticeCount();
  ASSERT_GE(unread, added);

  int shown = 0;
  // The first bell pops the newest up with the count of the rest; then other bells (tab
  // switches), a new sign-in's bell and a fresh launch (the process-wide values gone, the stored
  // list read again) show nothing.
  for (const char* moment : {"first bell", "tab switch", "another tab", "launch", "launch"}) {
    SCOPED_TRACE(moment);
    // Clears what the tracker holds in memory and leaves the preferences alone, as a restart
    // would. Staying quiet afterwards therefore depends on the stored list.
    if (std::string(moment) == "launch") tracker.resetForTesting();
    NoticeBellState bell;
    bell.setSettings(appStore.get());
    QSignalSpy popups(&bell, &NoticeBellState::popupRequested);
    bell.setApi(provider.get());
    // Setting the provider has scheduled a decision as well, so two may run for the same bell.
    // This one is driven directly to obtain its answer.
    const bool popped = drive(bell.showUnseenNotices());
    waitForQuiet();
    QCoreApplication::processEvents();
    // Checked after the scheduled decision had time to run: the signals must match the direct
    // answer, so a second pop-up from the other decision would fail here.
    ASSERT_EQ(popups.size(), popped ? 1 : 0) << "the bell's own decision showed nothing more";
    if (popped) {
      ++shown;
      EXPECT_EQ(popups[0][1].toInt(), unread - 1) << "once, for all of them";
      tracker.finishPopup();
    }
  }
  EXPECT_EQ(shown, 1);
  // The limit of 200 gives way while more notices than that are unread. Cutting the list to 200
  // would make the remaining ones look new at the next launch.
  EXPECT_GE(tracker.loadSeenIds(prefs(), seenKey()).size(), unread)
      << "every notice still unread stays in the seen list";

  // Once they are read, the list shrinks back to 200 at the next pop-up.
  ASSERT_TRUE(drive(provider->markAllNoticesRead()));
  // The list is trimmed when it is saved for a pop-up, so one fresh unread notice is needed to
  // cause another save.
  standin().model().change([&](si::OperatorState& s) {
    si::Notice n;
    n.id = 990000;
    n.title = "New locations";
    n.content = "Two more cities are online.";
    n.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    n.updatedAt = n.createdAt;
    s.notices.push_back(n);
  });
  ASSERT_TRUE(drive(provider->loadNotices()));
  ASSERT_EQ(provider->unreadNoticeCount(), 1);
  NoticeBellState bell;
  bell.setSettings(appStore.get());
  QSignalSpy popups(&bell, &NoticeBellState::popupRequested);
  bell.setApi(provider.get());
  ASSERT_TRUE(drive(bell.showUnseenNotices()));
  ASSERT_EQ(popups.size(), 1);
  // The new notice is the sole unread one, so nothing remains to be counted beside it.
  EXPECT_EQ(popups[0][1].toInt(), 0);
  tracker.finishPopup();
  const QStringList seen = tracker.loadSeenIds(prefs(), seenKey());
  EXPECT_EQ(seen.size(), NoticePopupTracker::kSeenLimit);
  // New ids go to the end and trimming takes from the front, so the notice just shown survives the
  // cut.
  EXPECT_EQ(seen.last(), "990000");
}

// The router as the bell's decision sees it: only its location.
class FixedLocation : public common::NavigationBackend {
 public:
  explicit FixedLocation(QString at) : at_(std::move(at)) {}
  // Going somewhere just changes the reported location, which lets a test move the bell between
  // pages without a router.
  void go(const QString& location) override { at_ = location; }
  void push(const QString&, std::function<void(const QVariant&)>) override {}
  void pop(const QVariant&) override {}
  bool canPop() const override { return false; }
  QString location() const override { return at_; }

 private:
  QString at_;
};

TEST_F(NoticesTest, APopUpWaitsUntilTheBellIsOnScreenAndGoesWithTheBell) {
  startUp();
  signInDemo();
  ASSERT_TRUE(testing::loadNoticesAfterSignIn(*this));
  ASSERT_EQ(provider->unreadNoticeCount(), 3);
  FixedLocation router(QStringLiteral("/dashboard"));
  common::Navigation::instance()->setBackend(&router);
  // Takes the router out on every way out of the test, including a failed assertion. It is
  // declared after the router and so destroyed first, which means navigation never points to a
  // router that is gone.
  struct Detach {
    ~Detach() { common::Navigation::instance()->setBackend(nullptr); }
  } detach;
  // In each case one condition fails while the other two hold, so the waiting can be put down to
  // that condition.
  struct Case {
    const char* what;
    const char* location;
    qreal pageOpacity;
    bool pageVisible;
  };
  for (const Case& c : {Case{"over the landing page", "/", 1.0, true},
                        Case{"its page still fading in", "/dashboard", 0.4, true},
                        Case{"its page under another one", "/dashboard", 1.0, false}}) {
    SCOPED_TRACE(c.what);
    tracker.resetForTesting();
    router.go(QString::fromLatin1(c.location));
    QQuickItem page;
    page.setOpacity(c.pageOpacity);
    page.setVisible(c.pageVisible);
    // The page owns this item, and the bell is declared later and destroyed earlier, so the bell
    // never outlives the item it watches.
    auto* bellItem = new QQuickItem(&page);
    bellItem->setParentItem(&page);
    NoticeBellState bell;
    bell.setSettings(appStore.get());
    bell.setView(bellItem);
    QSignalSpy popups(&bell, &NoticeBellState::popupRequested);
    bell.setApi(provider.get());
    ASSERT_EQ(bell.scheduledPopupChecks(), 1);
    // Runs through twenty poll intervals in virtual time. Events are processed between the jumps
    // so that each poll can run and arm the next.
    for (int i = 0; i < 20; ++i) {
      QCoreApplication::processEvents();
      jumpWhenQuiet(NoticeBellState::kOnScreenPollMs);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(popups.size(), 0) << "two seconds on, still waiting";
    // The pop-up is claimed when it is shown, not when the decision starts waiting; otherwise a
    // hidden bell could hold back a visible one.
    EXPECT_FALSE(tracker.inProgress()) << "a waiting decision blocks no other bell";
    EXPECT_TRUE(tracker.loadSeenIds(prefs(), seenKey()).isEmpty()) << "nothing counts as seen";

    // All three conditions are set right whichever one the case had broken, and the same waiting
    // decision must then go through without a new call to the bell.
    router.go(QStringLiteral("/dashboard"));
    page.setOpacity(1.0);
    page.setVisible(true);
    ASSERT_TRUE(driveUntil([&] { return popups.size() == 1; }));
    EXPECT_EQ(popups[0][1].toInt(), 2);
    tracker.finishPopup();
    // The tracker reset at the start of a round does not touch the stored list. Without this
    // removal, the next case would find its three notices already seen and have nothing to wait
    // for.
    prefs()->remove(seenKey());
  }

  // A bell that goes while its decision waits leaves the next bell free to show the notice.
  tracker.resetForTesting();
  router.go(QStringLiteral("/"));
  {
    QQuickItem page;
    auto* bellItem = new QQuickItem(&page);
    bellItem->setParentItem(&page);
    // Held by pointer so that the bell can be destroyed in the middle of its wait while its page
    // still exists.
    auto leaving = std::make_unique<NoticeBellState>();
    leaving->setSettings(appStore.get());
    leaving->setView(bellItem);
    QSignalSpy never(leaving.get(), &NoticeBellState::popupRequested);
    leaving->setApi(provider.get());
    QCoreApplication::processEvents();
    // One poll passes first, so the bell is destroyed while its decision is waiting and not before
    // it has begun.
    jumpWhenQuiet(NoticeBellState::kOnScreenPollMs);
    QCoreApplication::processEvents();
    EXPECT_EQ(never.size(), 0);
    leaving.reset();
  }
  router.go(QStringLiteral("/dashboard"));
  // Nothing was recorded as seen for the bell that left, so the same notices are still candidates.
  // This bell is given no view, and the dashboard location is already set.
  NoticeBellState next;
  next.setSettings(appStore.get());
  QSignalSpy popups(&next, &NoticeBellState::popupRequested);
  next.setApi(provider.get());
  EXPECT_TRUE(driveUntil([&] { return popups.size() == 1; }));
}

TEST_F(NoticesTest, TheBellLeadsToTheNoticesPageOrToSignIn) {
  NoticeBellState bell;
  // Without a provider the bell cannot know a signed-in user and leads to the sign-in page; the
  // same call after sign-in leads to the notices.
  bell.activate();
  startUp();
  signInDemo();
  bell.setApi(provider.get());
  bell.activate();
  EXPECT_EQ(common::Navigation::instance()->recorded(), (QStringList{"go /login", "go /notices"}));
}

TEST_F(NoticesTest, OnlyAnAdministratorPublishesAndAFailureKeepsTheForm) {
  startUp();
  signInDemo();
  NoticesPageState page;
  page.setApi(provider.get());
  QSignalSpy published(&page, &NoticesPageState::published);
  EXPECT_FALSE(drive(page.publishNotice("Maintenance tonight", "Servers restart at 02:00 UTC.")));
  EXPECT_EQ(common::QrkMessenger::instance()->barMessage(), "Unable to send notice.");

  // Signs in on the same provider the page already holds, so the page gains the right to publish
  // without being set up again.
  ASSERT_TRUE(drive(provider->login(si::kAdminUserEmail, si::kAdminUserPassword)));
  // The form's rule: 5 to 100 characters of title, at least 10 of message, both trimmed.
  EXPECT_FALSE(NoticesPageState::isValidNotice(" Four ", "Long enough content"));
  // One character above the upper limit of 100.
  EXPECT_FALSE(NoticesPageState::isValidNotice(QString(101, 'x'), "Long enough content"));
  // Eleven characters as typed but nine once trimmed, so it fails only if the spaces are left out
  // of the count.
  EXPECT_FALSE(NoticesPageState::isValidNotice("Maintenance", " 123456789 "));
  // Both fields sit exactly on their lower limits: five characters after trimming and ten without
  // any spaces.
  EXPECT_TRUE(NoticesPageState::isValidNotice("  Five5  ", "1234567890"));

  fault(
      std::string(si::kApiHost), "POST", "/v1/admin/notices",
      si::limited(
          si::textFault(500, R"({"code":500,"message":"Internal error"})", "application/json"), 1));
  page.publish("Maintenance tonight", "Servers restart at 02:00 UTC.");
  ASSERT_TRUE(driveUntil([&] { return published.size() == 1; }));
  EXPECT_FALSE(published[0][0].toBool()) << "the dialog stays open with its texts";
  page.publish("  Maintenance tonight ", "Servers restart at 02:00 UTC.");
  ASSERT_TRUE(driveUntil([&] { return published.size() == 2; }));
  EXPECT_TRUE(published[1][0].toBool());
  bool found = false;
  // Compares the whole title, so a notice stored with the typed spaces would not be found.
  for (const auto& n : provider->notices()) found = found || n.title == "Maintenance tonight";
  EXPECT_TRUE(found) << "published without the surrounding spaces, and the list reloaded";
}

TEST_F(NoticesTest, OpeningMarksOneReadAndMarkAllClearsTheCount) {
  startUp();
  signInDemo();
  ASSERT_TRUE(testing::loadNoticesAfterSignIn(*this));
  NoticesPageState page;
  page.setApi(provider.get());
  QString unreadId, readId;
  // Keeps the last read and the last unread id of the list. The read one may stay empty, which is
  // why its part below is conditional.
  for (const auto& n : provider->notices()) (n.read ? readId : unreadId) = n.id;
  ASSERT_FALSE(unreadId.isEmpty());
  // Counted over the whole host and not for one path, so a request of any kind for a read notice
  // would show.
  const int marks = count(si::kApiHost);
  if (!readId.isEmpty()) {
    drive(page.openNotice(readId, true));
    EXPECT_EQ(count(si::kApiHost), marks) << "a read notice calls nothing";
  }
  drive(page.openNotice(unreadId, false));
  // One of the three unread notices was opened. The other two are left for the call that marks all
  // of them.
  EXPECT_EQ(provider->unreadNoticeCount(), 2);
  drive(page.markAllRead());
  EXPECT_EQ(provider->unreadNoticeCount(), 0);
}

}  // namespace
}  // namespace velmora::community
