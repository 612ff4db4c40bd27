#include "tests/e2e/screenshot_list.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <algorithm>

#include "app/common/json/json_variant.h"
#include "app/common/providers/provider_lookup.h"
#include "app/screens/community/notice_bell_state.h"
#include "app/shell/app_root_state.h"
#include "app/shell/app_router.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/qrk_provider.h"
#include "core/tessary_testing.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/faults.h"
#include "tools/operator-standin/standin.h"

namespace velmora::e2e {
namespace {

// The landing leaves as soon as its checks are done: signed out, with the service holding every
// answer, it stays on its waiting icons long enough for a picture.
void holdLanding(AppHarness& app) {
  app.signOutLocally();
  standin::FaultRule rule;
  rule.path = "/v1/*";
  rule.fault = standin::holdFault();
  AppHarness::standin().faults().set(rule);
  app.go(QStringLiteral("/"));
  app.waitFor(QStringLiteral("landing-page"), 5000);
}

void releaseLanding(AppHarness& app) {
  AppHarness::standin().faults().clear();
  AppHarness::standin().releaseHeld();
  app.waitForLocation(QStringLiteral("/dashboard"), 40000);
  app.signInDemo();
}

// The dashboard's server picker, open over the page.
void openServerPicker(AppHarness& app) {
  app.tap(QStringLiteral("dashboard-node-card"));
  app.waitFor(QStringLiteral("server-picker-list"), 10000);
  app.settle(700);
}

// A tap outside the sheet closes it.
void closeSheet(AppHarness& app) {
  QTest::mouseClick(app.window(), Qt::LeftButton, {}, QPoint(8, app.window()->height() / 3));
  app.settle(700);
}

// The dashboard's service-log section, unlocked as the profile's hidden taps do, and open.
void openServiceLog(AppHarness& app) {
  for (int i = 0; i < 5; ++i) app.store()->registerHiddenTap();
  app.waitFor(QStringLiteral("service-log-panel"), 5000);
  app.tap(QStringLiteral("service-log-panel"));
  app.waitFor(QStringLiteral("service-log-copy"), 5000);
  app.settle(400);
}

void closeServiceLog(AppHarness& app) {
  app.tap(QStringLiteral("service-log-panel"));
  app.settle(300);
}

// The tunnel's state as the tunnel provider holds it ("STARTED", "STOPPED"), settled.
bool tunnelIs(AppHarness& app, const char* status) {
  auto* qrk = qobject_cast<tunnel::QrkProvider*>(common::Providers::instance()->find(
      app.find(QStringLiteral("dashboard_page")), common::Providers::Kind::Qrk));
  return qrk && !qrk->busy() && qrk->status() == QLatin1String(status);
}

// The connect control takes the next tap once the start or stop it asked for has been answered,
// which may come a moment after the tunnel's state.
void disconnect(AppHarness& app) {
  app.settle(1500);
  if (!tunnelIs(app, "STOPPED")) app.tap(QStringLiteral("connect-tap-surface"));
  app.waitUntil([&] { return tunnelIs(app, "STOPPED"); }, 20000);
  app.settle(600);
}

// The dashboard while the tunnel comes up: the core holds the start, so the page stays in its
// connecting state (well before the long-connect prompt would come).
void showConnecting(AppHarness& app) {
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_STALL);
  app.tap(QStringLiteral("connect-tap-surface"));
  app.waitUntil([] { return TessaryTestWaitStalled(TESSARY_OP_SERVICE_START, 0) == 1; }, 15000);
  app.settle(1200);
}

void endConnecting(AppHarness& app) {
  TessaryTestReset();  // the start goes on
  app.waitUntil([&] { return tunnelIs(app, "STARTED"); }, 20000);
  disconnect(app);
}

// The dashboard with the tunnel up, its connection time running.
void showConnected(AppHarness& app) {
  app.settle(1500);
  app.tap(QStringLiteral("connect-tap-surface"));
  app.waitUntil([&] { return tunnelIs(app, "STARTED"); }, 30000);
  app.settle(2200);
}

}  // namespace

