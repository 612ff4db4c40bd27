// The shop tab loaded offscreen with the real provider against the operator stand-in, driven by
// objectName: the product cards, the plan sheet, the checkout sheet with its method tiles, a
// payment by wallet balance, and the guest and signed-out paths. Any QML warning fails a test.
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"
#include "app/screens/shop/payment_sheet_state.h"
#include "tests/app/state/provider_fixture.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_ShopPlugin)

namespace velmora::shop {
namespace {

using state::testing::ProviderTest;
namespace si = velmora::standin;

// A function-level static, because a Qt message handler is a plain function pointer and cannot
// carry the fixture with it. SetUp empties the list, so a test answers for its own warnings alone.
QStringList& qmlWarnings() {
  static QStringList w;
  return w;
}

// Installing a handler replaces Qt's own output, hence the print to stderr for every message type.
// Warnings and criticals are also stored for the check in TearDown.
void captureWarnings(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg || type == QtCriticalMsg) qmlWarnings() << message;
  fprintf(stderr, "%s\n", qPrintable(message));
}

// Depth-first search that returns the first match, or null. An item that has the name but is not
// visible does not count, though the search goes on below it; an object that is not an item
// matches by name alone.
QObject* findByName(QObject* root, const QString& name) {
  if (!root) return nullptr;
  if (root->objectName() == name) {
    if (auto* item = qobject_cast<QQuickItem*>(root); !item || item->isVisible()) return root;
  }
  // Visual children come first: delegates and reparented items hang in the item tree and may have
  // a QObject parent elsewhere, or none.
  if (auto* item = qobject_cast<QQuickItem*>(root))
    for (QQuickItem* child : item->childItems())
      if (QObject* hit = findByName(child, name)) return hit;
  // The QObject tree then reaches objects that are not visual children.
  for (QObject* child : root->children())
    if (QObject* hit = findByName(child, name)) return hit;
  return nullptr;
}

class ShopPageTest : public ProviderTest {
 public:
  std::unique_ptr<QQmlEngine> engine;
  std::unique_ptr<QQuickWindow> window;
  // Owned by the test: setParentItem() gives a visual parent, not an owner, so the window would
  // not delete the page. Null in a test that never builds one.
  QQuickItem* page = nullptr;
  QtMessageHandler previous = nullptr;

  void SetUp() override {
    ProviderTest::SetUp();
    // The static initialiser runs once per process, so style, asset folder and theme are set up by
    // the first test and kept for the later ones.
    static bool styled = [] {
      common::applyAppStyle();
      common::AppAssets::setDir(QStringLiteral(VELMORA_TEST_ASSETS_DIR));
      common::Theme::instance()->setSystemScheme(nullptr);
      return true;
    }();
    (void)styled;
    // Throttle and navigation record outlive a test. Without these resets a tap could be dropped
    // because of the previous test, or an old "push /login" could satisfy a check.
    common::ClickThrottle::reset();
    common::Navigation::instance()->clearRecorded();
    qmlWarnings().clear();
    // From here on messages are collected. The handler it replaces is kept so that TearDown can
    // put it back.
    previous = qInstallMessageHandler(captureWarnings);
    PaymentSheetState::setProcessorOriginForTesting(QStringLiteral("https://") +
                                                    api::testing::qs(si::kCardProcessorHost));
    startUp();
  }

  // The page goes while its engine still exists, then the window, then the engine, and the
  // provider is withdrawn once no QML is left to use it. The warnings are checked last, so that
  // those raised during the teardown count too.
  void TearDown() override {
    if (page) delete page;
    api::testing::drainEvents();
    window.reset();
    engine.reset();
    common::Providers::instance()->withdraw(provider.get());
    qInstallMessageHandler(previous);
    EXPECT_TRUE(qmlWarnings().isEmpty()) << qmlWarnings().join("\n").toStdString();
    ProviderTest::TearDown();
  }

