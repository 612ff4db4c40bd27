// One page of a screen module as a user meets it: loaded offscreen in its own window over the
// real provider against the operator stand-in, its items found by their view keys (objectName)
// and tapped with the mouse, while virtual time moves along with the event loop.
// Link velmora_page_view_fixture (tests/app/CMakeLists.txt) and import the module's QML plugin.
#pragma once

#include <gtest/gtest.h>

#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSize>
#include <QString>
#include <QTest>
#include <QUrl>
#include <memory>
#include <utility>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::screens::testing {

class PageViewTest : public state::testing::ProviderTest {
 public:
  std::unique_ptr<QQuickView> view;

  // `module` is the module's folder below qrc:/qt/qml/Velmora ("Community", "Shop").
  explicit PageViewTest(QString module) : module_(std::move(module)) {}

  void SetUp() override {
    ProviderTest::SetUp();
    static const bool styled = [] {
      common::applyAppStyle();
      return true;
    }();
    (void)styled;
    common::AppAssets::setDir(QStringLiteral(VELMORA_TEST_ASSETS_DIR));
    common::ClickThrottle::reset();
    common::QrkMessenger::instance()->reset();
    common::Navigation::instance()->clearRecorded();
    common::Providers::instance()->provide(provider.get());
    common::Providers::instance()->provide(appStore.get());
  }
  void TearDown() override {
    view.reset();
    common::Providers::instance()->clear();
    common::QrkMessenger::instance()->reset();
    ProviderTest::TearDown();
  }

  // Shows the module's page file ("SupportPage.qml") in a window of `size`.
  void load(const char* page, QSize size = QSize(900, 760)) {
    view = std::make_unique<QQuickView>();
    view->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view->setResizeMode(QQuickView::SizeRootObjectToView);
    view->resize(size);
    view->setSource(
        QUrl(QStringLiteral("qrc:/qt/qml/Velmora/") + module_ + QLatin1Char('/') + page));
    ASSERT_EQ(view->status(), QQuickView::Ready)
        << (view->errors().isEmpty() ? "" : view->errors().first().toString().toStdString());
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }

  // The visible-tree search: list delegates and dialogs hang below the window's items, not
  // always below their QObject parents.
  static QQuickItem* find(QQuickItem* from, const QString& name) {
    if (from == nullptr) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
      if (QQuickItem* found = find(child, name)) return found;
    return nullptr;
  }
  // The item of that name below the page.
  QQuickItem* item(const QString& name) const {
    return find(qobject_cast<QQuickItem*>(view->rootObject()), name);
  }
  // The item of that name anywhere in the window, dialogs included.
  QQuickItem* anywhere(const QString& name) const { return find(view->contentItem(), name); }
  // Waits until an item of that name is shown (visible and laid out).
  bool shows(const QString& name) {
    return driveUntil([&] {
      QQuickItem* i = anywhere(name);
      return i != nullptr && i->isVisible() && i->width() > 0;
    });
  }
  // A mouse click at the item's centre.
  void tap(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QTest::mouseClick(view.get(), Qt::LeftButton, {}, centre.toPoint());
  }
  // Focuses the field and sets its text.
  void type(QQuickItem* field, const QString& text) {
    ASSERT_NE(field, nullptr);
    field->forceActiveFocus();
    field->setProperty("text", text);
  }

 private:
  QString module_;
};

}  // namespace velmora::screens::testing
