// The app started in the host's order: the host's window, engine and the real app library in this
// process, the window shown with its first frame before the root view loads. What a screen reader
// reads when it is on from the start (accessibility switched on as a screen reader's bridge
// switches it on; the landing's checks and the dashboard's controls read through Qt's
// accessibility interface, each with its name and role), and the landing's checks as they are
// drawn, with the parts of other screens that later pages show made only after the landing's first
// frame. Each suite runs in a process of its own: what the first start leaves behind in the
// process would hide a fault of the second.
#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QDir>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <optional>
#include <vector>

#include "host/engine_host_window.h"
#include "tests/support/event_loop.h"

namespace velmora::host {
namespace {

using velmora::testing::processEventsUntil;

engine::EngineProject AppProject() {
  const QString folder = QStringLiteral(VELMORA_TEST_DATA_DIR);
  engine::EngineProject project;
  project.projectFolder = folder;
  project.appLibraryPath = QDir(folder).filePath(QStringLiteral("app.so"));
  project.assetsPath = QDir(folder).filePath(QStringLiteral("assets"));
  return project;
}

QQuickItem* ShownItem(QQuickItem* item, const QString& name) {
  if (item == nullptr || !item->isVisible()) return nullptr;
  if (item->objectName() == name) return item;
  for (QQuickItem* child : item->childItems()) {
    if (QQuickItem* found = ShownItem(child, name)) return found;
  }
  return nullptr;
}

struct Read {
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString description;
};

// What the accessibility interface reports for the shown item with that objectName.
std::optional<Read> ReadItem(QQuickWindow* window, const QString& name) {
  QQuickItem* item = ShownItem(window->contentItem(), name);
  if (item == nullptr) return std::nullopt;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
  if (iface == nullptr) return Read{};
  return Read{iface->role(), iface->text(QAccessible::Name), iface->text(QAccessible::Description)};
}

TEST(AccessibleStart, TheLandingAndTheDashboardReadWithNamesAndRoles) {
  // On before the window exists, as with a screen reader running when the app starts.
  QPlatformAccessibility* accessibility =
      QGuiApplicationPrivate::platformIntegration()->accessibility();
  ASSERT_NE(accessibility, nullptr);
  accessibility->setActive(true);
  ASSERT_TRUE(QAccessible::isActive());

  EngineHostWindow window(AppProject(), [] {});
  ASSERT_TRUE(window.Create(QStringLiteral("Velmora"), {10, 10}, {1165, 720}));
  QQuickWindow* view = window.WindowHandle();
  ASSERT_NE(view, nullptr);

  const struct {
    const char* key;
    const char* name;
  } checks[] = {
      {"landing-check-app", "App ready"},
      {"landing-check-account", "Account service"},
      {"landing-check-privacy", "Public configuration"},
      {"landing-check-simulation", "Connection engine"},
  };
  ASSERT_TRUE(processEventsUntil(
      [&] { return ReadItem(view, QLatin1String(checks[3].key)).has_value(); }, 30000));
  for (const auto& check : checks) {
    SCOPED_TRACE(check.key);
    const std::optional<Read> read = ReadItem(view, QLatin1String(check.key));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->role, QAccessible::Indicator);
    EXPECT_EQ(read->name, QLatin1String(check.name));
    EXPECT_TRUE(read->description == "ready" || read->description == "waiting")
        << read->description.toStdString();
  }

  // The dashboard tab, whichever of the shell's two layouts the window's width gives.
  ASSERT_TRUE(processEventsUntil(
      [&] { return ShownItem(view->contentItem(), QStringLiteral("connect-control")) != nullptr; },
      60000));
  const bool wide = ShownItem(view->contentItem(), QStringLiteral("shell-tab-pill")) != nullptr;
  const char* tabNames[] = {"Dashboard", "Shop", "Profile"};
  for (int i = 0; i < 3; ++i) {
    const QString key =
        (wide ? QStringLiteral("shell-tab-") : QStringLiteral("shell-nav-")) + QString::number(i);
    SCOPED_TRACE(key.toStdString());
    const std::optional<Read> read = ReadItem(view, key);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->role, QAccessible::PageTab);
    EXPECT_EQ(read->name, QLatin1String(tabNames[i]));
  }
  const std::optional<Read> connect = ReadItem(view, QStringLiteral("connect-control"));
  ASSERT_TRUE(connect.has_value());
  EXPECT_EQ(connect->role, QAccessible::Button);
  EXPECT_FALSE(connect->name.isEmpty());