namespace {

// The sign-in and registration pages start afresh at every shot.
void leaveAccountPage(AppHarness& app) { app.go(QStringLiteral("/dashboard")); }

void openReset(AppHarness& app) {
  app.type(QStringLiteral("login_account_input"), QStringLiteral("demo@velmora.test"));
  app.tap(QStringLiteral("login_forgot"));
  app.settle(700);
}

void openResetCode(AppHarness& app) {
  openReset(app);
  app.type(QStringLiteral("reset_new_password_input"), QStringLiteral("new-password-1"));
  app.type(QStringLiteral("reset_confirm_password_input"), QStringLiteral("new-password-1"));
  app.tap(QStringLiteral("reset_button"));
  app.waitFor(QStringLiteral("reset_code_input"), 10000);
  app.settle(2600);  // the message bar has gone
}

void openRegisterCode(AppHarness& app) {
  app.tap(QStringLiteral("register-mode-email"));
  app.type(QStringLiteral("register-email_input"), QStringLiteral("new.member@velmora.test"));
  app.type(QStringLiteral("register-password_input"), QStringLiteral("new-password-1"));
  app.type(QStringLiteral("register-confirm_input"), QStringLiteral("new-password-1"));
  // The submit button sits below the fold of a short window: the page's state takes the tap.
  if (QQuickItem* page = app.find(QStringLiteral("register_page")))
    QMetaObject::invokeMethod(page->property("registerState").value<QObject*>(), "tapSubmit");
  app.waitFor(QStringLiteral("register-code-input"), 10000);
  app.settle(800);
}

// The shop's sheets: the plan sheet of a package, then the checkout opened from it.
void openPlanSheet(AppHarness& app) {
  app.waitFor(QStringLiteral("shop-product-104"), 20000);
  app.settle();
  app.tap(QStringLiteral("shop-product-104"));
  app.waitFor(QStringLiteral("plan_sheet_buy"), 5000);
  app.settle();
}

void openCheckout(AppHarness& app) {
  openPlanSheet(app);
  app.tap(QStringLiteral("plan_sheet_buy"));
  app.waitFor(QStringLiteral("payment_methods"), 20000);
  app.settle();
}

void closeCheckout(AppHarness& app) {
  app.tap(QStringLiteral("payment_close_button"));
  app.waitUntil([&] { return !app.isShown(QStringLiteral("payment_sheet_title")); }, 20000);
  app.settle(1200);
}

}  // namespace

namespace {

// ---- community ----

// A notice pop-up the bell opens on its own as soon as new notices arrive: closed where it
// would cover another page's picture.
void closeNoticePopup(AppHarness& app) {
  if (app.isShown(QStringLiteral("notice-popup-close-button"))) {
    app.tap(QStringLiteral("notice-popup-close-button"));
    app.settle(400);
  }
}

// The pop-up of the newest notice with the others counted, opened as the bell opens it.
void openNoticePopup(AppHarness& app) {
  closeNoticePopup(app);
  state::ApiProvider* api = app.apiProvider();
  if (api->notices().empty()) return;
  int unread = 0;
  for (const auto& notice : api->notices())
    if (!notice.read) ++unread;
  // The bell opens it, as it does when new notices arrive.
  QQuickItem* bell = app.find(QStringLiteral("notice-bell-button"));
  auto* bellState = bell ? bell->findChild<community::NoticeBellState*>() : nullptr;
  if (!bellState) return;
  emit bellState->popupRequested(common::jsonToVariant(api->notices().front().toJson()).toMap(),
                                 std::max(unread - 1, 0));
  app.waitFor(QStringLiteral("notice-popup-view-all"), 5000);
}

// The publishing form is the administrator's: signed in as the stand-in's administrator for it.
void openNoticeCompose(AppHarness& app) {
  app.signOutLocally();
  app.signIn(QString::fromLatin1(standin::kAdminUserEmail),
             QString::fromLatin1(standin::kAdminUserPassword));
  app.go(QStringLiteral("/dashboard"));
  app.settle(400);
  app.push(QStringLiteral("/notices"));
  app.waitFor(QStringLiteral("notice-compose-button"), 10000);
  app.settle(700);
  app.tap(QStringLiteral("notice-compose-button"));
  app.waitFor(QStringLiteral("notice-compose-title"), 10000);
  app.type(QStringLiteral("notice-compose-title"), QStringLiteral("Maintenance on Sunday"));
  app.type(QStringLiteral("notice-compose-content"),
           QStringLiteral("The Frankfurt nodes restart between 02:00 and 02:30 UTC."));
  app.settle(400);
}

void closeNoticeCompose(AppHarness& app) {
  app.tap(QStringLiteral("notice-compose-cancel"));
  app.settle(400);
  app.signOutLocally();
  app.signInDemo();
  app.go(QStringLiteral("/dashboard"));
}

void openTicketChat(AppHarness& app) {
  app.waitFor(QStringLiteral("support-ticket-7001"), 10000);
  app.tap(QStringLiteral("support-ticket-7001"));
  app.waitFor(QStringLiteral("support-reply-field"), 10000);
  app.settle(900);
}

void openNewTicketForm(AppHarness& app) {
  app.waitFor(QStringLiteral("support-tab-new"), 10000);
  app.tap(QStringLiteral("support-tab-new"));
  app.waitFor(QStringLiteral("support-subject-field"), 5000);
  app.type(QStringLiteral("support-subject-field"), QStringLiteral("Cannot reach Oslo"));
  app.settle(300);
}

}  // namespace

