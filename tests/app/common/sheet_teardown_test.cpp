// A bottom sheet that is still sliding in or out when its window is taken down, in the order the
// app's view controller ends: the window's top items first, then the window, then the engine.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "app/common/controls/sheets.h"
#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"
#include "tests/support/event_loop.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)

namespace velmora::common {
namespace {

constexpr const char* kPage = R"(
import QtQuick
import Velmora.Common
Item {
    id: page
    anchors.fill: parent
    property string label: "Route mode"
    property var outcome: "pending"
    function openSheet() {
        Sheets.showAppBottomSheet(page, { title: page.label, content: body, action: action })
            .then(v => page.outcome = "closed", e => page.outcome = "failed")
    }
    Component { id: body; Text { objectName: "bound_body"; text: page.label } }
    Component { id: action; SheetActionButton { label: "OK"; closesSheet: true } }
}
)";

void run(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

QObject* sheetOf(QQuickItem* page) {
  QObject* sheet = page->findChild<QObject*>(QStringLiteral("app_bottom_sheet"));
  return sheet ? sheet
               : page->window()->contentItem()->findChild<QObject*>(
                     QStringLiteral("app_bottom_sheet"));
}

struct Phase {
  const char* name;
  bool waitOpened;
  bool closeFirst;
};

class SheetTeardownTest : public ::testing::TestWithParam<Phase> {};

TEST_P(SheetTeardownTest, TheWindowEndsWhileTheSheetAnimates) {
  static const bool styled = [] {
    applyAppStyle();
    return true;
  }();
  ASSERT_TRUE(styled);
  auto engine = std::make_unique<QQmlEngine>();
  engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
  auto window = std::make_unique<QQuickWindow>();
  window->resize(390, 844);
  window->show();

  QQmlComponent component(engine.get());
  component.setData(kPage, QUrl::fromLocalFile(QStringLiteral("/teardown/Page.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  auto* page = qobject_cast<QQuickItem*>(component.create());
  ASSERT_TRUE(page);
  page->setParentItem(window->contentItem());
  QMetaObject::invokeMethod(page, "openSheet");
  QObject* sheet = sheetOf(page);
  ASSERT_TRUE(sheet);
  if (GetParam().waitOpened)
    ASSERT_TRUE(testing::processEventsUntil([&] { return sheet->property("opened").toBool(); }));
  else
    run(60);  // part of the way in
  if (GetParam().closeFirst) {
    QMetaObject::invokeMethod(sheet, "close");
    run(60);  // part of the way out
  }

  // The view controller's order: the window's top items, the window, the engine.
  window->close();
  const auto children = window->contentItem()->childItems();
  for (QQuickItem* item : children) {
    item->setParentItem(nullptr);
    delete item;
  }
  window.reset();
  engine.reset();
  run(300);  // past the longest transition: nothing of the sheet is left to run
}

INSTANTIATE_TEST_SUITE_P(Phases, SheetTeardownTest,
                         ::testing::Values(Phase{"Entering", false, false},
                                           Phase{"Open", true, false},
                                           Phase{"Leaving", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace velmora::common
