// Whole-app journeys of the community screens: a notice the administrator publishes reaches a
// member as one pop-up and on the notices page while the bell's count falls as notices are read;
// the bell stands in the dashboard's, the shop's and the profile's header, and a pop-up never
// covers the landing page; a support ticket's chat sends one reply for two quick presses of
// Enter, and a second new ticket on the same day is refused with the daily-limit text.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QQuickItem>
#include <QTest>
#include <functional>

#include "app/screens/community/notice_popup_tracker.h"
#include "app/state/api_provider.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/faults.h"
#include "tools/operator-standin/model.h"
#include "tools/operator-standin/service_data.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

namespace si = velmora::standin;

bool signIn(AppHarness& app, const char* email, const char* password) {
  return app.signIn(QString::fromLatin1(email), QString::fromLatin1(password));
}

// Requests of `method` to `path` the stand-in received since the log was last cleared.
int requestsTo(const std::string& method, const std::string& path) {
  int n = 0;
  for (const si::LoggedRequest& r : AppHarness::standin().requests().entries({}, path))
    if (r.method == method) ++n;
  return n;
}

// The harness leaves notice pop-ups out; a journey lets the bells open them from where they
// matter to it.
void letNoticesPopUp() {
  community::NoticePopupTracker::instance()->setSuppressedForTesting(false);
}

// The demo member, once the notices the sign-in loads in the background are the member's.
bool signInWithNotices(AppHarness& app) {
  return signIn(app, si::kDemoUserEmail, si::kDemoUserPassword) &&
         app.waitUntil([&] { return !app.apiProvider()->isLoadingNotices(); }, 15000) &&
         app.waitUntil([&] { return app.apiProvider()->unreadNoticeCount() == 3; }, 15000);
}

// Goes to a tab and lets the page that went be deleted at once (the location can change before
// the harness has turned the event loop).
bool goTo(AppHarness& app, const char* location) {
  app.go(QString::fromLatin1(location));
  const bool there = app.waitForLocation(QString::fromLatin1(location));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return there;
}

// From the support page's tabs: fills the new-ticket form and submits it; false (with the step
// that failed) when a step went wrong.
bool submitNewTicket(AppHarness& app, const char* subject, const char* message) {
  auto failed = [](const char* step) {
    ADD_FAILURE() << "the new ticket was not sent: " << step;
    return false;
  };
  if (!app.tap("support-tab-new")) return failed("no new-ticket tab");
  if (!app.waitFor("support-subject-field")) return failed("no form");
  app.settle(400);
  if (!app.type("support-subject-field", subject) || !app.type("support-message-field", message))
    return failed("the fields take no text");
  if (!app.tap("support-submit-button")) return failed("no submit button");
  return true;
}

// From the support page's tabs: sends the Oslo ticket and waits for the list; the new ticket's
// id at the service, "" when it went wrong.
std::string sendOsloTicket(AppHarness& app) {
  if (!submitNewTicket(app, "Cannot reach Oslo", "The Oslo location times out since this morning."))
    return {};
  if (!app.waitUntil([&] { return app.isShown("support-ticket-list"); }, 15000)) {
    ADD_FAILURE() << "the new ticket was not sent: the list did not come back";
    return {};
  }
  return AppHarness::standin().model().read([](const si::OperatorState& s) {
    for (const auto& t : s.service.tickets)
      if (t.subject == "Cannot reach Oslo") return std::to_string(t.id);
    return std::string();
  });
}

void pressReturn(AppHarness& app) { QTest::keyClick(app.window(), Qt::Key_Return); }

// Whether `item` lies inside the item with that objectName.
bool inside(QQuickItem* item, const QString& objectName) {
  for (QQuickItem* p = item; p != nullptr; p = p->parentItem())
    if (p->objectName() == objectName) return true;
  return false;
}

// A shown notice bell inside the item with that objectName, else null. Pages that went stay in
// the tree until their deferred deletion, which the harness's event processing does not run.
QQuickItem* bellInside(AppHarness& app, const QString& page) {
  std::function<QQuickItem*(QQuickItem*)> walk = [&](QQuickItem* item) -> QQuickItem* {
    if (item->objectName() == QLatin1String("notice-bell-button") && item->isVisible() &&
        inside(item, page))
      return item;
    for (QQuickItem* child : item->childItems())
      if (QQuickItem* found = walk(child)) return found;
    return nullptr;
  };
  return walk(app.window()->contentItem());
}