  void load() {
    // Published before the page is created, so that the provider is there when the page's first
    // bindings run.
    common::Providers::instance()->provide(provider.get());
    engine = std::make_unique<QQmlEngine>();
    engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window = std::make_unique<QQuickWindow>();
    window->resize(1200, 900);
    window->show();
    QQmlComponent component(engine.get(),
                            QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Shop/ShopPage.qml")));
    QObject* made = component.create();
    ASSERT_TRUE(made) << component.errorString().toStdString();
    page = qobject_cast<QQuickItem*>(made);
    page->setParentItem(window->contentItem());
    // The size is copied once, not bound: resizing the window later would leave the page as it is.
    page->setSize(window->size());
  }

  // Drives the event loop until the name is visible, or returns null after limitMs. The search
  // starts at the window's content item, not at the page, so sheets and dialogs placed beside the
  // page are found too.
  QObject* item(const QString& name, int limitMs = 10000) {
    QObject* found = nullptr;
    driveUntil(
        [&] {
          found = findByName(window->contentItem(), name);
          return found != nullptr;
        },
        limitMs);
    return found;
  }

  void click(const QString& name) {
    ASSERT_TRUE(item(name)) << name.toStdString();
    // Positioners lay their children out at the window's polish: let it run first. A list
    // whose model changed meanwhile may have made its rows anew, so the item is looked up again.
    for (int i = 0; i < 3 && QQuickTest::qIsPolishScheduled(window.get()); ++i)
      QQuickTest::qWaitForPolish(window.get(), 2000);
    auto* target = qobject_cast<QQuickItem*>(findByName(window->contentItem(), name));
    ASSERT_TRUE(target) << name.toStdString();
    // The centre is mapped through the item's transforms to scene coordinates, which are what the
    // window's mouse events use.
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    // The event goes to the window, not to the item, so whatever lies on top at that point
    // receives it, as with a real click.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, centre.toPoint());
    api::testing::drainEvents();
  }

  // Keys go to whichever item has the focus. Events are drained after each key, so that a focus
  // change caused by one digit is done before the next arrives.
  void type(const char* keys) {
    for (const char* k = keys; *k; ++k) {
      QTest::keyClick(window.get(), *k);
      api::testing::drainEvents();
    }
  }

  // Waits for the sheet, then reads its sheetState property. Null when the sheet does not appear
  // or the property holds another type.
  PaymentSheetState* checkout() {
    QObject* sheet = item("payment_sheet");
    return sheet ? sheet->property("sheetState").value<PaymentSheetState*>() : nullptr;
  }
};

TEST_F(ShopPageTest, ASignedInMemberBuysAPackageWithTheWalletBalance) {
  signInDemo();
  drive(provider->loadWallet());
  load();
  ASSERT_TRUE(item("shop-product-101"));
  EXPECT_TRUE(item("shop-membership-card"));
  click("shop-product-101");
  ASSERT_TRUE(item("plan_sheet"));
  click("plan_sheet_plus");
  EXPECT_EQ(qobject_cast<QQuickItem*>(item("plan_sheet_quantity"))->property("text").toString(),
            "2");
  click("plan_sheet_buy");
  PaymentSheetState* sheet = checkout();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(driveUntil([&] { return sheet->stateName() == "selectMethod"; }));
  // Minor units: one plus click makes the quantity 2, and 2 x 299 = 598.
  EXPECT_EQ(sheet->amount(), 598);
  EXPECT_EQ(sheet->quantity(), 2);
  ASSERT_TRUE(item("payment-method-balance"));
  click("payment-method-balance");
  EXPECT_EQ(sheet->selectedMethod(), "balance");
  click("payment_primary_button");
  // Nothing clicks a close button here: after a paid order the sheet has to go by itself.
  ASSERT_TRUE(driveUntil(
      [&] { return findByName(window->contentItem(), "payment_sheet") == nullptr; }, 20000));
  // The purchase flow refreshed the wallet: 10.50 available less 5.98.
  ASSERT_TRUE(driveUntil([&] { return provider->availableBalance() == 1050 - 598; }));
}

TEST_F(ShopPageTest, TheCheckoutShowsTheCardFormAndAWaitingPage) {
  signInDemo();
  load();
  click("shop-product-102");
  click("plan_sheet_buy");
  PaymentSheetState* sheet = checkout();
  ASSERT_TRUE(sheet);
  ASSERT_TRUE(driveUntil([&] { return sheet->stateName() == "selectMethod"; }));
  click("payment-method-card");
  click("payment_primary_button");
  ASSERT_TRUE(item("card_number_field"));
  auto* number = qobject_cast<QQuickItem*>(item("card_number_field"));
  number->forceActiveFocus();
  type("4242424242424242");
  // The field groups the digits in fours as they are typed, so its text has 19 characters for 16
  // digits.
  EXPECT_EQ(number->property("text").toString(), "4242 4242 4242 4242");
  auto* expiry = qobject_cast<QQuickItem*>(item("card_expiry_field"));
  EXPECT_TRUE(expiry->hasActiveFocus());  // moved on at the 16th digit
  type("1230");
  // The fourth digit of the expiry moves the focus on, so the next digits land in the CVC field
  // without a click.
  EXPECT_TRUE(qobject_cast<QQuickItem*>(item("card_cvc_field"))->hasActiveFocus());
  type("123");
  EXPECT_TRUE(sheet->primaryEnabled());
  click("payment_primary_button");
  // The token goes through the processor's own client: wait in real time.
  ASSERT_TRUE(
      velmora::testing::processEventsUntil([&] { return sheet->stateName() == "polling"; }, 15000));
  EXPECT_TRUE(item("payment_next_check"));
  // Closing must also work while the payment is still being polled.
  click("payment_close_button");
  ASSERT_TRUE(driveUntil(
      [&] { return findByName(window->contentItem(), "payment_sheet") == nullptr; }, 20000));
}

TEST_F(ShopPageTest, ASignedOutVisitorIsAskedToSignIn) {
  load();
  ASSERT_TRUE(item("shop-membership-signed-out-state"));
  click("shop-membership-sign-in");
  EXPECT_TRUE(common::Navigation::instance()->recorded().contains("push /login"));
  ASSERT_TRUE(item("shop-product-101"));
  click("shop-product-101");
  click("plan_sheet_buy");
  api::testing::drainEvents();
  // Looked up directly, because item() would wait out its whole limit for something that must not
  // appear.
  EXPECT_EQ(findByName(window->contentItem(), "payment_sheet"), nullptr);
}

TEST_F(ShopPageTest, AGuestIsSentToRegisterFirst) {
  ASSERT_TRUE(drive(provider->createGuestAccountSilently()));
  ASSERT_TRUE(provider->isGuest());
  load();
  click("shop-product-101");
  click("plan_sheet_buy");
  ASSERT_TRUE(item("guest_purchase_dialog"));
  click("guest_dialog_create");
  // The route carries from=purchase, and the push may come after the click has returned, hence the
  // wait.
  ASSERT_TRUE(driveUntil([&] {
    return common::Navigation::instance()->recorded().contains("push /register?from=purchase");
  }));
}

// Pictures of the tab and its sheets for a person to look at (light and dark; English, Arabic
// mirrored, Chinese): run under Xvfb with the xcb platform and VELMORA_SHOP_SHOTS set to a
// folder. Skipped otherwise.
TEST_F(ShopPageTest, Screenshots) {
  const QString dir = qEnvironmentVariable("VELMORA_SHOP_SHOTS");
  if (dir.isEmpty()) GTEST_SKIP() << "VELMORA_SHOP_SHOTS not set";
  signInDemo();
  drive(provider->loadWallet());
  common::Providers::instance()->provide(provider.get());
  engine = std::make_unique<QQmlEngine>();
  engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  window = std::make_unique<QQuickWindow>();
  window->resize(1280, 860);
  window->show();
  // load() is not used here: the page needs a wrapper whose rtl property mirrors the whole tree.
  // The URL given to setData() serves as the base for relative names and for error messages; no
  // file has to exist there.
  QQmlComponent component(engine.get());
  component.setData(R"(
import QtQuick
import Velmora.Common
import Velmora.Shop
Rectangle {
    property bool rtl: false
    color: Theme.scaffoldBackground
    LayoutMirroring.enabled: rtl
    LayoutMirroring.childrenInherit: true
    ShopPage { anchors.fill: parent }
})",
                    QUrl(QStringLiteral("qrc:/shots/Wrapper.qml")));
  // Here page is the wrapper, and deleting it in TearDown deletes the ShopPage inside it.
  page = qobject_cast<QQuickItem*>(component.create());
  ASSERT_TRUE(page) << component.errorString().toStdString();
  page->setParentItem(window->contentItem());
  page->setSize(window->size());
  ASSERT_TRUE(item("shop-product-101"));
  QObject* l10n = engine->singletonInstance<QObject*>(qmlTypeId("Velmora.L10n", 1, 0, "L10n"));