namespace {

// The profile side: the notice bell may open the newest unseen notice over a page; the shots
// close it first.
void awaitAndCloseNoticePopup(AppHarness& app) {
  if (app.waitUntil([&] { return app.isShown(QStringLiteral("notice-popup-close-button")); },
                    2500)) {
    app.settle(400);
    app.tap(QStringLiteral("notice-popup-close-button"));
    app.settle(500);
  }
}

void openOnProfile(AppHarness& app, const QString& entry, const QString& shown) {
  awaitAndCloseNoticePopup(app);
  app.tap(entry);
  app.waitFor(shown, 10000);
  app.settle(700);
}

void closeSheetByButton(AppHarness& app) {
  app.tap(QStringLiteral("sheet_close_button"));
  app.settle(500);
}

// The details of this device (its sheet only closes, nothing is removed).
void openCurrentDevice(AppHarness& app) {
  app.waitFor(QStringLiteral("device-tile-0"), 10000);
  app.settle(1500);
  for (int i = 0; i < 10; ++i) {
    QQuickItem* tile = app.find(QStringLiteral("device-tile-%1").arg(i));
    if (tile && tile->property("isCurrent").toBool()) {
      app.tap(QStringLiteral("device-tile-%1").arg(i));
      break;
    }
  }
  app.waitFor(QStringLiteral("device_details"), 5000);
  app.settle(700);
}

}  // namespace

namespace {

// ---- wallet and orders ----

// The wallet's withdrawal sheet over the page, with `code` chosen as the target currency (the
// default one when empty) and the form filled with `fields` (field name -> text).
void openWithdrawal(AppHarness& app, const QString& code,
                    const std::vector<std::pair<QString, QString>>& fields = {}) {
  app.waitFor(QStringLiteral("wallet-transaction-0"), 20000);
  app.settle();
  app.tap(QStringLiteral("wallet-withdraw-button"));
  app.waitFor(QStringLiteral("withdrawal-currency"), 10000);
  app.settle(700);
  if (!code.isEmpty()) {
    // The list of 21 currencies is longer than the window: the choice is made as a pick would.
    if (QQuickItem* combo = app.find(QStringLiteral("withdrawal-currency"))) {
      int index = -1;
      QMetaObject::invokeMethod(combo, "indexOfValue", Q_RETURN_ARG(int, index),
                                Q_ARG(QVariant, code));
      if (index >= 0) {
        combo->setProperty("currentIndex", index);
        QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, index));
      }
    }
    app.settle(400);
  }
  for (const auto& [field, text] : fields) app.type(field + QStringLiteral("-input"), text);
  app.settle(300);
}

void closeWithdrawal(AppHarness& app) {
  app.tap(QStringLiteral("withdrawal-close"));
  app.settle(700);
}

// A card of the list opens its details sheet.
void openDetails(AppHarness& app, const QString& card) {
  app.waitFor(card, 20000);
  app.settle();
  app.tap(card);
  app.settle(800);
}

}  // namespace

