// The support page's state against the operator stand-in over real HTTPS, in virtual time: the
// ticket list and its cache, a failed reload that keeps both, the new-ticket form's checks and the
// daily limit, the chat with its 10 s refresh and seen marks, and replies (one in flight).
#include <gtest/gtest.h>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/click_throttle.h"
#include "app/screens/community/support_page_state.h"
#include "app/screens/community/support_rules.h"
#include "app/state/support_ticket_marks.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::community {
namespace {

using state::testing::ProviderTest;
using namespace state::testing;

// Exercises the support page's state from loading the ticket list to opening a chat, refreshing it
// and replying. Each test gets a fresh page joined to the provider and the settings store, then
// checks what the user would see (lists and bar message), what is cached and how many requests the
// service received. Tickets must be loaded before one can be picked by its row. The click throttle
// and the messenger are shared between tests and reset in SetUp; tests that submit or fail
// repeatedly also reset them between steps.
class SupportPageTest : public ProviderTest {
 public:
  std::unique_ptr<SupportPageState> page;

  void SetUp() override {
    ProviderTest::SetUp();
    common::ClickThrottle::reset();
    common::QrkMessenger::instance()->reset();
    page = std::make_unique<SupportPageState>();
    page->setApi(provider.get());
    page->setSettings(appStore.get());
  }
  void TearDown() override {
    // The page was given plain pointers to the provider and the store, so it goes before the base
    // class takes the fixture down.
    page.reset();
    common::QrkMessenger::instance()->reset();
    ProviderTest::TearDown();
  }
  // The text now in the message bar; after a messenger reset, an empty result means nothing has
  // been shown since.
  QString shown() const { return common::QrkMessenger::instance()->barMessage(); }
  // Finds a ticket by id so that tests don't rely on the list's order; -1 means it is not there. A
  // row is only good until the list changes.
  int rowOf(int64_t id) const {
    const Json& list = page->tickets()->records();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]["id"] == id) return static_cast<int>(i);
    return -1;
  }
};

TEST_F(SupportPageTest, TheListIsLoadedAndCachedAndAFailedReloadKeepsBoth) {
  startUp();
  signInDemo();
  drive(page->loadSupportTickets());
  EXPECT_FALSE(page->isLoading());
  ASSERT_EQ(page->tickets()->count(), 2);
  ASSERT_TRUE(appStore->cachedSupportTickets().has_value());
  EXPECT_EQ(appStore->cachedSupportTickets()->size(), 2u);

  // Only reads of the list fail from here on. The first load has already filled both the list and
  // the cache, so there is something to lose.
  fault(std::string(si::kApiHost), "GET", "/v1/ticket",
        si::textFault(500, R"({"code":500,"message":"Internal error"})", "application/json"));
  drive(page->loadSupportTickets());
  EXPECT_EQ(page->tickets()->count(), 2) << "a failed reload keeps the list on screen";
  EXPECT_EQ(appStore->cachedSupportTickets()->size(), 2u) << "and its cached copy";
  EXPECT_FALSE(shown().isEmpty()) << "the failure is shown";
}

