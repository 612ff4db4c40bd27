// The support page's text rules as tables: refusal texts, status chips, list and chat times at
// their boundaries, the device footer, the conversation of a ticket, the counters, and the
// unseen-answer rule behind the unread markers.
#include "app/screens/community/support_rules.h"

#include <gtest/gtest.h>

#include "app/l10n/app_localizations_delegate.h"
#include "app/state/support_ticket_marks.h"

namespace velmora::community {
namespace {

// The null argument names no particular language. The expected texts in this file are the English
// ones, so the tests rely on English being what comes back for it.
const AppLocalizations& en() { return localizationsFor(nullptr); }

// Reads a fixed test time; a text without a zone counts as UTC. The parse result is dereferenced
// unchecked, so pass only valid ISO 8601 texts.
common::DateTime at(const char* iso) {
  return *common::DateTime::parseIso8601(QString::fromLatin1(iso), common::DateTime::NoZone::Utc);
}

TEST(SupportRules, RefusalTextsBecomeTheirMessages) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // Several rows match more than one rule, so they pin which rule wins. The daily limit beats both
  // the wait time and TooManyRequests: "Only one ticket per day; wait 5 minutes" never mentions
  // the 5 minutes. A length complaint is shown in the server's words only when a ": " separates it
  // from a prefix; the subject row has none and gets the generic text.
  const Case cases[] = {
      {"TooManyRequests: slow down", "Please wait"},
      {"TOOMANYREQUESTS", "Please wait"},
      {"Please wait 3 minutes", "Please wait 3 minutes before sending another message"},
      {"wait 12minutes please", "Please wait 12 minutes before sending another message"},
      {"Only one ticket per day; wait 5 minutes",
       "You can only create one ticket per day. Please try again tomorrow"},
      {"TooManyRequests: You can only open one ticket per day, please try again tomorrow",
       "You can only create one ticket per day. Please try again tomorrow"},
      {"BadRequest: content: must be at least 10 characters", "must be at least 10 characters"},
      {"ValidationError: title must be between 5 and 100", "title must be between 5 and 100"},
      {"The subject must have at least 5 characters", "Something went wrong"},
      {"Request timed out. Please try again.", "Something went wrong"},
      {"Server error occurred. Please try again later.", "Something went wrong"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(submitErrorMessage(en(), QString::fromUtf8(c.text)), QString::fromUtf8(c.shown))
        << c.text;
}

TEST(SupportRules, WaitMinutesReadsTheFirstNumberBeforeMinute) {
  // The number has to stand directly before "minute", with or without white space between, and the
  // first such match wins, so the 9 is ignored.
  EXPECT_EQ(waitMinutesFromError("wait 3 minutes, not 9 minutes"), 3);
  EXPECT_EQ(waitMinutesFromError("Wait 10\tminute"), 10);
  EXPECT_FALSE(waitMinutesFromError("wait a few Minutes"));
  EXPECT_FALSE(waitMinutesFromError("3 MINUTES"));  // the expression is case-sensitive
}

TEST(SupportRules, ValidationMessageDropsAtMostTwoLeadingParts) {
  EXPECT_EQ(validationMessageFromError("a: b"), "b");
  // Only "a" and "b" go. A later ": " belongs to the message itself and has to survive.
  EXPECT_EQ(validationMessageFromError("a: b: c: d"), "c: d");
  EXPECT_FALSE(validationMessageFromError("no separator here"));
}

TEST(SupportRules, StatusChipsFollowTheLowerCasedStatus) {
  struct Case {
    const char* status;
    QRgb colour;
    int icon;
    const char* label;
  };
  // Colours are written as alpha, red, green, blue with full alpha, the form rgba() returns. An
  // unknown status keeps the grey fallback but shows its own name in capitals; an empty one has no
  // name to show and reads UNKNOWN.
  const Case cases[] = {
      {"open", 0xFF4CAF50, 0xF192, "OPEN"},
      {"Admin_Responded", 0xFF2196F3, 0xF590, "RESPONDED"},
      {"user_responded", 0xFFFF9800, 0xF252, "PENDING"},
      {"CLOSED", 0xFFE57373, 0xF00D, "CLOSED"},
      {"escalated", 0xFF9E9E9E, 0xF059, "ESCALATED"},
      {"", 0xFF9E9E9E, 0xF059, "UNKNOWN"},
  };
  for (const Case& c : cases) {
    const auto style = ticketStatusStyle(c.status);
    EXPECT_EQ(style.colour.rgba(), c.colour) << c.status;
    EXPECT_EQ(style.icon, c.icon) << c.status;
    EXPECT_EQ(ticketStatusLabel(en(), c.status), c.label) << c.status;
  }
}

TEST(SupportRules, ListTimeIsRelativeUnderEightDaysThenTheLocalDate) {
  const auto now = at("2026-03-20T12:00:00Z");
  struct Case {
    std::optional<QString> text;
    const char* shown;
  };
  // Ages are cut down to whole units, not rounded: 1 hour 59 minutes 59 seconds is still "1h ago".
  // The switch to a date comes at exactly eight days, so one second separates "7d ago" from
  // "12/3/2026", written day first without padding. A text that does not parse is shown unchanged.
  const Case cases[] = {
      {std::nullopt, ""},
      {QStringLiteral("2026-03-20T11:59:31Z"), "Just now"},
      {QStringLiteral("2026-03-20T11:59:00"), "1m ago"},  // no zone: read as UTC
      {QStringLiteral("2026-03-20T10:00:01Z"), "1h ago"},
      {QStringLiteral("2026-03-21T12:00:00Z"), "Just now"},  // in the future
      {QStringLiteral("2026-03-12T12:00:01Z"), "7d ago"},    // 7 days 23 hours
      {QStringLiteral("2026-03-12T12:00:00Z"), "12/3/2026"},
      {QStringLiteral("2025-01-05T10:00:00Z"), "5/1/2025"},
      {QStringLiteral("not a time"), "not a time"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ticketListTime(en(), c.text, now), c.shown) << c.text.value_or("none").toStdString();
}

TEST(SupportRules, ChatTimeIsRelativeAtAnyAgeAndReadsSixFractionDigits) {
  const auto now = at("2026-03-20T12:00:00Z");
  EXPECT_EQ(chatMessageTime(en(), QStringLiteral("2026-02-18T12:00:00Z"), now), "30d ago");
  // The age is 4 minutes 59.9 seconds, cut down to 4. Had the seven fraction digits stopped the
  // parse, the raw text would have come back, as it does for "yesterday".
  EXPECT_EQ(chatMessageTime(en(), QStringLiteral("2026-03-20T11:55:00.1234567"), now), "4m ago");
  EXPECT_EQ(chatMessageTime(en(), QStringLiteral("2026-03-20T11:59:59.999999999Z"), now),
            "Just now");
  EXPECT_EQ(chatMessageTime(en(), QStringLiteral("yesterday"), now), "yesterday");
  EXPECT_EQ(chatMessageTime(en(), std::nullopt, now), "");
}

TEST(SupportRules, OnlyATrailingDeviceFooterIsRemoved) {
  const QString footer = QStringLiteral("\n\n---\nDevice: Linux desktop");
  EXPECT_EQ(stripDeviceFooter("It drops." + footer), "It drops.");
  // One extra newline after the footer already means it is not at the end, so the whole text stays
  // as it was.
  EXPECT_EQ(stripDeviceFooter("It drops." + footer + "\n"), "It drops." + footer + "\n");
  EXPECT_EQ(stripDeviceFooter("A" + footer + "\nmore"), "A" + footer + "\nmore");
  EXPECT_EQ(stripDeviceFooter("No footer"), "No footer");
}

TEST(SupportRules, TheConversationStartsWithTheTicketsOwnMessage) {
  struct Case {
    const char* ticket;
    std::vector<std::string> texts;
  };
  // The responses may be an array or a string that holds one as JSON. Elements that are not
  // objects, such as 3 and "x", are skipped without losing those after them. Unreadable responses
  // leave just the ticket's own message, which is present even when the ticket has no content.
  const Case cases[] = {
      {R"({"content":"Help\n\n---\nDevice: x","created_at":"2026-01-01T00:00:00"})", {"Help"}},
      {R"({"content":"Help","responses":"[{\"from\":\"support\",\"txt\":\"Hi\"},3,{\"txt\":\"Ok\"}]"})",
       {"Help", "Hi", "Ok"}},
      {R"({"content":"Help","responses":[{"txt":"a"},"x",{"txt":"b"}]})", {"Help", "a", "b"}},
      {R"({"content":"Help","responses":"not json"})", {"Help"}},
      {R"({"responses":7})", {""}},
  };
  for (const Case& c : cases) {
    const Json messages = buildConversation(Json::parse(c.ticket), false);
    // This has to stop the test on a mismatch, because the loop below indexes messages by the
    // expected count.
    ASSERT_EQ(messages.size(), c.texts.size()) << c.ticket;
    for (size_t i = 0; i < c.texts.size(); ++i)
      EXPECT_EQ(messages[i].value("txt", std::string("?")), c.texts[i]) << c.ticket;
    EXPECT_EQ(messages[0]["from"], "user");
  }
}

TEST(SupportRules, CountersChangeColourAtTheirThresholds) {
  // Each limit is exclusive: the value itself keeps the calmer level and the next character
  // changes it.
  EXPECT_EQ(subjectCounterLevel(80), CounterLevel::Muted);
  EXPECT_EQ(subjectCounterLevel(81), CounterLevel::Warning);
  EXPECT_EQ(messageCounterLevel(900), CounterLevel::Muted);
  EXPECT_EQ(messageCounterLevel(901), CounterLevel::Warning);
  EXPECT_EQ(messageCounterLevel(950), CounterLevel::Warning);
  EXPECT_EQ(messageCounterLevel(951), CounterLevel::Danger);
  EXPECT_EQ(replyCounterLevel(450), CounterLevel::Muted);
  EXPECT_EQ(replyCounterLevel(451), CounterLevel::Warning);
  EXPECT_EQ(replyCounterLevel(481), CounterLevel::Danger);
}

TEST(SupportRules, AnAnswerIsUnseenUntilItsTimeWasSeen) {
  Json ticket = Json::parse(R"({"id": 7, "status": "ADMIN_RESPONDED"})");
  // Only the first response counts as a staff answer, whatever the case of "Support". The later
  // user message and the one without a sender must not move the latest answer past 10:00. The list
  // is dumped to a string, so the string form of responses is read here too.
  ticket["responses"] = Json::parse(R"([{"from": "Support", "time": "2026-03-20T10:00:00"},
      {"from": "user", "time": "2026-03-20T11:00:00Z"}, {"time": "2026-03-20T12:00:00Z"}])")
                            .dump();
  struct Case {
    QMap<QString, QString> seen;
    bool unseen;
  };
  // Seen times are looked up by the ticket id as text, so an entry for "8" does nothing for ticket
  // 7. A seen time equal to the answer's time is enough, while an unreadable one counts as never
  // seen.
  const Case cases[] = {
      {{}, true},
      {{{"7", "garbage"}}, true},
      {{{"7", "2026-03-20T09:59:59Z"}}, true},
      {{{"7", "2026-03-20T10:00:00Z"}}, false},
      {{{"8", "2026-03-20T10:00:00Z"}}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(state::hasUnseenAdminReply(ticket, c.seen), c.unseen);
  EXPECT_EQ(state::latestAdminReplyTime(ticket)->toIso8601(), "2026-03-20T10:00:00.000Z");

  // The same staff answer is still in the list, but the status is checked as well: an open ticket
  // is not marked even with nothing seen.
  Json open = ticket;
  open["status"] = "open";
  EXPECT_FALSE(state::hasUnseenAdminReply(open, {}));
  // Without a staff message a seen ticket stays seen; a ticket never opened is unseen.
  Json noStaff = Json::parse(R"({"id": 7, "status": "admin_responded", "responses": []})");
  EXPECT_FALSE(state::hasUnseenAdminReply(noStaff, {{"7", "2026-03-20T10:00:00Z"}}));
  EXPECT_TRUE(state::hasUnseenAdminReply(noStaff, {}));
}

}  // namespace
}  // namespace velmora::community