  // Waits 20 x 20 ms, at least 400 ms of real time, so that animations and late layout can settle
  // before the window is grabbed.
  auto shoot = [&](const QString& name) {
    for (int i = 0; i < 20; ++i) {
      QTest::qWait(20);
      api::testing::drainEvents();
    }
    window->grabWindow().save(dir + "/" + name + ".png");
  };
  const char* langs[] = {"en", "ar", "zh"};
  for (const char* lang : langs) {
    QMetaObject::invokeMethod(l10n, "setLocale", Q_ARG(QString, QString::fromLatin1(lang)));
    page->setProperty("rtl", QByteArray(lang) == "ar");
    for (auto mode : {common::Theme::Light, common::Theme::Dark}) {
      common::Theme::instance()->setMode(mode);
      const QString tag =
          QString::fromLatin1(lang) + (mode == common::Theme::Dark ? "-dark" : "-light");
      common::ClickThrottle::reset();
      shoot("shop-" + tag);
      click("shop-bonus-toggle");
      shoot("shop-bonuses-" + tag);
      click("shop-bonus-toggle");
      click("shop-product-104");
      shoot("plan-" + tag);
      click("plan_sheet_buy");
      PaymentSheetState* sheet = checkout();
      ASSERT_TRUE(sheet);
      ASSERT_TRUE(driveUntil([&] { return sheet->stateName() == "selectMethod"; }));
      shoot("checkout-methods-" + tag);
      click("payment-method-card");
      click("payment_primary_button");
      // Fills the form through the test hook rather than by keys; the picture needs the filled
      // form, not the typing.
      sheet->setCardFieldsForTesting("4242424242424242", "1230", "123");
      shoot("checkout-card-" + tag);
      // Puts the sheet into its failed state directly, without a payment being sent.
      sheet->fail(QStringLiteral("Your card was declined."));
      shoot("checkout-failed-" + tag);
      click("payment_close_button");
      ASSERT_TRUE(driveUntil([&] { return !findByName(window->contentItem(), "payment_sheet"); }));
      // Virtual time moves past the one-second tap throttle (1100 ms against 1000), so the next
      // round's clicks are not swallowed.
      time->advanceMillis(1100);
      click("shop-product-102");
      click("plan_sheet_buy");
      sheet = checkout();
      ASSERT_TRUE(sheet);
      ASSERT_TRUE(driveUntil([&] { return sheet->stateName() == "selectMethod"; }));
      click("payment-method-alipay");
      click("payment_primary_button");
      ASSERT_TRUE(driveUntil([&] { return sheet->stateName() == "qrCode"; }));
      shoot("checkout-qr-" + tag);
      click("payment_close_button");
      ASSERT_TRUE(driveUntil([&] { return !findByName(window->contentItem(), "payment_sheet"); }));
      time->advanceMillis(1100);
      click("shop-product-101");
      click("plan_sheet_buy");
      sheet = checkout();
      ASSERT_TRUE(sheet);
      ASSERT_TRUE(driveUntil([&] { return sheet->stateName() == "selectMethod"; }));
      click("payment-method-balance");
      click("payment_primary_button");
      // The success page is temporary: it has to be caught and photographed before the sheet
      // closes itself, which the wait after the picture expects.
      ASSERT_TRUE(driveUntil([&] { return sheet->stateName() == "success"; }));
      shoot("checkout-paid-" + tag);
      ASSERT_TRUE(driveUntil([&] { return !findByName(window->contentItem(), "payment_sheet"); }));
      time->advanceMillis(1100);
    }
  }
}

}  // namespace
}  // namespace velmora::shop