// The id of the stand-in's notice with that title, "" when there is none.
std::string noticeIdTitled(const std::string& title) {
  return AppHarness::standin().model().read([&](const si::OperatorState& s) {
    for (const si::Notice& n : s.notices)
      if (n.title == title) return std::to_string(n.id);
    return std::string();
  });
}

// Puts a new notice at the head of the service's list and returns its id.
std::string seedNotice(const std::string& title, const std::string& content) {
  AppHarness::standin().model().change([&](si::OperatorState& s) {
    si::Notice n;
    n.id = s.nextId++;
    n.title = title;
    n.content = content;
    n.createdAt = "2026-12-18T09:00:00Z";
    n.updatedAt = n.createdAt;
    s.notices.insert(s.notices.begin(), n);
    return 0;
  });
  return noticeIdTitled(title);
}

class CommunityJourneys : public ::testing::Test {
 protected:
  // The pop-up flag is process-wide: a pop-up left open when an earlier journey's window went
  // would hold every later decision back.
  void SetUp() override { community::NoticePopupTracker::instance()->resetForTesting(); }
  void TearDown() override { community::NoticePopupTracker::instance()->resetForTesting(); }
};

TEST_F(CommunityJourneys, APublishedNoticePopsUpOnceAndTheBellCountFallsAsItIsRead) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());

  // ---- the administrator publishes ----
  ASSERT_TRUE(signIn(app, si::kAdminUserEmail, si::kAdminUserPassword));
  ASSERT_TRUE(app.apiProvider()->isAdmin());
  app.push("/notices");
  ASSERT_TRUE(app.waitFor("notices-page"));
  ASSERT_TRUE(app.waitFor("notice-compose-button"));
  app.settle(600);
  ASSERT_TRUE(app.tap("notice-compose-button"));
  ASSERT_TRUE(app.waitFor("notice-compose-title"));
  app.settle(400);
  // Too short a text is refused in the form, without a request.
  AppHarness::standin().requests().clear();
  ASSERT_TRUE(app.tap("notice-compose-submit"));
  EXPECT_TRUE(app.waitFor("notice-compose-error"));
  EXPECT_EQ(requestsTo("POST", "/v1/admin/notices"), 0);
  ASSERT_TRUE(app.type("notice-compose-title", "Maintenance on Sunday"));
  ASSERT_TRUE(app.type("notice-compose-content",
                       "The Frankfurt nodes restart between 02:00 and 02:30 UTC."));
  ASSERT_TRUE(app.tap("notice-compose-submit"));
  ASSERT_TRUE(app.waitUntil([&] { return !app.isShown("notice-compose-title"); }, 15000));
  EXPECT_EQ(requestsTo("POST", "/v1/admin/notices"), 1);
  const std::string id = noticeIdTitled("Maintenance on Sunday");
  ASSERT_FALSE(id.empty());
  const QString card = QStringLiteral("notice-card-") + QString::fromStdString(id);
  EXPECT_TRUE(app.waitFor(card, 15000));

  // ---- the member sees it ----
  ASSERT_TRUE(app.signOutLocally());
  ASSERT_TRUE(goTo(app, "/dashboard"));
  letNoticesPopUp();
  ASSERT_TRUE(signIn(app, si::kDemoUserEmail, si::kDemoUserPassword));
  // Three seeded unread notices and the new one: the dashboard's bell shows the pop-up.
  ASSERT_TRUE(app.waitFor("notice-popup-more-unread", 15000));
  EXPECT_TRUE(bellInside(app, QStringLiteral("dashboard_page")));
  // The newest one pops up, with the three others counted.
  EXPECT_TRUE(app.isShown(QStringLiteral("notice-popup-item-") + QString::fromStdString(id)));
  EXPECT_TRUE(app.showsText("Maintenance on Sunday"));
  EXPECT_TRUE(app.textOf("notice-popup-more-unread").contains(QLatin1String("3")));
  EXPECT_EQ(app.textOf("notice-unread-badge-text"), "4");
  app.settle(400);
  ASSERT_TRUE(app.tap("notice-popup-close-button"));
  ASSERT_TRUE(app.waitUntil([&] { return !app.isShown("notice-popup-more-unread"); }));

  // Once: other bells, on other visits, show no pop-up for the same notices.
  ASSERT_TRUE(goTo(app, "/profile"));
  ASSERT_TRUE(app.waitFor("notice-bell-button", 15000));
  ASSERT_TRUE(goTo(app, "/shop"));
  ASSERT_TRUE(app.waitFor("notice-bell-button", 15000));
  ASSERT_TRUE(goTo(app, "/profile"));
  ASSERT_TRUE(app.waitFor("notice-bell-button", 15000));
  app.settle(2000);
  EXPECT_FALSE(app.isShown("notice-popup-more-unread"));
  EXPECT_FALSE(app.isShown("notice-popup-view-all"));

  // The bell leads to the notices page, where the notice is a card; opening it reads it.
  AppHarness::standin().requests().clear();
  ASSERT_TRUE(app.tap("notice-bell-button"));
  ASSERT_TRUE(app.waitFor("notices-page"));
  ASSERT_TRUE(app.waitFor(card, 15000));
  EXPECT_FALSE(app.isShown("notice-compose-button"));  // a member does not publish
  EXPECT_TRUE(app.isShown(QStringLiteral("notice-unread-") + QString::fromStdString(id)));
  app.settle(600);
  ASSERT_TRUE(app.tap(card));
  EXPECT_TRUE(app.waitUntil(
      [&] { return !app.isShown(QStringLiteral("notice-unread-") + QString::fromStdString(id)); },
      15000));
  EXPECT_EQ(requestsTo("POST", "/v1/notices/" + id + "/read"), 1);
  EXPECT_EQ(app.apiProvider()->unreadNoticeCount(), 3);

  ASSERT_TRUE(goTo(app, "/profile"));
  ASSERT_TRUE(app.waitFor("notice-bell-button", 15000));
  EXPECT_TRUE(app.waitUntil([&] { return app.textOf("notice-unread-badge-text") == "3"; }));
  EXPECT_FALSE(app.isShown("notice-popup-more-unread"));

  // Everything read: the badge goes.
  ASSERT_TRUE(app.tap("notice-bell-button"));
  ASSERT_TRUE(app.waitFor("notice-mark-all-read", 15000));
  app.settle(600);
  ASSERT_TRUE(app.tap("notice-mark-all-read"));
  EXPECT_TRUE(app.waitUntil([&] { return app.apiProvider()->unreadNoticeCount() == 0; }, 15000));
  ASSERT_TRUE(goTo(app, "/profile"));
  ASSERT_TRUE(app.waitFor("notice-bell-button", 15000));
  app.settle(600);
  EXPECT_FALSE(app.isShown("notice-unread-badge"));
}