namespace {

// ---- referral ----

// One tab of the referral page, with what it shows loaded.
void showReferralTab(AppHarness& app, int tab, const QString& shown) {
  app.waitFor(QStringLiteral("referral-code-text"), 10000);
  app.settle(500);
  app.tap(QStringLiteral("referral-tab-%1").arg(tab));
  app.waitFor(shown, 10000);
  app.settle(700);
}

// The poster card of the invite tab scrolled into view.
void showReferralPoster(AppHarness& app) {
  app.waitFor(QStringLiteral("referral-poster-qr"), 10000);
  app.settle(500);
  QQuickItem* scroll = app.find(QStringLiteral("referral-scroll"));
  QQuickItem* card = app.find(QStringLiteral("referral-invite-card"));
  if (!scroll || !card) return;
  auto* content = scroll->property("contentItem").value<QQuickItem*>();
  if (!content) return;
  const qreal top = card->mapToItem(content, QPointF(0, 0)).y() - 12;
  const qreal most =
      std::max<qreal>(0, scroll->property("contentHeight").toReal() - scroll->height());
  scroll->setProperty("contentY", std::clamp<qreal>(top, 0, most));
  app.settle(300);
}

// The share dialog of the web link (the code and the link, the host's targets).
void openReferralShareDialog(AppHarness& app) {
  app.waitFor(QStringLiteral("referral-web-link-box"), 10000);
  app.settle(500);
  if (QQuickItem* share = app.findInside(QStringLiteral("referral-web-link-box"),
                                         QStringLiteral("referral-link-share"))) {
    const QPointF centre = share->mapToScene(QPointF(share->width() / 2, share->height() / 2));
    QTest::mouseClick(app.window(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
  }
  app.waitFor(QStringLiteral("share-dialog-text"), 10000);
  app.settle(500);
}

void pressEscape(AppHarness& app) {
  QTest::keyClick(app.window(), Qt::Key_Escape);
  app.settle(700);
}

// The share-bonus sheet from the shop's bonus card: the shop's list refreshed first (the one
// of the landing is the guest's), the bonus section opened when it was folded (and folded
// again afterwards).
bool bonusSectionOpened = false;

bool bonusSectionExpanded(AppHarness& app) {
  QQuickItem* page = app.find(QStringLiteral("shop_page"));
  QObject* state = page ? page->property("pageState").value<QObject*>() : nullptr;
  return state && state->property("bonusSectionExpanded").toBool();
}

// The share bonus's own sheet (what it gives), which the card opens first.
void openShareBonusPreview(AppHarness& app) {
  app.waitFor(QStringLiteral("shop-bonus-toggle"), 20000);
  app.settle(400);
  bonusSectionOpened = !bonusSectionExpanded(app);
  if (bonusSectionOpened) app.tap(QStringLiteral("shop-bonus-toggle"));
  app.waitFor(QStringLiteral("bonus-card-share_bonus"), 10000);
  app.tap(QStringLiteral("shop_refresh_button"));
  app.waitUntil(
      [&] {
        QQuickItem* card = app.find(QStringLiteral("bonus-card-share_bonus"));
        return card && card->property("available").toBool();
      },
      15000);
  app.settle(700);
  app.tap(QStringLiteral("bonus-card-share_bonus"));
  app.waitFor(QStringLiteral("share-bonus-preview-share"), 10000);
  app.settle(700);
}

// Its Share button leads to the share-target sheet.
void openShareBonusSheet(AppHarness& app) {
  openShareBonusPreview(app);
  app.tap(QStringLiteral("share-bonus-preview-share"));
  app.waitFor(QStringLiteral("share-bonus-share"), 10000);
  app.settle(700);
}

void closeShareBonusSheet(AppHarness& app) {
  pressEscape(app);
  if (app.isShown(QStringLiteral("share-bonus-share")) ||
      app.isShown(QStringLiteral("share-bonus-preview-share")))
    closeSheet(app);
  if (bonusSectionOpened && bonusSectionExpanded(app)) app.tap(QStringLiteral("shop-bonus-toggle"));
  bonusSectionOpened = false;
  app.settle(400);
}

}  // namespace

const std::vector<Shot>& screenshotList() {
  static const std::vector<Shot> shots = {
      // ---- entry and shell ----
      {"landing", "", false, holdLanding, releaseLanding, {}},
      {"landing-narrow", "", false, holdLanding, releaseLanding, QSize(420, 860)},
      {"dashboard", "/dashboard", false, {}, {}, {}},
      {"dashboard-narrow", "/dashboard", false, {}, {}, QSize(420, 860)},
      {"dashboard-server-picker", "/dashboard", false, openServerPicker, closeSheet, {}},
      {"dashboard-service-log", "/dashboard", false, openServiceLog, closeServiceLog,
       QSize(1165, 1300)},
      {"dashboard-connecting", "/dashboard", false, showConnecting, endConnecting, {}},
      {"dashboard-connected", "/dashboard", false, showConnected, disconnect, {}},
      {"dashboard-connected-narrow", "/dashboard", false, showConnected, disconnect,
       QSize(420, 860)},
      {"shop", "/shop", false, {}, {}, {}},
      {"shop-bonuses",
       "/shop",
       false,
       [](AppHarness& app) {
         app.waitFor(QStringLiteral("shop-bonus-toggle"), 20000);
         app.tap(QStringLiteral("shop-bonus-toggle"));
         app.settle();
       },
       [](AppHarness& app) { app.tap(QStringLiteral("shop-bonus-toggle")); },
       {}},
      {"shop-narrow", "/shop", false, {}, {}, QSize(420, 860)},
      {"shop-plan-sheet",
       "/shop",
       false,
       openPlanSheet,
       [](AppHarness& app) {
         app.tap(QStringLiteral("plan_sheet_close"));
         app.settle(1200);
       },
       {}},
      {"shop-checkout-methods", "/shop", false, openCheckout, closeCheckout, {}},
      {"shop-checkout-card",
       "/shop",
       false,
       [](AppHarness& app) {
         openCheckout(app);
         app.tap(QStringLiteral("payment-method-card"));
         app.tap(QStringLiteral("payment_primary_button"));
         app.waitFor(QStringLiteral("card_number_field"), 5000);
         app.type(QStringLiteral("card_number_field"), QStringLiteral("4242424242424242"));
         app.type(QStringLiteral("card_expiry_field"), QStringLiteral("1230"));
         app.settle();
       },
       closeCheckout,
       {}},
      {"shop-checkout-qr",
       "/shop",
       false,
       [](AppHarness& app) {
         openCheckout(app);
         app.tap(QStringLiteral("payment-method-alipay"));
         app.tap(QStringLiteral("payment_primary_button"));
         app.waitFor(QStringLiteral("payment_qr_code"), 10000);
         app.settle();
       },
       closeCheckout,
       {}},
      {"profile", "/profile", false, closeNoticePopup, {}, {}},
      {"session-expired-prompt",
       "/dashboard",
       false,
       [](AppHarness& app) {
         app.rootState()->showSessionExpiredPrompt();
         app.waitFor(QStringLiteral("session-expired-card"), 5000);
       },
       [](AppHarness& app) { app.tap(QStringLiteral("session-expired-skip")); },
       {}},
      // ---- account ----
      {"login", "/login", false, {}, leaveAccountPage, {}},
      {"login-narrow", "/login", false, {}, leaveAccountPage, QSize(420, 860)},
      {"login-field-errors",
       "/login",
       false,
       [](AppHarness& app) { app.tap("login_button"); },
       leaveAccountPage,
       {}},
      {"reset", "/login", false, openReset, leaveAccountPage, {}},
      {"reset-code", "/login", false, openResetCode, leaveAccountPage, {}},
      {"reset-code-narrow", "/login", false, openResetCode, leaveAccountPage, QSize(420, 860)},
      {"register", "/register", false, {}, leaveAccountPage, {}},
      {"register-narrow", "/register", false, {}, leaveAccountPage, QSize(420, 860)},
      {"register-email",
       "/register",
       false,
       [](AppHarness& app) { app.tap("register-mode-email"); },
       leaveAccountPage,
       {}},
      {"register-code", "/register", false, openRegisterCode, leaveAccountPage, {}},
      {"register-code-narrow", "/register", false, openRegisterCode, leaveAccountPage,
       QSize(420, 860)},
      {"user", "/user", true, {}, {}, {}},
      {"device", "/device", true, {}, {}, {}},
      // ---- account: profile side ----
      {"profile-narrow", "/profile", false, awaitAndCloseNoticePopup, {}, QSize(420, 860)},
      {"profile-signed-out",
       "/profile",
       false,
       [](AppHarness& app) {
         app.signOutLocally();
         app.go(QStringLiteral("/profile?showLoginGuide=true"));
         app.waitFor(QStringLiteral("profile_login_prompt"), 5000);
         awaitAndCloseNoticePopup(app);
         app.settle(700);
       },
       [](AppHarness& app) { app.signInDemo(); },
       {}},
      {"profile-language-sheet",
       "/profile",
       false,
       [](AppHarness& app) {
         openOnProfile(app, QStringLiteral("profile_language_tap"),
                       QStringLiteral("language_picker_list"));
       },
       closeSheetByButton,
       {}},
      {"profile-terms-sheet",
       "/profile",
       false,
       [](AppHarness& app) {
         openOnProfile(app, QStringLiteral("profile-terms-entry"),
                       QStringLiteral("legal_document_body"));
       },
       closeSheetByButton,
       {}},
      {"speed-rating-sheet", "/profile", false,
       [](AppHarness& app) {
         openOnProfile(app, QStringLiteral("profile-rate-speed-entry"),
                       QStringLiteral("speed-rating-star-1"));
       },
       [](AppHarness& app) {
         app.tap(QStringLiteral("speed_rating_close"));
         app.settle(500);
       },
       // The entry sits below the fold of a shorter window.
       QSize(1165, 1000)},
      {"profile-logout-dialog", "/profile", false,
       [](AppHarness& app) {
         openOnProfile(app, QStringLiteral("profile_logout_entry"),
                       QStringLiteral("confirm_dialog_confirm"));
       },
       [](AppHarness& app) {
         app.tap(QStringLiteral("confirm_dialog_cancel"));
         app.settle(500);
       },
       // The logout entry sits below the fold of a shorter window.
       QSize(1165, 1100)},
      {"device-details-sheet",
       "/device",
       true,
       openCurrentDevice,
       [](AppHarness& app) {
         app.tap(QStringLiteral("device_sheet_close"));
         app.settle(500);
       },
       {}},
      {"user-delete",
       "/user",
       true,
       [](AppHarness& app) {
         app.waitFor(QStringLiteral("user_delete_account_tap"), 5000);
         app.settle(500);
         app.tap(QStringLiteral("user_delete_account_tap"));
         app.waitFor(QStringLiteral("delete_password_field"), 5000);
         app.settle(900);
       },
       [](AppHarness& app) {
         app.tap(QStringLiteral("delete_cancel_button"));
         app.settle(800);
       },
       {}},
      // ---- shop and wallet ----
      {"wallet", "/wallet", true, {}, {}, {}},
      {"wallet-narrow", "/wallet", true, {}, {}, QSize(420, 860)},
      {"wallet-transaction-details", "/wallet", true,
       [](AppHarness& app) { openDetails(app, QStringLiteral("wallet-transaction-2")); },
       closeSheet, QSize(1165, 1080)},
      {"wallet-withdraw-bank", "/wallet", true,
       [](AppHarness& app) {
         openWithdrawal(app, QStringLiteral("AUD"),
                        {{"withdrawal-name", "Ann Lee"},
                         {"withdrawal-account1", "062-000"},
                         {"withdrawal-account2", "12345678"},
                         {"withdrawal-address", "1 George Street"},
                         {"withdrawal-city", "Sydney"},
                         {"withdrawal-postal", "NSW"},
                         {"withdrawal-postal2", "2000"}});
       },
       closeWithdrawal, QSize(1165, 1300)},
      {"wallet-withdraw-bank-errors", "/wallet", true,
       [](AppHarness& app) {
         openWithdrawal(app, QStringLiteral("HKD"));
         app.tap(QStringLiteral("withdrawal-submit"));
         app.settle(400);
       },
       closeWithdrawal, QSize(1165, 1300)},
      {"wallet-withdraw-alipay",
       "/wallet",
       true,
       [](AppHarness& app) {
         openWithdrawal(
             app, QStringLiteral("CNY"),
             {{"withdrawal-name", "Zhang Wei"}, {"withdrawal-account1", "+86 138 0013 8000"}});
       },
       closeWithdrawal,
       {}},
      {"wallet-withdraw-coming-soon",
       "/wallet",
       true,
       [](AppHarness& app) { openWithdrawal(app, QStringLiteral("EUR")); },
       closeWithdrawal,
       {}},
      {"wallet-commission-dialog",
       "/wallet",
       true,
       [](AppHarness& app) { openDetails(app, QStringLiteral("wallet-commission-breakdown")); },
       [](AppHarness& app) {
         app.tap(QStringLiteral("wallet-commission-dialog-close"));
         app.settle(500);
       },
       {}},
      {"order", "/order", true, {}, {}, {}},
      {"order-narrow", "/order", true, {}, {}, QSize(420, 860)},
      {"order-details", "/order", true,
       [](AppHarness& app) { openDetails(app, QStringLiteral("order-card-60002")); }, closeSheet,
       QSize(1165, 1080)},
      {"order-details-pending", "/order", true,
       [](AppHarness& app) { openDetails(app, QStringLiteral("order-card-60003")); }, closeSheet,
       QSize(1165, 1080)},
      // ---- community ----
      {"referral", "/referral", true, {}, {}, {}},
      {"referral-rewards",
       "/referral",
       true,
       [](AppHarness& app) { showReferralTab(app, 1, QStringLiteral("referral-next-tier")); },
       {},
       {}},
      {"referral-referrals",
       "/referral",
       true,
       [](AppHarness& app) { showReferralTab(app, 2, QStringLiteral("referral-downline-row-0")); },
       {},
       {}},
      {"referral-earnings",
       "/referral",
       true,
       [](AppHarness& app) { showReferralTab(app, 3, QStringLiteral("referral-history-card")); },
       {},
       {}},
      {"referral-narrow", "/referral", true, {}, {}, QSize(420, 860)},
      {"referral-poster", "/referral", true, showReferralPoster, {}, QSize(420, 860)},
      {"referral-share-dialog", "/referral", true, openReferralShareDialog, pressEscape, {}},
      {"share-bonus-preview", "/shop", false, openShareBonusPreview, closeShareBonusSheet, {}},
      {"share-bonus-sheet", "/shop", false, openShareBonusSheet, closeShareBonusSheet, {}},
      {"notices", "/notices", true, {}, {}, {}},
      {"notice-popup", "/dashboard", false, openNoticePopup, closeNoticePopup, {}},
      {"notice-compose", "", false, openNoticeCompose, closeNoticeCompose, {}},
      {"support", "/support", true, {}, {}, {}},
      {"support-chat", "/support", true, openTicketChat, {}, {}},
      {"support-new-ticket", "/support", true, openNewTicketForm, {}, {}},
      {"notices-narrow", "/notices", true, {}, {}, QSize(420, 860)},
      {"support-narrow", "/support", true, {}, {}, QSize(420, 860)},
      {"support-chat-narrow", "/support", true, openTicketChat, {}, QSize(420, 860)},
  };
  return shots;
}

void enterShot(AppHarness& app, const Shot& shot) {
  const QSize size = shot.windowSize.isValid() ? shot.windowSize : QSize(1165, 720);
  if (app.window()->size() != size) {
    app.window()->resize(size);
    app.settle(200);
  }
  // Back to one page at the location (pushed pages closed).
  if (!shot.location.isEmpty()) {
    if (shot.push) {
      // Pushed over the dashboard tab, as the app opens it.
      if (shell::AppRouter::instance()->location() != QStringLiteral("/dashboard")) {
        app.go(QStringLiteral("/dashboard"));
        app.settle(500);
      }
      app.push(shot.location);
    } else {
      app.go(shot.location);
    }
  }
  app.settle(900);
  if (shot.prepare) shot.prepare(app);
  app.settle(600);
}

void leaveShot(AppHarness& app, const Shot& shot) {
  if (shot.cleanup) shot.cleanup(app);
  app.settle(300);
}

}  // namespace velmora::e2e
