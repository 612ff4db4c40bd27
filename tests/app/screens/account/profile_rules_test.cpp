// The profile side's display rules: the identifier and serial masks, the platform labels and
// icons, the membership badge and its colours, the registration date, and the membership status
// styles.
#include <gtest/gtest.h>

#include "app/screens/account/account_rules.h"
#include "app/screens/account/profile/profile_page_state.h"

namespace velmora::account {
namespace {

using common::Json;

// The mask needs five dash-separated parts. It then keeps the first and the fifth and puts one
// "****" in place of the rest, so a sixth part is dropped too. With four parts or fewer the id is
// shown whole: "no-dashes-here" has three and passes unchanged.
TEST(ProfileRules, DashedIdsAreMaskedFromTheirFifthPart) {
  struct Case {
    const char* id;
    const char* shown;
  } cases[] = {
      {"a-b-c-d-e", "a-****-e"},
      {"a-b-c-d-e-f", "a-****-e"},  // the fifth part, not the last
      {"a-b-c-d", "a-b-c-d"},
      {"no-dashes-here", "no-dashes-here"},
      {"plain", "plain"},
      {"", ""},
      {"123e4567-e89b-12d3-a456-426614174000", "123e4567-****-426614174000"},
  };
  for (const auto& c : cases) EXPECT_EQ(maskDashedId(c.id), c.shown) << c.id;
}

// Eight characters is the last length shown whole. From nine on, the first four and the last four
// stay around four bullets, so "ABCDEFGHI" hides a single "E"; the number of bullets does not tell
// how much was hidden.
TEST(ProfileRules, SerialsLongerThanEightShowTheirEnds) {
  EXPECT_EQ(maskSerial("ABCDEFGH"), "ABCDEFGH");
  EXPECT_EQ(maskSerial("ABCDEFGHI"), QStringLiteral(u"ABCD••••FGHI"));
  EXPECT_EQ(maskSerial(""), "");
}

// Label and icon follow separate rules, so each row checks both. "Windows 11" is not an exact name
// and keeps its own text, yet it contains "windows" and gets the monitor. "mac" is an exact name
// and becomes "macOS", but it is too short to match as "macos" and falls to the phone, the icon
// for unmatched systems and for the empty one.
TEST(ProfileRules, PlatformLabelsMatchExactlyAndIconsBySubstring) {
  struct Case {
    const char* system;
    const char* label;
    PlatformIcon icon;
  } cases[] = {
      {"Windows 11", "Windows 11", PlatformIcon::Monitor},
      {"windows", "Windows", PlatformIcon::Monitor},
      {"mac", "macOS", PlatformIcon::Phone},
      {"MacOS", "macOS", PlatformIcon::Laptop},
      {"iPadOS 17", "iPadOS 17", PlatformIcon::Phone},  // "ipados" holds no "ios"
      {"iOS", "iOS", PlatformIcon::PhoneWithHomeButton},
      {"ANDROID", "Android", PlatformIcon::Android},
      {"linux", "Linux", PlatformIcon::Monitor},
      {"mobile", "Mobile", PlatformIcon::Phone},
      {"Desktop", "Desktop", PlatformIcon::Phone},
      {"", "", PlatformIcon::Phone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platformLabel(c.system, nullptr), c.label) << c.system;
    EXPECT_EQ(platformIcon(c.system), c.icon) << c.system;
  }
}

// The text comes from the status and the colours come from that text. The refreshing flag matters
// just when there is no membership: an "active" one still reads "Member" while it is refreshed.
TEST(ProfileRules, MembershipBadgeAndItsColours) {
  struct Case {
    std::optional<Json> membership;
    bool refreshing;
    const char* badge;
    QColor from;
  } cases[] = {
      {Json{{"status", "active"}}, false, "Member", QColor("#063C43")},
      {Json{{"status", "trial"}}, false, "Trial", QColor("#007E83")},
      {Json{{"status", "ACTIVE"}}, false, "Expired", QColor("#78909C")},  // exact comparison
      {Json::object(), false, "Expired", QColor("#78909C")},              // no status
      {std::nullopt, false, "Expired", QColor("#78909C")},
      {std::nullopt, true, "", QColor("#78909C")},  // being refreshed: no pill yet
      {Json{{"status", "active"}}, true, "Member", QColor("#063C43")},
  };
  for (const auto& c : cases) {
    const QString badge = membershipBadgeText(c.membership, c.refreshing);
    EXPECT_EQ(badge, c.badge);
    // The computed text is passed on, as the page would do, so the empty text of a pending refresh
    // also has to yield a colour; it gets the same grey as "Expired".
    EXPECT_EQ(statusBadgeColors(badge).first, c.from) << c.badge;
  }
  // The lookup is asked here with the raw status word instead of a badge text, and it is the
  // second colour of the pair that is compared.
  EXPECT_EQ(statusBadgeColors("active").second, QColor("#38C7C1"));
}

// The text is cut by length and not parsed as a date, so the seven characters of "2023-05" come
// back whole. A missing and an empty date both take the fallback, which is cut in the same way; an
// empty fallback leaves nothing to show.
TEST(ProfileRules, RegistrationDatesShowAsTheirFirstTenCharacters) {
  const QString fallback = "2024-01-01T00:00:00.000Z";
  EXPECT_EQ(shortDateText(QString("2023-05-06T07:08:09Z"), fallback), "2023-05-06");
  EXPECT_EQ(shortDateText(QString(""), fallback), "2024-01-01");
  EXPECT_EQ(shortDateText(std::nullopt, fallback), "2024-01-01");
  EXPECT_EQ(shortDateText(QString("2023-05"), fallback), "2023-05");
  EXPECT_EQ(shortDateText(std::nullopt, QString()), "");
}

// The lookup ignores case, and an unknown status gives an empty optional instead of a default
// style. The assertions before each dereference stop the test if a style is absent.
TEST(ProfileRules, MembershipStatusStylesAreLookedUpLowerCased) {
  const auto active = membershipStatusStyle("Active");
  ASSERT_TRUE(active);
  EXPECT_EQ(active->primary.rgba(), 0xFFFFD700u);
  // rgba() packs alpha first, as 0xAARRGGBB. The border is the primary gold at alpha 0x4D, which
  // is 77 of 255 or about 30 percent.
  EXPECT_EQ(active->borderColor.rgba(), 0x4DFFD700u);
  const auto trial = membershipStatusStyle("trial");
  ASSERT_TRUE(trial);
  EXPECT_EQ(trial->cardGradient[1].rgba(), 0x0D03A9F4u);
  const auto expired = membershipStatusStyle("expired");
  ASSERT_TRUE(expired);
  EXPECT_EQ(expired->shadowColor.rgba(), 0x1A000000u);
  EXPECT_FALSE(membershipStatusStyle("pending"));
}

// A ticket counts when its status is "admin_responded" in any case. If its id has no seen time,
// that alone lights the badge and the responses are not needed; otherwise an operator reply must
// be strictly later than the seen time.
TEST(ProfileRules, TheSupportBadgeLightsOnlyForAnOperatorReplyAfterTheSeenTime) {
  const Json reply = Json::parse(R"([{"from": "user", "time": "2026-03-01T10:00:00Z"},
                                     {"from": "admin", "time": "2026-03-01T11:00:00Z"}])");
  // Id and responses are taken as Json so that rows can vary their type. The number 17 has to be
  // found under the text key "17", and the responses may be an array or a string holding one.
  auto ticket = [](Json id, const char* status, Json responses) {
    return Json{{"id", id}, {"status", status}, {"responses", responses}};
  };
  struct Case {
    const char* what;
    Json tickets;
    QMap<QString, QString> seen;
    bool badge;
  } cases[] = {
      {"never seen, no responses",
       Json::array({ticket(17, "Admin_Responded", Json::array())}),
       {},
       true},
      {"seen at the reply",
       Json::array({ticket(17, "admin_responded", reply)}),
       {{"17", "2026-03-01T11:00:00Z"}},
       false},
      {"reply a second after the seen time",
       Json::array({ticket(17, "admin_responded", reply)}),
       {{"17", "2026-03-01T10:59:59Z"}},
       true},
      {"responses as a JSON text",
       Json::array({ticket("a", "admin_responded", reply.dump())}),
       {{"a", "2026-03-01T10:59:59Z"}},
       true},
      {"undecodable responses",
       Json::array({ticket("a", "admin_responded", "[{")}),
       {{"a", "2026-03-01T10:59:59Z"}},
       false},
      {"a reply without from is the user's",
       Json::array(
           {ticket("a", "admin_responded", Json::parse(R"([{"time": "2026-03-02T00:00:00Z"}])"))}),
       {{"a", "2026-03-01T00:00:00Z"}},
       false},
      {"status not answered", Json::array({ticket(17, "open", reply)}), {}, false},
      {"no tickets", Json::array(), {}, false},
      {"not a list", Json{{"id", 1}}, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(anyTicketWithUnseenReply(c.tickets, c.seen), c.badge) << c.what;
  EXPECT_FALSE(anyTicketWithUnseenReply(std::nullopt, {}));
}

}  // namespace
}  // namespace velmora::account