TEST_F(SupportPageTest, TheFormChecksItsFieldsAndTheServiceAllowsOneTicketADay) {
  startUp();
  signInDemo();
  drive(page->loadSupportTickets());
  int submitted = 0;
  QObject::connect(page.get(), &SupportPageState::ticketSubmitted, [&] { ++submitted; });

  struct Refused {
    const char* subject;
    const char* content;
    const char* shown;
  };
  // Each row fails a different check. "Help" has 4 characters, one too few. " Hello " has exactly
  // 5 once trimmed and passes, so there the blank content causes the refusal.
  const Refused refused[] = {
      {"   ", "Some words", "Please fill in all required fields"},
      {"Help", "Some words", "Subject must be at least 5 characters"},
      {" Hello ", "  ", "Please fill in all required fields"},
  };
  for (const Refused& r : refused) {
    // Without this reset the throttle would swallow the next submission as a quick second tap, and
    // no message would appear to compare.
    common::ClickThrottle::reset();
    common::QrkMessenger::instance()->reset();
    drive(page->submitTicket(r.subject, r.content));
    EXPECT_EQ(shown(), r.shown) << r.subject;
  }
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket"), 1) << "only the list was fetched";

  common::ClickThrottle::reset();
  // Moving to tab 1 first makes the later check for tab 0 prove that a successful submission
  // switches back to the list.
  page->setCurrentTab(1);
  common::QrkMessenger::instance()->reset();
  drive(page->submitTicket(" Hello ", "The app stays on connecting."));
  EXPECT_EQ(shown(), "Your support request has been submitted successfully");
  EXPECT_EQ(submitted, 1);
  EXPECT_EQ(page->currentTab(), 0);
  ASSERT_EQ(page->tickets()->count(), 3);
  EXPECT_EQ(page->tickets()->records()[0]["subject"], "Hello") << "the new ticket comes first";
  EXPECT_EQ(appStore->cachedSupportTickets()->size(), 3u);

  // A second tap within a second sends nothing.
  drive(page->submitTicket("Another one", "A second question today."));
  EXPECT_EQ(page->tickets()->count(), 3);

  // With the throttle cleared, the same text gets past the double-tap guard and meets the daily
  // limit. The bar message tells the two apart, since the throttled tap is not expected to add a
  // ticket or a message.
  common::ClickThrottle::reset();
  common::QrkMessenger::instance()->reset();
  drive(page->submitTicket("Another one", "A second question today."));
  EXPECT_EQ(shown(), "You can only create one ticket per day. Please try again tomorrow");
  EXPECT_EQ(submitted, 1);
  EXPECT_EQ(page->tickets()->count(), 3);
}

TEST_F(SupportPageTest, TheChatRefreshesEveryTenSecondsAndMarksTheAnswerSeen) {
  startUp();
  signInDemo();
  drive(page->loadSupportTickets());
  const int row = rowOf(7001);
  ASSERT_GE(row, 0);
  // get() returns a copy of the row, so the unread state is asked again with a fresh copy after
  // the ticket has been opened.
  const QVariantMap card = page->tickets()->get(row);
  EXPECT_TRUE(page->isUnread(card)) << "the support answer was never seen";

  drive(page->openTicket(page->tickets()->records()[static_cast<size_t>(row)]));
  EXPECT_TRUE(page->hasOpenTicket());
  EXPECT_EQ(page->messages()->count(), 3) << "own message, follow-up, answer";
  EXPECT_FALSE(page->isUnread(page->tickets()->get(row))) << "opening marks the answer seen";
  EXPECT_TRUE(page->refreshTimerActive());

  // The support staff answer again; the next tick brings it in.
  standin().model().change([](si::OperatorState& s) {
    for (auto& t : s.service.tickets)
      if (t.id == 7001) t.responses.push_back({"support", "2099-01-01T00:00:00.000000Z", "Fixed."});
    return 0;
  });
  const int before = count(si::kApiHost, "/v1/ticket");
  // Virtual time moves by exactly one refresh interval, so exactly one more list request is
  // expected. The chat is refreshed by reading the ticket list again.
  time->advanceMillis(SupportPageState::kChatRefreshMs);
  ASSERT_TRUE(driveUntil([&] { return page->messages()->count() == 4; }));
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket"), before + 1);
  // An answer that arrives while the chat is open is marked as seen too. The mark is kept under
  // the ticket id as text, with the time cut from six decimals to three.
  EXPECT_EQ(appStore->ticketSeenMap().value("7001"), "2099-01-01T00:00:00.000Z");

  // With a ticket open this closes the chat; the timer has to stop with it, or the page would go
  // on polling for a chat no longer on screen.
  page->closeTicketOrPop();
  EXPECT_FALSE(page->hasOpenTicket());
  EXPECT_FALSE(page->refreshTimerActive());
  EXPECT_EQ(page->messages()->count(), 0);
}

