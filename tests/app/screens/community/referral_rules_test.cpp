// The referral rules as tables: the two link forms and the host-name check, the commission
// levels and next tier (thresholds of 0 included), the downline order, history lines, and the
// share-bonus message and messenger addresses.
#include "app/screens/community/referral_rules.h"

#include <gtest/gtest.h>

#include "app/common/format/currency_texts.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/community/referral_page_state.h"

namespace velmora::community {
namespace {

// Calls the referral functions directly, with no page, server or clock, and compares what they
// return with fixed expectations. The link and commission tests come first, then the downline, the
// poster days, the history texts, the share messages and the money format. Cases sit in local
// tables, and the loops print a value from the row on failure, so a new case is usually one more
// row. The expected words are the English ones from localizationsFor(nullptr), so changing those
// texts changes these expectations too.
const AppLocalizations& en() { return localizationsFor(nullptr); }

TEST(ReferralLinks, WebAndShortLinksFollowTheCodeAndTheSite) {
  struct Case {
    const char* code;
    const char* site;
    const char* web;
  };
  // The code is trimmed, the host is lower-cased and a final slash is dropped before "/r/" and the
  // code are added. A code of nothing but dots counts as no code, which leaves the site address
  // alone. For "A B" the new segments go after the existing path "/en", the query "?ref=app" stays
  // behind them, the fragment "#top" is dropped and the space becomes %20. A port is kept.
  const Case cases[] = {
      {"AB12", "https://www.velmora.test", "https://www.velmora.test/r/AB12"},
      {" AB12 ", "https://WWW.Velmora.test/", "https://www.velmora.test/r/AB12"},
      {"...", "https://www.velmora.test", "https://www.velmora.test"},
      {"", "https://www.velmora.test/en", "https://www.velmora.test/en"},
      {"A B", "https://www.velmora.test/en?ref=app#top",
       "https://www.velmora.test/en/r/A%20B?ref=app"},
      {"AB12", "https://site.test:8443", "https://site.test:8443/r/AB12"},
  };
  for (const Case& c : cases) EXPECT_EQ(buildReferralWebLink(c.code, c.site), c.web) << c.code;

  struct Short {
    const char* code;
    const char* domain;
    const char* link;
  };
  // Only the host of the domain setting is used: scheme, path, query, fragment and surrounding
  // spaces go, and the result is https even for an http setting. The last five rows must give an
  // empty link rather than a broken one: no host, a code without usable characters, an "@", a
  // space inside the name, and a label that begins and ends with a hyphen.
  const Short shorts[] = {
      {"AB12", "go.velmora.test", "https://go.velmora.test/13011911/AB12"},
      {"AB12", "HTTPS://Go.Velmora.TEST/path?q=1#f", "https://go.velmora.test/13011911/AB12"},
      {" AB12 ", "  http://go.velmora.test  ", "https://go.velmora.test/13011911/AB12"},
      {"AB12", "https://", ""},
      {"...", "go.velmora.test", ""},
      {"AB12", "evil.test@other.test", ""},
      {"AB12", "go velmora.test", ""},
      {"AB12", "-bad-.test", ""},
  };
  for (const Short& s : shorts)
    EXPECT_EQ(buildReferralShortLink(s.code, s.domain), s.link) << s.domain;

  // Blank entries in the list are passed over, so the third domain supplies the link; an empty
  // list gives an empty link.
  EXPECT_EQ(referralShortLinkFor("AB12", {"", "   ", "Go.Velmora.test"}),
            "https://go.velmora.test/13011911/AB12");
  EXPECT_EQ(referralShortLinkFor("AB12", {}), "");
}

TEST(ReferralTiers, LevelCardsAndTheNextTier) {
  // The indirect_commission lists grow from none to four entries, so level N has one direct card
  // and N-1 indirect ones. Platinum gives its threshold as a plain number and the others as an
  // object, which covers both accepted shapes.
  const Json rewards = Json::parse(R"([
    {"name":"Bronze","direct_commission":10,"indirect_commission":[],"threshold":{"member":0,"commission":0}},
    {"name":"Silver","direct_commission":12,"indirect_commission":[3],"threshold":{"member":10,"commission":10000}},
    {"name":"Gold","direct_commission":15,"indirect_commission":[5,2],"threshold":{"member":30,"commission":50000}},
    {"name":"Platinum","direct_commission":18,"indirect_commission":[6,3,1],"threshold":20},
    {"name":"Diamond","direct_commission":20,"indirect_commission":[8,4,2,1],"threshold":{"member":0,"commission":0}}])");
  struct Case {
    int64_t level;
    size_t cards;
    const char* next;
  };
  // Level 1 expects no next tier although Silver follows it in the list, level 5 has nothing after
  // it, and level 0 matches no tier and yields no cards.
  const Case cases[] = {{1, 1, nullptr},   {2, 2, "Gold"},  {3, 3, "Platinum"},
                        {4, 4, "Diamond"}, {5, 5, nullptr}, {0, 0, nullptr}};
  for (const Case& c : cases) {
    CommissionInputs in;
    in.level = c.level;
    in.rewards = rewards;
    in.stats = Json::parse(R"({"total_earned": 30000, "by_distance": {"1": 1234}})");
    in.members = {{0, 12}, {1, 3}};
    const QVariantMap view = buildCommissionLevels(en(), in);
    EXPECT_EQ(view["levels"].toList().size(), static_cast<qsizetype>(c.cards)) << c.level;
    // A missing nextTier turns into an empty map whose name is an empty string, so rows with
    // nullptr compare two empty strings.
    const QVariantMap next = view["nextTier"].toMap();
    EXPECT_EQ(next.value("name").toString(), c.next ? QString(c.next) : QString()) << c.level;
  }