TEST_F(CommunityJourneys, TheViewAllButtonOfThePopUpOpensTheNoticesPage) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(signInWithNotices(app));
  letNoticesPopUp();
  ASSERT_TRUE(goTo(app, "/profile"));
  ASSERT_TRUE(app.waitFor("notice-popup-view-all", 15000));
  // The newest of the three seeded notices, with the two others counted.
  EXPECT_TRUE(app.textOf("notice-popup-more-unread").contains(QLatin1String("2")))
      << app.textOf("notice-popup-more-unread").toStdString();
  app.settle(400);
  ASSERT_TRUE(app.tap("notice-popup-view-all"));
  ASSERT_TRUE(app.waitForLocation("/notices"));
  ASSERT_TRUE(app.waitFor("notices-page"));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("notice-popup-view-all"); }));
}

TEST_F(CommunityJourneys, TheBellStandsInTheHeadersOfTheDashboardTheShopAndTheProfile) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(signIn(app, si::kDemoUserEmail, si::kDemoUserPassword));
  struct Case {
    const char* location;
    const char* page;
  };
  // Each page made afresh after the sign-in (the landing left for the dashboard before it).
  for (const Case& c : {Case{"/shop", "shop_page"}, Case{"/profile", "profile_page"},
                        Case{"/dashboard", "dashboard_page"}}) {
    SCOPED_TRACE(c.location);
    ASSERT_TRUE(goTo(app, c.location));
    QQuickItem* bell = nullptr;
    ASSERT_TRUE(app.waitUntil(
        [&] { return (bell = bellInside(app, QString::fromLatin1(c.page))) != nullptr; }, 15000));
    // It works there: its badge counts the member's unread notices.
    auto* badge = bell->findChild<QQuickItem*>(QStringLiteral("notice-unread-badge-text"));
    ASSERT_NE(badge, nullptr);
    EXPECT_TRUE(app.waitUntil([&] { return badge->property("text").toString() == "3"; }, 15000));
  }
}

