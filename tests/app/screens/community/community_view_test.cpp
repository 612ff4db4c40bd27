// The notice bell, the notices page and the support page as a user meets them: loaded offscreen
// over the real provider against the operator stand-in, found by their view keys and tapped.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>
#include <cmath>

#include "app/common/providers/host_services.h"
#include "app/screens/community/notice_bell_state.h"
#include "app/screens/community/notice_popup_tracker.h"
#include "app/screens/community/referral_page_state.h"
#include "tests/app/screens/community/notices_loaded.h"
#include "tests/app/screens/page_view_fixture.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AccountPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_CommunityPlugin)

namespace velmora::community {
namespace {

using namespace state::testing;

class CommunityViewTest : public screens::testing::PageViewTest {
 public:
  // The name passed to the base goes with the pages loaded below: the bell, notices, support and
  // referral pages here, the device page under "Account" in the second fixture.
  CommunityViewTest() : PageViewTest(QStringLiteral("Community")) {}

  // The tracker and the shared refresh live for the whole process, not for one fixture. Without
  // these resets, a pop-up left open or a refresh made by an earlier test could keep the bell
  // quiet in the next one.
  void SetUp() override {
    PageViewTest::SetUp();
    NoticePopupTracker::instance()->resetForTesting();
    NoticeBellState::resetSharedRefreshForTesting();
  }
};

// Walks one ticket from the list into its chat and back. The unread mark is read before opening
// and again after returning, so the test covers the list's update as well as the chat.
TEST_F(CommunityViewTest, TheSupportPageListsOpensAndAnswersATicket) {
  startUp();
  signInDemo();
  load("SupportPage.qml");
  ASSERT_TRUE(shows("support-ticket-7001"));
  EXPECT_TRUE(item("support-ticket-unread-7001")->isVisible()) << "an unseen answer is marked";
  tap(item("support-ticket-7001"));
  ASSERT_TRUE(shows("support-chat"));
  EXPECT_EQ(item("support-title")->property("text").toString(), "#7001");
  // The tabs give way to the chat while a ticket is open, which is why their return is what shows
  // the list is back.
  EXPECT_FALSE(item("support-tabs")->isVisible());

  type(item("support-reply-field"), "It is better now, thank you.");
  tap(item("support-send-button"));
  ASSERT_TRUE(driveUntil([&] {
    return item("support-reply-field")->property("text").toString().isEmpty();
  })) << "the field is cleared once the reply was accepted";
  // Opening the ticket and sending the reply together account for one request on this exact path;
  // a repeated load of the ticket would raise the count.
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket/7001"), 1);

  tap(item("support-back-button"));
  ASSERT_TRUE(shows("support-tabs"));
  EXPECT_FALSE(item("support-ticket-unread-7001")->isVisible()) << "seen once opened";
}

// Submits two tickets in a row: the first must clear the form and lead back to the list, the
// second must be refused with the daily limit's message and leave the form alone.
TEST_F(CommunityViewTest, ANewTicketIsAcceptedOnceADay) {
  startUp();
  signInDemo();
  load("SupportPage.qml");
  ASSERT_TRUE(shows("support-ticket-7001"));
  tap(item("support-tab-new"));
  ASSERT_TRUE(shows("support-submit-button"));
  type(item("support-subject-field"), "Cannot connect at the hotel");
  type(item("support-message-field"), "The app stays on connecting since this morning.");
  tap(item("support-submit-button"));
  // The count takes no method and covers the whole test, so a single request on this path is not
  // enough to end the wait.
  ASSERT_TRUE(driveUntil([&] { return count(si::kApiHost, "/v1/ticket") >= 2; }));
  // Nothing is tapped between the submission and this wait, so the page has to return to the
  // ticket list by itself.
  ASSERT_TRUE(driveUntil([&] { return anywhere("support-ticket-list")->isVisible(); }));
  EXPECT_TRUE(item("support-subject-field")->property("text").toString().isEmpty());

  tap(item("support-tab-new"));
  type(item("support-subject-field"), "A second question");
  type(item("support-message-field"), "Another thing I wanted to ask today.");
  // The second submission follows the first closely. Clearing the throttle keeps it from being
  // dropped as a repeated tap, and clearing the messenger keeps an older message from ending the
  // wait below.
  common::ClickThrottle::reset();
  common::QrkMessenger::instance()->reset();
  tap(item("support-submit-button"));
  ASSERT_TRUE(driveUntil([&] {
    return common::QrkMessenger::instance()->barMessage() ==
           "You can only create one ticket per day. Please try again tomorrow";
  }));
  EXPECT_EQ(item("support-subject-field")->property("text").toString(), "A second question")
      << "a refusal keeps the form as typed";
}

// The message fields take Enter for their own use but hand Tab on: a keyboard user reaches the
// button after them, and Shift+Tab comes back, with no tab character typed on the way.
TEST_F(CommunityViewTest, TabLeavesTheMessageFieldsForTheirButtons) {
  startUp();
  signInDemo();
  load("SupportPage.qml");
  ASSERT_TRUE(shows("support-ticket-7001"));
  tap(item("support-tab-new"));
  ASSERT_TRUE(shows("support-message-field"));
  type(item("support-message-field"), "The app stays on connecting.");
  QTest::keyClick(view.get(), Qt::Key_Tab);
  EXPECT_EQ(view->activeFocusItem(), item("support-submit-button"));
  // Two steps back are needed: the first goes from the button to the message field, the second
  // from there to the subject field. This shows that the message field lets Shift+Tab through as
  // well.
  QTest::keyClick(view.get(), Qt::Key_Backtab);
  QTest::keyClick(view.get(), Qt::Key_Backtab);
  EXPECT_EQ(view->activeFocusItem(), item("support-subject-field"));
  EXPECT_EQ(item("support-message-field")->property("text").toString(),
            "The app stays on connecting.");

  // The second half repeats the check for the reply field in the chat, which is a different field
  // from the one on the new ticket form.
  tap(item("support-tab-tickets"));
  tap(item("support-ticket-7001"));
  ASSERT_TRUE(shows("support-chat"));
  // Both items are kept as pointers because focus is compared by identity, and the chat stays open
  // until the end of the test.
  QQuickItem* reply = item("support-reply-field");
  QQuickItem* send = item("support-send-button");
  type(reply, "Thanks");
  QTest::keyClick(view.get(), Qt::Key_Tab);
  ASSERT_EQ(view->activeFocusItem(), send);
  EXPECT_TRUE(send->findChild<QQuickItem*>("focus_ring")->isVisible()) << "Tab shows the ring";
  QTest::keyClick(view.get(), Qt::Key_Backtab);
  EXPECT_EQ(view->activeFocusItem(), reply);
  EXPECT_EQ(reply->property("text").toString(), "Thanks");
  // The Shift+Tab check moved focus back to the field, so Tab is pressed again before Space;
  // otherwise Space would only type a blank into the reply.
  QTest::keyClick(view.get(), Qt::Key_Tab);
  QTest::keyClick(view.get(), Qt::Key_Space);
  ASSERT_TRUE(driveUntil([&] { return reply->property("text").toString().isEmpty(); }))
      << "Space on the button sends the reply";
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket/7001"), 1);
}

TEST_F(CommunityViewTest, TheBellCountsUnreadNoticesAndPopsTheNewestUpOnce) {
  startUp();
  signInDemo();
  // The notices are loaded before the bell exists, so the bell already finds unread ones when it
  // is built and needs no later reload to show its badge and pop-up.
  ASSERT_TRUE(testing::loadNoticesAfterSignIn(*this));
  load("NoticeBell.qml");
  ASSERT_TRUE(shows("notice-unread-badge"));
  // The demo member starts with three unread notices. The badge counts all three, while the pop-up
  // shows one and reports the other two.
  EXPECT_EQ(item("notice-unread-badge-text")->property("text").toString(), "3");
  ASSERT_TRUE(shows("notice-popup-more-unread")) << "the pop-up shows the newest notice";
  EXPECT_EQ(anywhere("notice-popup-more-unread")->property("text").toString(),
            "2 more unread in your inbox");
  tap(anywhere("notice-popup-view-all"));
  // The tracker counts a pop-up as in progress until it has closed, so this waits for the closing
  // to finish before the bell underneath is tapped.
  ASSERT_TRUE(driveUntil([&] { return !NoticePopupTracker::instance()->inProgress(); }));
  EXPECT_EQ(common::Navigation::instance()->recorded(), QStringList{"go /notices"});

  // The record is not cleared in between, so the expected list holds the pop-up's navigation
  // followed by the bell's own.
  tap(item("notice-bell-button"));
  EXPECT_EQ(common::Navigation::instance()->recorded(),
            (QStringList{"go /notices", "go /notices"}));
}

TEST_F(CommunityViewTest, TheNoticesPageMarksReadAndHidesPublishingFromMembers) {
  startUp();
  signInDemo();
  load("NoticesPage.qml");
  // The page's own first load has ended, so the list no longer moves under the pointer.
  ASSERT_TRUE(
      driveUntil([&] { return provider->notices().size() > 0 && !provider->isLoadingNotices(); }));
  QString unreadId;
  // Takes the first unread notice in the provider's order, so the test depends on no fixed notice
  // id.
  for (const auto& n : provider->notices())
    if (!n.read && unreadId.isEmpty()) unreadId = n.id;
  ASSERT_TRUE(shows("notice-card-" + unreadId));
  EXPECT_FALSE(item("notice-compose-button")->isVisible()) << "members do not publish";
  EXPECT_TRUE(item("notice-mark-all-read")->isVisible());
  EXPECT_TRUE(item("notice-unread-" + unreadId)->isVisible());

  tap(item("notice-card-" + unreadId));
  // One of the three unread notices was opened, leaving two. The card's mark gets its own wait
  // because the item may follow the provider's count a little later.
  ASSERT_TRUE(driveUntil([&] { return provider->unreadNoticeCount() == 2; }));
  ASSERT_TRUE(driveUntil([&] { return !item("notice-unread-" + unreadId)->isVisible(); }));

  tap(item("notice-mark-all-read"));
  ASSERT_TRUE(driveUntil([&] { return provider->unreadNoticeCount() == 0; }));
  // With nothing left to mark, the button itself disappears; it was visible while unread notices
  // remained.
  EXPECT_FALSE(item("notice-mark-all-read")->isVisible());
}

// Goes through the ways to pass a referral on: copying the code, saving the poster by button and
// by key, capturing it at two pixel ratios, and copying from the share dialog. It ends by visiting
// the remaining tabs.
TEST_F(CommunityViewTest, TheReferralPageCopiesSharesAndSavesThePoster) {
  startUp();
  signInDemo();
  QTemporaryDir pictures;
  QStringList saved;
  // Only the image-saving backend is replaced; the other two are passed empty. The replacement
  // writes a real file, so the test can decode what the page produced.
  common::HostServices::instance().setBackends(
      {}, {}, [&](QByteArray png, QString name) -> QCoro::Task<common::SavedImage> {
        const QString path = pictures.path() + "/" + name + ".png";
        QFile file(path);
        // A short write counts as a failure too, so a path enters the list only after all the
        // bytes were accepted.
        if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
          co_return common::SavedImage{std::nullopt, "save_failed"};
        // The coroutine never suspends, so the file object is destroyed, and its data flushed,
        // before the waiting test looks at the list and opens the image.
        saved << path;
        co_return common::SavedImage{path, {}};
      });
  load("ReferralPage.qml");
  ASSERT_TRUE(driveUntil([&] { return provider->referralCode().size() > 3; }));
  const QString code = provider->referralCode();
  ASSERT_TRUE(shows("referral-code-text"));
  EXPECT_EQ(item("referral-code-text")->property("text").toString(), code);

  tap(item("referral-code-copy"));
  // The copy button puts the bare code on the clipboard, unlike the share dialog further down,
  // whose text must contain the site's host.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), code);

  ASSERT_TRUE(shows("referral-poster-save"));
  QQuickItem* capture = item("referral-poster-capture");
  tap(item("referral-poster-save"));
  ASSERT_TRUE(driveUntil([&] { return saved.size() == 1; }));
  const QImage png(saved.first());
  ASSERT_FALSE(png.isNull());
  // The button saves at three times the item's size, and a fractional result is rounded up: a
  // width of 320.5 gives 961.5 and so 962 pixels.
  EXPECT_EQ(png.width(), static_cast<int>(std::ceil(capture->width() * 3)));
  EXPECT_TRUE(QFileInfo(saved.first()).fileName().startsWith("velmora_referral_"));
  // The capture is made at the pixel ratio asked for, not at the screen's.
  for (const qreal ratio : {2.0, 3.0}) {
    // An empty optional means that the capture has not answered yet, which differs from an answer
    // with no bytes. The callback writes to this local, so the wait must end before the loop round
    // does.
    std::optional<QByteArray> shot;
    auto capturing = ReferralPageState::capturePng(capture, ratio);
    capturing.then([&](QByteArray bytes) { shot = std::move(bytes); });
    ASSERT_TRUE(driveUntil([&] { return shot.has_value(); }));
    const QImage image = QImage::fromData(*shot, "PNG");
    EXPECT_EQ(image.size(), QSize(static_cast<int>(std::ceil(capture->width() * ratio)),
                                  static_cast<int>(std::ceil(capture->height() * ratio))))
        << "ratio " << ratio;
  }
  // Where a long press saves with the mouse, Enter saves with the keyboard.
  item("referral-poster")->forceActiveFocus(Qt::TabFocusReason);
  QTest::keyClick(view.get(), Qt::Key_Return);
  ASSERT_TRUE(driveUntil([&] { return saved.size() == 2; }));

  // The share dialog offers copying the code and link.
  tap(item("referral-web-link-box")->findChild<QQuickItem*>("referral-link-share"));
  ASSERT_TRUE(shows("share-target-copy"));
  tap(anywhere("share-target-copy"));
  ASSERT_TRUE(driveUntil([&] {
    // Splitting the address at slashes gives the scheme with its colon as section 0, an empty text
    // as section 1 and the host as section 2. Matching the host alone leaves the wording of the
    // shared text open.
    return QGuiApplication::clipboard()->text().contains(
        ReferralPageState::siteUrl().section('/', 2, 2));
  }));

  // Waits until the dialog's items are gone, so that the following taps reach the tabs and not the
  // closing dialog.
  ASSERT_TRUE(driveUntil([&] { return anywhere("share-target-copy") == nullptr; }));
  for (int tab = 1; tab < 4; ++tab) {
    tap(item(QStringLiteral("referral-tab-%1").arg(tab)));
    ASSERT_TRUE(driveUntil([&] { return view->rootObject()->isVisible(); }));
  }
  // The loop ended on tab 3, so the earnings card is looked for on the last tab visited.
  ASSERT_TRUE(shows("referral-earnings-card"));
  // The saving backend holds references to this test's folder and list, so it is taken out before
  // those locals are destroyed.
  common::HostServices::instance().reset();
}

// ---- long lists ----

constexpr int kLongList = 1000;

// A thousand of every list the demo member can be shown: notices, tickets, devices, members of
// the downline and commission entries.
void seedLongLists(si::OperatorStandin& standin) {
  // Tickets, devices, downline members and commissions are tied to the demo member through this
  // id; the notices carry no user.
  const int64_t demo = standin.model().userByEmail(si::kDemoUserEmail)->id;
  standin.model().change([&](si::OperatorState& s) {
    // Entries are one minute apart from sixty days ago. A thousand of them span under 17 hours, so
    // all of them lie in the past and no two share a time.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-60);
    for (int i = 0; i < kLongList; ++i) {
      const std::string at = base.addSecs(i * 60).toString(Qt::ISODate).toStdString();
      const std::string n = std::to_string(i);
      si::Notice notice;
      // Each kind of record has its own block of ids, here 800000 to 800999, so the seeded kinds
      // do not overlap one another.
      notice.id = 800000 + i;
      notice.title = "Notice " + n;
      notice.content = "Planned maintenance in one region.";
      notice.createdAt = notice.updatedAt = at;
      s.notices.push_back(notice);
      si::TicketRecord ticket;
      ticket.id = 600000 + i;
      ticket.userId = demo;
      ticket.subject = "Question " + n;
      ticket.content = "How do I change the location?";
      ticket.createdAt = ticket.updatedAt = at;
      s.service.tickets.push_back(ticket);
      si::DeviceRecord device;
      device.id = 700000 + i;
      device.userId = demo;
      device.name = "Laptop " + n;
      device.serial = "serial-" + n;
      device.system = "linux";
      device.createdAt = device.updatedAt = at;
      s.service.devices.push_back(device);
      si::ReferralLink member;
      member.id = 500000 + i;
      // The commission added at the end of the same round names this user id again, which ties
      // each earning to its downline member.
      member.userId = 400000 + i;
      member.referrerId = demo;
      member.code = "LONG" + n;
      member.createdAt = member.updatedAt = at;
      s.service.referrals.push_back(member);
      s.service.commissions.push_back({300000 + i, demo, 400000 + i, 100 + i, 1, at});
    }
  });
}

// Items below `from` whose objectName is `prefix` followed by a number: the delegates made.
int made(QQuickItem* from, const QString& prefix) {
  // Also covers a view that has no content item yet: it counts as zero, so a caller can keep
  // polling.
  if (from == nullptr) return 0;
  int n = 0;
  const QString name = from->objectName();
  if (name.startsWith(prefix)) {
    bool number = false;
    // The rest of the name must be a number as a whole. With the prefix "support-ticket-", the
    // name "support-ticket-7001" counts, while "support-ticket-unread-7001" leaves "unread-7001"
    // and does not, so a row's inner items are not counted as rows.
    name.mid(prefix.size()).toLongLong(&number);
    n += number ? 1 : 0;
  }
  // Follows the visual tree and ignores visibility, so rows that were created but are hidden or
  // outside the viewport count as well.
  for (QQuickItem* child : from->childItems()) n += made(child, prefix);
  return n;
}

TEST_F(CommunityViewTest, AThousandTicketsNoticesMembersAndEarningsBuildOnlyWhatIsShown) {
  startUp();
  signInDemo();
  // After the sign-in, which a thousand devices would refuse.
  seedLongLists(standin());
  struct Case {
    const char* page;
    int tab;  // the referral page's tab, or -1
    const char* prefix;
    int atMost;
  };
  // The limits leave room for the visible rows and some kept beyond the edge, yet stay far below a
  // thousand, so a list that builds all its rows fails clearly.
  const Case cases[] = {
      {"SupportPage.qml", -1, "support-ticket-", 40},
      {"NoticesPage.qml", -1, "notice-card-", 40},
      {"ReferralPage.qml", 2, "referral-downline-row-", 10},
      {"ReferralPage.qml", 3, "referral-history-row-", 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.page) + " " + c.prefix);
    load(c.page);
    if (c.tab >= 0) {
      ASSERT_TRUE(shows(QStringLiteral("referral-tab-%1").arg(c.tab)));
      tap(item(QStringLiteral("referral-tab-%1").arg(c.tab)));
    }
    const QString prefix = QString::fromLatin1(c.prefix);
    ASSERT_TRUE(driveUntil([&] { return made(view->contentItem(), prefix) > 0; }));
    // The first row ends the wait above, but others may still be on their way. Counting at that
    // moment could pass the upper limit merely by being early.
    waitForQuiet();
    const int n = made(view->contentItem(), prefix);
    EXPECT_LE(n, c.atMost) << n << " of " << kLongList << " made";
    // Drops the page with its rows before the next one is loaded, which matters most for the two
    // cases that use the same page.
    view.reset();
  }
}

class AccountListTest : public screens::testing::PageViewTest {
 public:
  AccountListTest() : PageViewTest(QStringLiteral("Account")) {}
};

TEST_F(AccountListTest, AThousandDevicesBuildOnlyTheTilesOnScreenInOneScrollThatAPullReloads) {
  startUp();
  signInDemo();
  // After the sign-in, which a thousand devices would refuse.
  seedLongLists(standin());
  load("DevicesPage.qml");
  ASSERT_TRUE(shows("device-tile-0"));
  // Strictly more than the seeded thousand, so the demo member's own device has to be in the list
  // too.
  ASSERT_TRUE(driveUntil([&] { return provider->devices().size() > kLongList; }));
  waitForQuiet();
  EXPECT_LE(made(view->contentItem(), "device-tile-"), 40);

  // The page still scrolls as one: to the end of the list, where the last tile is made.
  auto* list = qobject_cast<QQuickItem*>(item("devices_list"));
  ASSERT_NE(list, nullptr);
  // Tiles are named by their position from zero, so the last one is the size less one: 1001
  // devices end at tile 1000.
  const int last = static_cast<int>(provider->devices().size()) - 1;
  QMetaObject::invokeMethod(list, "positionViewAtEnd");
  ASSERT_TRUE(shows(QStringLiteral("device-tile-%1").arg(last)));
  // Counted again at the far end: a list that kept all the tiles it passed would meet the limit at
  // the top and exceed it here.
  EXPECT_LE(made(view->contentItem(), "device-tile-"), 40);

  // Back at the top, a pull down reloads the list.
  QMetaObject::invokeMethod(list, "positionViewAtBeginning");
  waitForQuiet();
  // Taken after the list has settled at the top, so a request made earlier cannot pass for the one
  // the pull causes.
  const int loads = count(si::kApiHost, "/v1/device");
  // Mouse events use window coordinates, so a point 40 pixels below the list's top edge is mapped
  // to the scene first.
  const QPoint from = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
  QTest::mousePress(view.get(), Qt::LeftButton, {}, from);
  // Thirty small moves of 10 pixels, 5 ms apart, make up the drag. A single jump to the end would
  // not resemble a pull that the list can follow.
  for (int dy = 10; dy <= 300; dy += 10) QTest::mouseMove(view.get(), from + QPoint(0, dy), 5);
  QTest::mouseRelease(view.get(), Qt::LeftButton, {}, from + QPoint(0, 300));
  EXPECT_TRUE(driveUntil([&] { return count(si::kApiHost, "/v1/device") > loads; }));
}

}  // namespace
}  // namespace velmora::community