  CommissionInputs in;
  in.level = 2;
  in.rewards = rewards;
  in.stats = Json::parse(R"({"total_earned": 30000, "by_distance": {"1": 1234}})");
  // The counts add up to 25 + 5 = 30, exactly Gold's member threshold, so this pins down that
  // meeting a threshold is enough. The commission stays short of its goal: 30000 of 50000 is 0.6.
  in.members = {{0, 25}, {1, 5}};
  const QVariantMap view = buildCommissionLevels(en(), in);
  const QVariantList levels = view["levels"].toList();
  // The amount under distance "1" belongs to the first card. Distance 2 has no entry in
  // by_distance, so the second card shows 0 instead of failing, while its rate of 3 comes from
  // Silver's first indirect commission.
  EXPECT_EQ(levels[0].toMap()["commissionCents"].toDouble(), 1234);
  EXPECT_EQ(levels[1].toMap()["commissionCents"].toDouble(), 0);
  EXPECT_EQ(levels[1].toMap()["commissionRate"].toLongLong(), 3);
  const QVariantMap next = view["nextTier"].toMap();
  EXPECT_TRUE(next["membersReached"].toBool()) << "30 members against a threshold of 30";
  EXPECT_DOUBLE_EQ(next["memberProgress"].toDouble(), 1.0);
  EXPECT_FALSE(next["commissionReached"].toBool());
  EXPECT_DOUBLE_EQ(next["commissionProgress"].toDouble(), 0.6);