TEST_F(CommunityJourneys, APopUpWaitsUntilTheAppHasLeftTheLandingPage) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(signInWithNotices(app));
  letNoticesPopUp();
  // The seeded notices pop up first.
  ASSERT_TRUE(goTo(app, "/profile"));
  ASSERT_TRUE(app.waitFor("notice-popup-close-button", 15000));
  app.settle(400);
  ASSERT_TRUE(app.tap("notice-popup-close-button"));
  ASSERT_TRUE(app.waitUntil([&] { return !app.isShown("notice-popup-close-button"); }));

  // A new notice waits on the service while the app goes back through its landing page.
  const std::string id =
      seedNotice("Tokyo is back to full speed", "The extra capacity in Tokyo is live.");
  ASSERT_FALSE(id.empty());
  app.go("/");
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  ASSERT_TRUE(app.waitFor("landing-page"));
  bool overLanding = false;
  const QString item = QStringLiteral("notice-popup-item-") + QString::fromStdString(id);
  ASSERT_TRUE(app.waitUntil(
      [&] {
        const bool popup = app.isShown(item);
        if (popup && app.isShown("landing-page")) overLanding = true;
        return popup;
      },
      40000));
  EXPECT_FALSE(overLanding) << "the pop-up covered the landing page";
  EXPECT_EQ(app.location(), "/dashboard");
  EXPECT_FALSE(app.isShown("notice-popup-more-unread")) << "the others were seen before";
}

// The support page's chat with room for its composer and a few messages.
HarnessOptions tallerWindow() {
  HarnessOptions options;
  options.windowSize = QSize(1165, 900);
  return options;
}

TEST_F(CommunityJourneys, ANewTicketsChatSendsOneReplyForTwoQuickEnters) {
  AppHarness app(tallerWindow());
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(signIn(app, si::kDemoUserEmail, si::kDemoUserPassword));
  app.push("/support");
  ASSERT_TRUE(app.waitFor("support-tabs", 15000));
  app.settle(600);
  const std::string id = sendOsloTicket(app);
  ASSERT_FALSE(id.empty());
  const QString card = QStringLiteral("support-ticket-") + QString::fromStdString(id);
  ASSERT_TRUE(app.waitFor(card));
  app.settle(600);

  // Its chat: two quick presses of Enter send one reply.
  ASSERT_TRUE(app.tap(card));
  ASSERT_TRUE(app.waitFor("support-reply-field", 15000));
  EXPECT_EQ(app.textOf("support-title"), QStringLiteral("#") + QString::fromStdString(id));
  EXPECT_TRUE(app.waitForText("The Oslo location times out since this morning."));
  app.settle(400);
  AppHarness::standin().requests().clear();
  ASSERT_TRUE(app.type("support-reply-field", "It also happens on the mobile network."));
  pressReturn(app);
  pressReturn(app);
  ASSERT_TRUE(app.waitUntil([&] { return app.textOf("support-reply-field").isEmpty(); }, 15000));
  app.settle(1000);
  EXPECT_EQ(requestsTo("PUT", "/v1/ticket/" + id), 1);
  EXPECT_TRUE(app.waitForText("It also happens on the mobile network."));

  // A second new ticket the same day is refused.
  ASSERT_TRUE(app.tap("support-back-button"));
  ASSERT_TRUE(app.waitFor("support-tabs"));
  app.settle(1200);
  ASSERT_TRUE(submitNewTicket(app, "Another question", "Is there a family plan?"));
  EXPECT_TRUE(
      app.waitForText("You can only create one ticket per day. Please try again tomorrow", 15000));
}