TEST_F(SupportPageTest, OneReplyIsSentAtATimeAndTheFieldIsClearedOnlyWhenAccepted) {
  startUp();
  signInDemo();
  drive(page->loadSupportTickets());
  drive(page->openTicket(page->tickets()->records()[static_cast<size_t>(rowOf(7001))]));
  int cleared = 0;
  QObject::connect(page.get(), &SupportPageState::replySent, [&] { ++cleared; });

  // Enter twice while the first reply is out: one request.
  auto& first = start(page->sendReply("Thanks, it is better now."));
  auto& second = start(page->sendReply("Thanks, it is better now."));
  ASSERT_TRUE(driveUntil([&] { return first.done() && second.done(); }));
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket/7001"), 1);
  EXPECT_EQ(cleared, 1);
  EXPECT_EQ(page->messages()->count(), 4);
  EXPECT_EQ(page->messages()->records().back()["txt"], "Thanks, it is better now.");
  // An accepted reply must reach the cached list as well as the open chat, or reopening from the
  // cache would lose it. The copy keeps the data alive through the loop.
  const Json cached = *appStore->cachedSupportTickets();
  bool inCache = false;
  for (const Json& t : cached)
    if (t["id"] == 7001) inCache = responsesOf(t).back()["txt"] == "Thanks, it is better now.";
  EXPECT_TRUE(inCache);

  // Blank replies send nothing; a refusal keeps the text in the field.
  drive(page->sendReply("   "));
  // The service answers 429 without storing the reply, so the user's text would be lost if the
  // field were cleared here.
  fault(std::string(si::kApiHost), "PUT", "/v1/ticket/7001",
        si::withoutActing(
            si::textFault(429, R"({"code":429,"message":"TooManyRequests"})", "application/json")));
  drive(page->sendReply("One more thing"));
  EXPECT_EQ(shown(), "Please wait");
  EXPECT_EQ(cleared, 1);
  // Two requests in total: the accepted reply and the refused one. The blank reply added none.
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket/7001"), 2);
}

// How often the service's ticket holds the user's message `text`.
int heldOnService(si::OperatorStandin& standin, int64_t ticket, const std::string& text) {
  // Counts in the service's own records, so a reply stored twice shows up as 2 even if the page
  // displays it once.
  return standin.model().read([&](const si::OperatorState& s) {
    int n = 0;
    for (const si::TicketRecord& t : s.service.tickets)
      if (t.id == ticket)
        for (const si::TicketMessage& m : t.responses) n += m.from == "user" && m.txt == text;
    return n;
  });
}