  // A plain-number threshold is the member threshold; a threshold of 0 is reached, never NaN.
  in.level = 3;
  EXPECT_EQ(buildCommissionLevels(en(), in)["nextTier"].toMap()["memberThreshold"].toLongLong(),
            20);
  Json zero = rewards;
  // Index 2 is Gold, the tier after level 2. With no members and empty stats both progress values
  // become 0 of 0, the case where a plain division would give no number.
  zero[2]["threshold"] = Json::parse(R"({"member":0,"commission":0})");
  in.level = 2;
  in.rewards = zero;
  in.members = {};
  in.stats = Json::object();
  const QVariantMap atZero = buildCommissionLevels(en(), in)["nextTier"].toMap();
  EXPECT_TRUE(atZero["membersReached"].toBool());
  EXPECT_DOUBLE_EQ(atZero["memberProgress"].toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(atZero["commissionProgress"].toDouble(), 1.0);

  in.rewards = Json::array();
  EXPECT_TRUE(buildCommissionLevels(en(), in)["empty"].toBool());
  // Levels outside 1 to 5 are held to the nearest tier, so 0 gives Bronze and 9 gives Diamond.
  // levelStyle counts from zero instead: argument 5 is labelled L6.
  EXPECT_EQ(tierStyleForLevel(0).name, "Bronze");
  EXPECT_EQ(tierStyleForLevel(9).name, "Diamond");
  EXPECT_EQ(levelStyle(en(), 5).name, "Direct Referral L6");
}

TEST(ReferralDownline, TheTenBestMembersWithTheirDistance) {
  Json levels = Json::array();
  for (int j = 0; j < 3; ++j) {
    Json level = Json::array();
    // The lists hold 4, 0 and 9 members with commissions 100 to 103 and 300 to 308. The empty
    // middle list checks that distance comes from the position in the array, so the third list is
    // still distance 3.
    const int count = j == 0 ? 4 : j == 1 ? 0 : 9;
    for (int i = 0; i < count; ++i)
      level.push_back({{"commission", (j + 1) * 100 + i}, {"count", i}});
    levels.push_back(level);
  }
  const Json top = topDownline(Json{{"downline", levels}});
  // Of the 13 members ten are kept, highest commission first: 308 down to 300, then 103.
  ASSERT_EQ(top.size(), 10u);
  EXPECT_EQ(top[0]["commission"], 308);
  EXPECT_EQ(top[0]["distance"], 3);
  EXPECT_EQ(top[9]["distance"], 1) << "the best of level 1 comes after the nine of level 3";
  EXPECT_TRUE(topDownline(Json::object()).empty());
  // The downline and the history use different colours for the same distance, so the two functions
  // can't stand in for each other.
  EXPECT_EQ(downlineDistanceColour(1).rgba(), 0xFF79D7CCu);
  EXPECT_EQ(historyDistanceColour(1).rgba(), 0xFF075A4Cu);
  EXPECT_EQ(historyDistanceColour(7).rgba(), 0xFF9E9E9Eu);
}

TEST(ReferralPoster, ShownForAnyBonusAboveZeroDaysAndPrintsTheWholeDays) {
  struct Case {
    const char* bonuses;
    bool shown;
    int printed;
  };
  // Whether the poster shows depends on the fractional value, while the printed number drops the
  // fraction: 0.5 is shown and prints 0. A negative value prints 0, not -1. One day is assumed
  // when refer_bonus is absent or has no days, and a share_bonus entry doesn't count. With two
  // refer_bonus entries the first decides, hence 4.
  const Case cases[] = {
      {R"([{"name":"refer_bonus","days":0.5}])", true, 0},
      {R"([{"name":"refer_bonus","days":0.01}])", true, 0},
      {R"([{"name":"refer_bonus","days":2.7}])", true, 2},
      {R"([{"name":"refer_bonus","days":3}])", true, 3},
      {R"([{"name":"refer_bonus","days":0}])", false, 0},
      {R"([{"name":"refer_bonus","days":-1.5}])", false, 0},
      {R"([{"name":"refer_bonus"}])", true, 1},
      {R"([{"name":"share_bonus","days":0}])", true, 1},
      {R"([{"name":"refer_bonus","days":4},{"name":"refer_bonus","days":0}])", true, 4},
      {R"([])", true, 1},
  };
  for (const Case& c : cases) {
    const double days = referBonusDays(Json::parse(c.bonuses));
    EXPECT_EQ(posterShownFor(days), c.shown) << c.bonuses;
    EXPECT_EQ(posterDaysShown(days), c.printed) << c.bonuses;
  }
}

TEST(ReferralHistory, DatesAreTheUtcDateAndAnUnreadableOneIsEmpty) {
  struct Case {
    const char* text;
    const char* shown;
  };
  // 23:30 at two hours behind UTC is 01:30 UTC the next day, so the second row moves to 6 March. A
  // time without an offset keeps its written date.
  const Case cases[] = {
      {"2025-03-05T23:30:00Z", "5 Mar 2025"},
      {"2025-03-05T23:30:00-02:00", "6 Mar 2025"},
      {"2025-12-31T23:59:59", "31 Dec 2025"},
      {"last tuesday", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(historyDate(en(), c.text), c.shown) << c.text;
  EXPECT_EQ(historyLabel(1), "D1");
  EXPECT_EQ(historyLabel(7), "D7");
  // A known period key gives its localized word; an unknown one comes back unchanged.
  EXPECT_EQ(periodLabel(en(), "month"), "Month");
  EXPECT_EQ(periodLabel(en(), "fortnight"), "fortnight");
}

TEST(ShareBonusRules, MessagesAndMessengerAddressesAreEncoded) {
  // Without a short link the whole "download directly from" part is left out, including the "or"
  // that would join it.
  EXPECT_EQ(shareMessageText(en(), "AB12", "", "https://www.velmora.test/r/AB12"),
            "Use my referral code AB12: check official website https://www.velmora.test/r/AB12");
  EXPECT_EQ(
      shareMessageText(en(), "AB12", "https://go.test/13011911/AB12", "https://w.test/r/AB12"),
      "Use my referral code AB12: download directly from https://go.test/13011911/AB12 or "
      "check official website https://w.test/r/AB12");
  // Text is escaped byte by byte in UTF-8, so "é" becomes the two escapes %C3%A9. The marks from
  // "!" to "." at the end pass through unescaped.
  EXPECT_EQ(encodeUriComponent("a b:c/é!*'()~-_."), "a%20b%3Ac%2F%C3%A9!*'()~-_.");
  // The WhatsApp address carries just the message, so "u" leaves no trace in it; Telegram takes
  // the link and the message as separate parameters. An unknown messenger gives an empty address.
  EXPECT_EQ(shareTargetUrl("whatsapp", "wa.me", "hi there", "u", "t"),
            "https://wa.me/?text=hi%20there");
  EXPECT_EQ(shareTargetUrl("telegram", "t.me", "hi", "https://x.test/r/A", "t"),
            "https://t.me/share/url?url=https%3A%2F%2Fx.test%2Fr%2FA&text=hi");
  EXPECT_EQ(shareTargetUrl("fax", "f.test", "hi", "u", "t"), "");
}

TEST(ReferralMoney, MinorUnitsAreRoundedAndWrittenWithTheCurrencyPrefix) {
  const QString prefix = common::CurrencyTexts::instance()->primaryCurrencyPrefix();
  // Amounts are rounded to whole minor units before they are split: 12.5 becomes 13 and prints
  // 0.13. The minus sign stands before the prefix, and -0.4 rounds to zero and must lose its sign.
  // Thousands are not grouped.
  const std::pair<double, QString> cases[] = {
      {0, prefix + "0.00"},         {5, prefix + "0.05"},        {1234, prefix + "12.34"},
      {100000, prefix + "1000.00"}, {-5, "-" + prefix + "0.05"}, {-1234, "-" + prefix + "12.34"},
      {12.5, prefix + "0.13"},      {12.4, prefix + "0.12"},     {-0.4, prefix + "0.00"},
  };
  for (const auto& [minor, text] : cases) EXPECT_EQ(ReferralPageState::money(minor), text) << minor;
}

}  // namespace
}  // namespace velmora::community