TEST_F(CommunityJourneys, OneReplyForTwoQuickEntersAndOneNewTicketADay) {
  AppHarness app(tallerWindow());
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(signIn(app, si::kDemoUserEmail, si::kDemoUserPassword));
  app.push("/support");
  ASSERT_TRUE(app.waitFor("support-page"));
  ASSERT_TRUE(app.waitFor("support-ticket-7001", 15000));
  app.settle(600);

  // ---- the chat of a ticket ----
  ASSERT_TRUE(app.tap("support-ticket-7001"));
  ASSERT_TRUE(app.waitFor("support-reply-field", 15000));
  EXPECT_EQ(app.textOf("support-title"), "#7001");
  app.settle(400);
  AppHarness::standin().requests().clear();
  ASSERT_TRUE(app.type("support-reply-field", "Much better now, thank you."));
  pressReturn(app);
  pressReturn(app);
  ASSERT_TRUE(app.waitUntil([&] { return app.textOf("support-reply-field").isEmpty(); }, 15000));
  app.settle(1000);
  EXPECT_EQ(requestsTo("PUT", "/v1/ticket/7001"), 1);
  const size_t replies = AppHarness::standin().model().read([](const si::OperatorState& s) {
    for (const auto& t : s.service.tickets)
      if (t.id == 7001) return t.responses.size();
    return size_t{0};
  });
  EXPECT_EQ(replies, 3u);
  EXPECT_TRUE(app.waitForText("Much better now, thank you."));

  // ---- a new ticket, then a second one the same day ----
  ASSERT_TRUE(app.tap("support-back-button"));
  ASSERT_TRUE(app.waitFor("support-tabs"));
  app.settle(400);
  // The form is cleared and the list shows the new ticket first.
  const std::string newId = sendOsloTicket(app);
  ASSERT_FALSE(newId.empty());
  EXPECT_TRUE(app.waitFor(QStringLiteral("support-ticket-") + QString::fromStdString(newId)));
  EXPECT_TRUE(app.textOf("support-subject-field").isEmpty());

  app.settle(1200);  // past the submit button's throttle
  ASSERT_TRUE(submitNewTicket(app, "Another question", "Is there a family plan?"));
  EXPECT_TRUE(
      app.waitForText("You can only create one ticket per day. Please try again tomorrow", 15000));
  // The refused form keeps what was typed.
  EXPECT_EQ(app.textOf("support-subject-field"), "Another question");
  const int mine = AppHarness::standin().model().read([](const si::OperatorState& s) {
    int n = 0;
    for (const auto& t : s.service.tickets)
      if (t.subject == "Another question") ++n;
    return n;
  });
  EXPECT_EQ(mine, 0);
}

// A right-to-left override in a notice's title would turn the end of it round ("gnp.exe" would
// read "exe.png"): the card shows the title without it, isolated from what is around it.
TEST_F(CommunityJourneys, ANoticeTitleWithADirectionOverrideIsShownInItsOwnOrder) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  const std::string id =
      seedNotice("Your invoice \u202Egnp.exe", "Open the attachment \u202Etxt.exe to read it.");
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(signIn(app, si::kDemoUserEmail, si::kDemoUserPassword));
  ASSERT_TRUE(goTo(app, "/notices"));
  ASSERT_TRUE(app.waitFor(QStringLiteral("notice-card-") + QString::fromStdString(id), 15000));
  QQuickItem* titleItem = app.find(QStringLiteral("notice-title-") + QString::fromStdString(id));
  ASSERT_NE(titleItem, nullptr);
  const QString title = titleItem->property("text").toString();
  EXPECT_EQ(title, QString::fromUtf16(u"\u2068Your invoice gnp.exe\u2069"));
  EXPECT_FALSE(title.contains(QChar(0x202E)));
  EXPECT_TRUE(app.showsText("Open the attachment txt.exe to read it."));
}

}  // namespace
}  // namespace velmora::e2e