TEST_F(SupportPageTest, AReplyWhoseAnswerWentWrongIsLookedUpAndNeverSentTwice) {
  // The service took the reply, then answered 500; or it failed before it took it.
  const si::Fault failure =
      si::textFault(500, R"({"code":500,"message":"Internal Server Error"})", "application/json");
  // Each write fault works once, so a later attempt in the same case gets through. The first
  // stores the reply and spoils only the answer; the second stores nothing.
  const si::Fault lostAnswer = si::limited(failure, 1);
  const si::Fault notTaken = si::limited(si::withoutActing(failure), 1);
  struct Case {
    const char* what;
    si::Fault write;
    bool readsFail;  // the chat cannot be read either, until the test lets it
    bool taken;
  };
  const Case cases[] = {
      {"taken, the answer lost", lostAnswer, false, true},
      {"not taken", notTaken, false, false},
      {"taken, and the chat cannot be read at first", lostAnswer, true, true},
  };
  startUp();
  signInDemo();
  drive(page->loadSupportTickets());
  drive(page->openTicket(page->tickets()->records()[static_cast<size_t>(rowOf(7001))]));
  int cleared = 0;
  QObject::connect(page.get(), &SupportPageState::replySent, [&] { ++cleared; });
  const std::string put = "/v1/ticket/7001";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The running number makes each text unique. Copies are counted by their text, so a repeated
    // one would also match the reply of an earlier case.
    const std::string text = "Still slow tonight, attempt " + std::to_string(++n);
    const QString reply = QString::fromStdString(text);
    const int puts = count(si::kApiHost, put);
    const int clearedBefore = cleared;
    // Counts the matches instead of stopping at the first, to catch a reply that is shown twice.
    auto shownCopies = [&] {
      int copies = 0;
      for (const Json& m : page->messages()->records()) copies += m["txt"] == text;
      return copies;
    };
    common::QrkMessenger::instance()->reset();
    fault(std::string(si::kApiHost), "PUT", put, c.write);
    // Unlike the write fault, this one has no limit and lasts until it is removed below, so the
    // page can't find out whether its reply arrived.
    if (c.readsFail)
      fault(std::string(si::kApiHost), "GET", "/v1/ticket",
            si::textFault(503, R"({"code":503,"message":"Service Unavailable"})",
                          "application/json"));

    drive(page->sendReply(reply));
    // One request even after a failure: the page never repeats the write by itself.
    EXPECT_EQ(count(si::kApiHost, put), puts + 1);
    EXPECT_EQ(heldOnService(standin(), 7001, text), c.taken ? 1 : 0);
    // Here the chat could be read after the failed answer and held the reply, so the page treats
    // it as sent. The other cases go on because their text is still in the field.
    if (c.taken && !c.readsFail) {
      EXPECT_EQ(cleared, clearedBefore + 1) << "the chat showed it: the field is cleared";
      EXPECT_EQ(shownCopies(), 1);
      EXPECT_TRUE(shown().isEmpty()) << shown().toStdString();
      continue;
    }
    EXPECT_EQ(shown(), "Something went wrong");
    EXPECT_EQ(cleared, clearedBefore) << "the text stays in the field";
    EXPECT_EQ(shownCopies(), 0);

    // Send again. While the chat still cannot be read, nothing goes out.
    if (c.readsFail) {
      common::QrkMessenger::instance()->reset();
      // The earlier attempt may have been stored, so sending again blindly could duplicate it. The
      // count stays at one request until the chat can be read.
      drive(page->sendReply(reply));
      EXPECT_EQ(count(si::kApiHost, put), puts + 1);
      EXPECT_EQ(shown(), "Something went wrong");
      EXPECT_EQ(cleared, clearedBefore);
      standin().faults().remove(std::string(si::kApiHost), "GET", "/v1/ticket");
    }
    // Then the chat decides: a reply it holds is shown and not sent again; a missing one goes.
    drive(page->sendReply(reply));
    // A reply the service already held needs no second request, so the count stays at puts + 1.
    // One it never took is sent again, giving puts + 2. Either way the service ends up with a
    // single copy.
    EXPECT_EQ(count(si::kApiHost, put), puts + (c.taken ? 1 : 2));
    EXPECT_EQ(heldOnService(standin(), 7001, text), 1);
    EXPECT_EQ(cleared, clearedBefore + 1);
    EXPECT_EQ(shownCopies(), 1);
  }
}

TEST_F(SupportPageTest, AClosedTicketTakesNoReply) {
  startUp();
  signInDemo();
  drive(page->loadSupportTickets());
  drive(page->openTicket(page->tickets()->records()[static_cast<size_t>(rowOf(7002))]));
  drive(page->sendReply("Hello again"));
  EXPECT_EQ(shown(), "This ticket is closed. Please open a new one.");
  // No request went out at all, so the page itself refuses the reply, without asking the service.
  EXPECT_EQ(count(si::kApiHost, "/v1/ticket/7002"), 0);
}

}  // namespace
}  // namespace velmora::community
