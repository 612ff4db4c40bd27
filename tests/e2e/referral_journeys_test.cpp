// Whole-app journeys of the referral screens: a member opens the referral page from the profile,
// goes through every tab, copies the code and the link, saves the poster into the pictures
// folder and shares a link; from the shop's bonus card, through the bonus's own sheet and the
// share-bonus sheet, a share claims the share bonus, once.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTest>

#include "app/state/api_provider.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/faults.h"
#include "tools/operator-standin/model.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

namespace si = velmora::standin;

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

// The stand-in's own referral code of the demo member.
QString demoReferralCode() {
  return AppHarness::standin().model().read([](const si::OperatorState& s) {
    for (const si::User& u : s.users)
      if (u.email == si::kDemoUserEmail) return QString::fromStdString(u.code.value_or(""));
    return QString();
  });
}

// Whether the demo member's bonus `name` is claimed in the stand-in.
bool demoBonusClaimed(const std::string& name) {
  return AppHarness::standin().model().read([&](const si::OperatorState& s) {
    int64_t demo = 0;
    for (const si::User& u : s.users)
      if (u.email == si::kDemoUserEmail) demo = u.id;
    for (const si::Bonus& b : s.bonuses)
      if (b.userId == demo && b.name == name) return b.claimed.value_or(false);
    return false;
  });
}

// Claims of `name` the stand-in received since its log was last cleared.
int claimsOf(const std::string& name) {
  int n = 0;
  for (const si::LoggedRequest& r : AppHarness::standin().requests().entries({}, "/v1/bonus"))
    if (r.method == "POST" && r.body.find("\"" + name + "\"") != std::string::npos) ++n;
  return n;
}

bool tapIn(AppHarness& app, const QString& container, const QString& name) {
  QQuickItem* item = app.findInside(container, name);
  if (!item) return false;
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  return true;
}

QStringList savedPictures(const AppHarness& app) {
  return QDir(app.galleryFolder()).entryList({QStringLiteral("*.png")}, QDir::Files);
}

// Signed in as the demo member, on the referral page reached through the profile's entry.
void openReferralPage(AppHarness& app) {
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signInDemo());
  app.go("/profile");
  ASSERT_TRUE(app.waitFor("profile-referral-entry", 15000));
  // The notice pop-up the bell opens for the seeded notices would take the tap.
  if (app.waitFor("notice-popup-close-button", 3000)) {
    app.settle(400);
    app.tap("notice-popup-close-button");
    ASSERT_TRUE(app.waitUntil([&] { return !app.isShown("notice-popup-close-button"); }));
  }
  app.settle(400);
  ASSERT_TRUE(app.tap("profile-referral-entry"));
  ASSERT_TRUE(app.waitForLocation("/referral"));
  ASSERT_TRUE(app.waitFor("referral-page"));
}