  view->close();
  processEventsUntil([&] { return window.viewController() == nullptr; });
  accessibility->setActive(false);
}

QRectF SceneRect(QQuickItem* item) {
  return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The four checks, each a circle of its own inside the status panel, side by side and large
// enough to tell apart.
TEST(LandingStart, TheFourChecksStandApartInTheStatusPanel) {
  EngineHostWindow window(AppProject(), [] {});
  ASSERT_TRUE(window.Create(QStringLiteral("Velmora"), {10, 10}, {1165, 720}));
  QQuickWindow* view = window.WindowHandle();
  ASSERT_NE(view, nullptr);
  const char* keys[] = {"landing-check-app", "landing-check-account", "landing-check-privacy",
                        "landing-check-simulation"};
  std::vector<QPointer<QQuickItem>> icons;
  ASSERT_TRUE(processEventsUntil(
      [&] {
        icons.clear();
        for (const char* key : keys) {
          if (QQuickItem* icon = ShownItem(view->contentItem(), QLatin1String(key)))
            icons.push_back(icon);
        }
        return icons.size() == 4;
      },
      30000));
  // Laid out and drawn: two frames later.
  int frames = 0;
  QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] { ++frames; });
  ASSERT_TRUE(processEventsUntil([&] { return frames >= 2; }, 10000));
  for (const auto& icon : icons) ASSERT_FALSE(icon.isNull()) << "the landing left first";
  QQuickItem* panel = ShownItem(view->contentItem(), QStringLiteral("landing-icon-status"));
  ASSERT_NE(panel, nullptr);
  const QRectF box = SceneRect(panel);
  for (size_t i = 0; i < icons.size(); ++i) {
    SCOPED_TRACE(keys[i]);
    const QRectF icon = SceneRect(icons[i]);
    EXPECT_GE(icon.width(), 32);
    EXPECT_EQ(icon.width(), icon.height());
    EXPECT_TRUE(box.contains(icon)) << "outside the status panel";
    for (size_t j = 0; j < i; ++j) EXPECT_FALSE(icon.intersects(SceneRect(icons[j])));
  }
  view->close();
  processEventsUntil([&] { return window.viewController() == nullptr; });
}

// The landing's first frame comes before the parts of other screens that only later pages show
// (the notice bell, the share-bonus sheet): those are made once it has been drawn.
TEST(LandingFirstFrame, OtherScreensPartsAreMadeAfterIt) {
  EngineHostWindow window(AppProject(), [] {});
  ASSERT_TRUE(window.Create(QStringLiteral("Velmora"), {10, 10}, {1165, 720}));
  QQuickWindow* view = window.WindowHandle();
  ASSERT_NE(view, nullptr);
  std::optional<bool> partsAtLandingFrame;
  QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] {
    if (partsAtLandingFrame ||
        ShownItem(view->contentItem(), QStringLiteral("landing-page")) == nullptr)
      return;
    partsAtLandingFrame =
        ShownItem(view->contentItem(), QStringLiteral("app-root-parts")) != nullptr;
  });
  ASSERT_TRUE(processEventsUntil([&] { return partsAtLandingFrame.has_value(); }, 30000));
  EXPECT_FALSE(*partsAtLandingFrame) << "made before the landing was drawn";
  // And made all the same, while the landing is still there.
  EXPECT_TRUE(processEventsUntil(
      [&] { return ShownItem(view->contentItem(), QStringLiteral("app-root-parts")) != nullptr; },
      10000));
  view->close();
  processEventsUntil([&] { return window.viewController() == nullptr; });
}

}  // namespace
}  // namespace velmora::host