TEST(ReferralJourneys, EveryTabShowsItsFiguresAndTheCodeLinkAndPosterGoOut) {
  AppHarness app;
  ASSERT_NO_FATAL_FAILURE(openReferralPage(app));
  const QString code = demoReferralCode();
  ASSERT_FALSE(code.isEmpty());

  // ---- the invite tab ----
  ASSERT_TRUE(app.waitUntil([&] { return app.textOf("referral-code-text") == code; }, 15000));
  ASSERT_TRUE(app.waitFor("referral-web-link-box"));
  ASSERT_TRUE(app.waitFor("referral-poster-qr"));
  app.settle(600);

  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  ASSERT_TRUE(app.tap("referral-code-copy"));
  EXPECT_TRUE(app.waitUntil([&] { return clipboardText() == code; }));

  QQuickItem* webLink = app.findInside("referral-web-link-box", "referral-link-text");
  ASSERT_NE(webLink, nullptr);
  const QString link = webLink->property("text").toString();
  EXPECT_TRUE(link.startsWith(QLatin1String("https://"))) << link.toStdString();
  EXPECT_TRUE(link.endsWith(QStringLiteral("/r/") + code)) << link.toStdString();
  ASSERT_TRUE(tapIn(app, "referral-web-link-box", "referral-link-copy"));
  EXPECT_TRUE(app.waitUntil([&] { return clipboardText() == link; }));

  // The poster goes into the pictures folder of the user's home, as a PNG named after the code.
  ASSERT_TRUE(savedPictures(app).isEmpty());
  ASSERT_TRUE(app.tap("referral-poster-save"));
  ASSERT_TRUE(app.waitUntil([&] { return !savedPictures(app).isEmpty(); }, 15000));
  EXPECT_TRUE(app.waitForText("QR code saved to gallery"));
  const QStringList pictures = savedPictures(app);
  ASSERT_EQ(pictures.size(), 1);
  EXPECT_TRUE(pictures[0].startsWith(QStringLiteral("velmora_referral_") + code + "_"))
      << pictures[0].toStdString();
  EXPECT_TRUE(app.galleryFolder().startsWith(app.homePath() + QStringLiteral("/Pictures/")));
  const QImage saved(QDir(app.galleryFolder()).filePath(pictures[0]));
  ASSERT_FALSE(saved.isNull());
  // Captured at three times the poster's size.
  QQuickItem* poster = app.find("referral-poster-capture");
  ASSERT_NE(poster, nullptr);
  EXPECT_EQ(saved.width(), static_cast<int>(std::ceil(poster->width() * 3)));

  // Sharing a link is not the share bonus: the text goes out, nothing is claimed.
  AppHarness::standin().requests().clear();
  ASSERT_TRUE(tapIn(app, "referral-web-link-box", "referral-link-share"));
  ASSERT_TRUE(app.waitFor("share-dialog-text"));
  const QString shareText = app.textOf("share-dialog-text");
  EXPECT_TRUE(shareText.contains(code)) << shareText.toStdString();
  EXPECT_TRUE(shareText.contains(link)) << shareText.toStdString();
  EXPECT_TRUE(app.isShown("share-target-telegram"));
  app.settle(400);
  ASSERT_TRUE(app.tap("share-target-copy"));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("share-dialog-text"); }));
  EXPECT_TRUE(app.waitUntil([&] { return clipboardText() == shareText; }));
  EXPECT_EQ(claimsOf("share_bonus"), 0);
  app.settle(600);

  // ---- the commission tiers ----
  ASSERT_TRUE(app.tap("referral-tab-1"));
  ASSERT_TRUE(app.waitFor("referral-level-0", 15000));
  EXPECT_TRUE(app.waitFor("referral-next-tier"));
  // The figures agree with the downline and the earnings: three direct members who brought
  // A$3.99, two at distance two who brought A$4.50 (the downline and the statistics arrive one
  // after the other).
  EXPECT_TRUE(app.waitUntil(
      [&] {
        return app.textOf("referral-level-0-members") == "3" &&
               app.textOf("referral-level-0-commission") == "A$3.99";
      },
      15000));
  EXPECT_EQ(app.textOf("referral-level-1-members"), "2");
  EXPECT_EQ(app.textOf("referral-level-1-commission"), "A$4.50");
  EXPECT_FALSE(app.isShown("referral-code-card"));

  // ---- the downline: the three direct members and those below them ----
  ASSERT_TRUE(app.tap("referral-tab-2"));
  ASSERT_TRUE(app.waitFor("referral-downline-row-0", 15000));
  EXPECT_FALSE(app.isShown("referral-downline-empty"));
  EXPECT_EQ(app.textOf("referral-downline-money-0"), "A$4.50");
  EXPECT_EQ(app.textOf("referral-downline-money-1"), "A$2.00");
  EXPECT_EQ(app.textOf("referral-downline-money-2"), "A$1.99");
  EXPECT_EQ(app.textOf("referral-downline-money-3"), "A$0.00");
  EXPECT_FALSE(app.isShown("referral-level-0"));

  // ---- the earnings: three commissions ----
  ASSERT_TRUE(app.tap("referral-tab-3"));
  ASSERT_TRUE(app.waitFor("referral-earnings-card", 15000));
  EXPECT_TRUE(app.waitUntil([&] { return app.textOf("referral-history-count") == "3"; }, 15000));
  EXPECT_FALSE(app.textOf("referral-earnings-amount").isEmpty());
  EXPECT_FALSE(app.isShown("referral-downline-row-0"));

  // Back to the invite tab, and back out of the page.
  ASSERT_TRUE(app.tap("referral-tab-0"));
  EXPECT_TRUE(app.waitFor("referral-code-card"));
  app.settle(400);
  ASSERT_TRUE(app.tap("referral-back-button"));
  EXPECT_TRUE(app.waitForLocation("/profile"));
}

TEST(ReferralJourneys, TheShareBonusCardLeadsThroughItsSheetToAShareThatClaimsItOnce) {
  AppHarness app;
  ASSERT_TRUE(app.startAndLand());
  ASSERT_TRUE(app.signInDemo());
  ASSERT_FALSE(demoBonusClaimed("share_bonus"));
  app.go("/shop");
  ASSERT_TRUE(app.waitFor("shop-bonus-toggle", 20000));
  app.settle(400);
  if (!app.isShown("bonus-card-share_bonus")) {
    ASSERT_TRUE(app.tap("shop-bonus-toggle"));
  }
  ASSERT_TRUE(app.waitFor("bonus-card-share_bonus", 15000));
  // The list the shop holds is the guest's of the landing until it is refreshed: the member's
  // own bonuses come with the refresh button.
  ASSERT_TRUE(app.tap("shop_refresh_button"));
  ASSERT_TRUE(app.waitUntil(
      [&] {
        QQuickItem* card = app.find("bonus-card-share_bonus");
        return card && card->property("available").toBool();
      },
      15000));
  app.settle(600);

  // The card opens the bonus's own sheet first: what it gives, and a Share button.
  AppHarness::standin().requests().clear();
  ASSERT_TRUE(app.tap("bonus-card-share_bonus"));
  ASSERT_TRUE(app.waitFor("share-bonus-preview-share"));
  EXPECT_FALSE(app.isShown("share-bonus-share")) << "no share target before the Share button";
  EXPECT_EQ(app.textOf("sheet_title"), "Share Bonus");
  QQuickItem* price = app.findInside("share-bonus-preview-price", "info_row_value");
  QQuickItem* duration = app.findInside("share-bonus-preview-duration", "info_row_value");
  ASSERT_TRUE(price && duration);
  EXPECT_EQ(price->property("text").toString(), "FREE");
  EXPECT_EQ(duration->property("text").toString(), "3d");
  EXPECT_TRUE(app.isShown("share-bonus-preview-features"));
  // Escape closes it without a share.
  app.settle(600);
  QTest::keyClick(app.window(), Qt::Key_Escape);
  ASSERT_TRUE(app.waitUntil([&] { return !app.isShown("share-bonus-preview-share"); }));
  EXPECT_FALSE(app.isShown("share-bonus-share"));
  app.settle(1200);  // the card's tap throttle

  // A dismissed share dialog claims nothing.
  ASSERT_TRUE(app.tap("bonus-card-share_bonus"));
  ASSERT_TRUE(app.waitFor("share-bonus-preview-share"));
  app.settle(600);
  ASSERT_TRUE(app.tap("share-bonus-preview-share"));
  ASSERT_TRUE(app.waitFor("share-bonus-share"));
  EXPECT_TRUE(app.waitUntil([&] { return !app.isShown("share-bonus-preview-share"); }))
      << "the bonus's sheet closed on the way";
  app.settle(600);
  ASSERT_TRUE(app.tap("share-bonus-share"));
  ASSERT_TRUE(app.waitFor("share-target-copy", 15000));
  app.settle(400);
  QTest::keyClick(app.window(), Qt::Key_Escape);
  ASSERT_TRUE(app.waitUntil([&] { return !app.isShown("share-target-copy"); }));
  app.settle(600);
  EXPECT_EQ(claimsOf("share_bonus"), 0);
  EXPECT_FALSE(demoBonusClaimed("share_bonus"));

  // The share sheet again; this time the text is copied: that share claims the bonus.
  app.settle(1200);  // the card's tap throttle
  ASSERT_TRUE(app.tap("bonus-card-share_bonus"));
  ASSERT_TRUE(app.waitFor("share-bonus-preview-share"));
  app.settle(600);
  ASSERT_TRUE(app.tap("share-bonus-preview-share"));
  ASSERT_TRUE(app.waitFor("share-bonus-share"));
  app.settle(600);
  ASSERT_TRUE(app.tap("share-bonus-share"));
  ASSERT_TRUE(app.waitFor("share-dialog-text", 15000));
  const QString shareText = app.textOf("share-dialog-text");
  EXPECT_TRUE(shareText.contains(demoReferralCode())) << shareText.toStdString();
  app.settle(400);
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  ASSERT_TRUE(app.tap("share-target-copy"));
  EXPECT_TRUE(app.waitUntil([&] { return clipboardText() == shareText; }));
  ASSERT_TRUE(app.waitUntil([&] { return demoBonusClaimed("share_bonus"); }, 15000));
  app.settle(1000);
  EXPECT_EQ(claimsOf("share_bonus"), 1);
}

}  // namespace
}  // namespace velmora::e2e
