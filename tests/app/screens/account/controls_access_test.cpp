// The design system's controls and the account forms' own controls in one window, offscreen, as
// a keyboard and a screen reader meet them: Tab reaches each in turn and shows its focus ring,
// Enter and Space act, the accessible role and name are what a screen reader reads, and a toggle
// reports its state. A click's focus shows no ring. A scrolling page follows the focus.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <memory>

#include "app/common/ui/theme.h"
#include "tests/support/event_loop.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Velmora_AccountPlugin)

namespace velmora::account {
namespace {

constexpr const char* kControls = R"(
import QtQuick
import Velmora.Common
import Velmora.Account
Column {
    id: page
    width: 360
    spacing: 8
    property var hits: ({})
    function hit(name) { const h = page.hits; h[name] = (h[name] || 0) + 1; page.hits = h }
    PrimaryButton { objectName: "primary"; label: "Sign In"; onClicked: page.hit(objectName) }
    OutlineButton { objectName: "outline"; width: 300; label: "Register"; onActivated: page.hit(objectName) }
    GradientButton { objectName: "gradient"; width: 300; label: "Reset"; onActivated: page.hit(objectName) }
    DangerButton { objectName: "danger"; width: 300; label: "Delete"; onTap: page.hit(objectName) }
    Item {
        width: 300; height: 48
        TapSurface { objectName: "surface"; anchors.fill: parent; accessibleName: "Language"; onTap: page.hit(objectName) }
    }
    LinkText { objectName: "link"; text: "Terms of Use"; onActivated: page.hit(objectName) }
    IconActionButton { objectName: "icon"; text: "Back"; onTap: page.hit(objectName) }
    SheetActionButton { objectName: "sheet"; width: 300; label: "Continue"; onClicked: page.hit(objectName) }
    ExpandableTile { objectName: "tile"; width: 300; title: "Speed"; onTap: { page.hit(objectName); expanded = !expanded } }
    AuthCheckBox { objectName: "check"; label: "I am 13"; onToggled: (v) => { page.hit(objectName); checked = v } }
    ModeChip { objectName: "chip"; width: 200; label: "E-mail"; onTap: { page.hit(objectName); selected = !selected } }
    FlatIconButton { objectName: "flat"; text: "Copy"; glyph: Icons.copy; onClicked: page.hit(objectName) }
    AuthField {
        objectName: "pw"; width: 300; label: "Password"; secret: true
        onToggleHidden: { page.hit(objectName + "_toggle"); hidden = !hidden }
    }
}
)";

constexpr const char* kScrolling = R"(
import QtQuick
import Velmora.Common
Item {
    width: 360; height: 300
    FocusScroller { margin: 10 }
    Flickable {
        objectName: "flick"
        anchors.fill: parent
        contentHeight: column.height
        Column {
            id: column
            width: parent.width
            spacing: 20
            Repeater {
                model: 12
                PrimaryButton {
                    required property int index
                    objectName: "button" + index
                    height: 56
                    label: "Button " + index
                }
            }
        }
    }
}
)";

class Scene {
 public:
  explicit Scene(const char* qml) {
    static const bool styled = [] {
      common::applyAppStyle();
      return true;
    }();
    (void)styled;
    engine_.addImportPath(QStringLiteral("qrc:/qt/qml"));
    window_.resize(400, 300);
    QQmlComponent component(&engine_);
    component.setData(qml, QUrl::fromLocalFile(QStringLiteral("/controls/Scene.qml")));
    root_.reset(qobject_cast<QQuickItem*>(component.create()));
    error_ = component.errorString();
    if (root_) root_->setParentItem(window_.contentItem());
    window_.show();
    window_.requestActivate();
    testing::processEventsUntil([this] { return window_.isExposed(); });
  }

  QQuickItem* root() const { return root_.get(); }
  QString error() const { return error_; }
  QQuickWindow* window() { return &window_; }
  // By object name through the item tree (a repeater's items are not its QObject children).
  QQuickItem* item(const QString& name) const { return find(root_.get(), name); }
  QQuickItem* item(const char* name) const { return item(QString::fromLatin1(name)); }
  static QQuickItem* find(QQuickItem* from, const QString& name) {
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
      if (QQuickItem* hit = find(child, name)) return hit;
    return nullptr;
  }
  void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(&window_, key, modifiers);
    testing::drainEvents();
  }

 private:
  QQmlEngine engine_;
  QQuickWindow window_;
  std::unique_ptr<QQuickItem> root_;
  QString error_;
};

// The focus ring drawn for `control` (its own, not a nested control's), if it shows.
bool ringShows(QQuickItem* control) {
  for (auto* ring : control->findChildren<QQuickItem*>(QStringLiteral("focus_ring"))) {
    if (ring->property("control").value<QQuickItem*>() == control) return ring->isVisible();
  }
  return false;
}

QAccessibleInterface* accessible(QQuickItem* item) {
  return QAccessible::queryAccessibleInterface(item);
}

struct Stop {
  const char* control;  // the control's objectName
  QAccessible::Role role;
  const char* name;
  const char* nameAfter;  // the name after it acted (a toggle naming its next action), or null
  bool toggle;
};

const Stop kStops[] = {
    {"primary", QAccessible::Button, "Sign In", nullptr, false},
    {"outline", QAccessible::Button, "Register", nullptr, false},
    {"gradient", QAccessible::Button, "Reset", nullptr, false},
    {"danger", QAccessible::Button, "Delete", nullptr, false},
    {"surface", QAccessible::Button, "Language", nullptr, false},
    {"link", QAccessible::Link, "Terms of Use", nullptr, false},
    {"icon", QAccessible::Button, "Back", nullptr, false},
    {"sheet", QAccessible::Button, "Continue", nullptr, false},
    {"tile", QAccessible::Button, "Speed", nullptr, false},
    {"check", QAccessible::CheckBox, "I am 13", nullptr, true},
    {"chip", QAccessible::RadioButton, "E-mail", nullptr, true},
    {"flat", QAccessible::Button, "Copy", nullptr, false},
    {"pw_toggle", QAccessible::Button, "Show password", "Hide password", true},
};

TEST(ControlsAccessTest, TabReachesEachControlWithItsRingRoleNameAndKeys) {
  Scene scene(kControls);
  ASSERT_TRUE(scene.root()) << scene.error().toStdString();
  for (const Stop& stop : kStops) {
    SCOPED_TRACE(stop.control);
    scene.key(Qt::Key_Tab);
    if (QByteArrayView(stop.control) == "pw_toggle") {
      // The password field's text input comes first, then its eye.
      QQuickItem* input = scene.item("pw_input");
      ASSERT_TRUE(input);
      EXPECT_TRUE(input->hasActiveFocus());
      scene.key(Qt::Key_Tab);
    }
    QQuickItem* control = scene.item(QString::fromLatin1(stop.control));
    ASSERT_TRUE(control);
    // The focus is on the control or, for the danger button, on the tap surface inside it.
    QQuickItem* focus = scene.window()->activeFocusItem();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(focus == control || control->isAncestorOf(focus))
        << "focus on " << focus->objectName().toStdString();
    EXPECT_TRUE(ringShows(focus)) << "no ring on keyboard focus";

    QAccessibleInterface* a11y = accessible(focus);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), stop.role);
    EXPECT_EQ(a11y->text(QAccessible::Name), QString::fromUtf8(stop.name));
    if (stop.toggle) {
      EXPECT_TRUE(a11y->state().checkable);
      EXPECT_FALSE(a11y->state().checked);
    }

    const QString key = QString::fromLatin1(stop.control);
    scene.key(Qt::Key_Return);
    EXPECT_EQ(scene.root()->property("hits").toMap().value(key).toInt(), 1) << "Enter";
    if (stop.toggle) {
      EXPECT_TRUE(accessible(focus)->state().checked);
      if (stop.nameAfter) {
        EXPECT_EQ(accessible(focus)->text(QAccessible::Name), QString::fromUtf8(stop.nameAfter));
      }
    }
    scene.key(Qt::Key_Space);
    EXPECT_EQ(scene.root()->property("hits").toMap().value(key).toInt(), 2) << "Space";
    if (stop.toggle) {
      EXPECT_FALSE(accessible(focus)->state().checked);
    }
    EXPECT_TRUE(focus->hasActiveFocus()) << "acting keeps the focus";
  }
  // Backtab goes back the same way.
  scene.key(Qt::Key_Backtab);
  EXPECT_EQ(scene.window()->activeFocusItem(), scene.item("pw_input"));
}

// With a screen reader running, a password field is still named by its label, stays a password
// edit while its text is hidden, and its name never carries what was typed: hidden, shown, and
// hidden again (each change of echo mode flags the field anew).
TEST(ControlsAccessTest, APasswordFieldIsNamedByItsLabelWhileItsTextIsHidden) {
  // On as a screen reader turns it on: only then does the field flag itself a password edit.
  QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
  ASSERT_NE(platform, nullptr);
  platform->setActive(true);
  ASSERT_TRUE(QAccessible::isActive());
  struct Inactive {
    QPlatformAccessibility* platform;
    ~Inactive() { platform->setActive(false); }
  } inactive{platform};
  Scene scene(kControls);
  ASSERT_TRUE(scene.root()) << scene.error().toStdString();
  QQuickItem* field = scene.item("pw");
  QQuickItem* input = scene.item("pw_input");
  ASSERT_TRUE(field && input);
  // What the owner's state holds, as after typing.
  field->setProperty("text", QStringLiteral("hunter22"));
  testing::drainEvents();
  ASSERT_EQ(input->property("text").toString(), QStringLiteral("hunter22"));
  for (const bool hidden : {true, false, true}) {
    SCOPED_TRACE(hidden ? "hidden" : "shown");
    field->setProperty("hidden", hidden);
    testing::drainEvents();
    QAccessibleInterface* a11y = accessible(input);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::EditableText);
    EXPECT_EQ(a11y->state().passwordEdit, hidden);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Password"));
  }
}

TEST(ControlsAccessTest, FocusFromAClickOrTheProgramShowsNoRing) {
  Scene scene(kControls);
  ASSERT_TRUE(scene.root()) << scene.error().toStdString();
  for (const char* name : {"primary", "icon", "sheet", "link"}) {
    SCOPED_TRACE(name);
    QQuickItem* control = scene.item(name);
    control->forceActiveFocus(Qt::MouseFocusReason);
    testing::drainEvents();
    ASSERT_TRUE(control->hasActiveFocus());
    EXPECT_FALSE(ringShows(control));
    control->forceActiveFocus(Qt::OtherFocusReason);
    testing::drainEvents();
    EXPECT_FALSE(ringShows(control));
  }
  // Tab from there shows it on the next control, and the one left shows none.
  scene.item("primary")->forceActiveFocus(Qt::MouseFocusReason);
  scene.key(Qt::Key_Tab);
  EXPECT_TRUE(scene.item("outline")->hasActiveFocus());
  EXPECT_TRUE(ringShows(scene.item("outline")));
  EXPECT_FALSE(ringShows(scene.item("primary")));
}

TEST(ControlsAccessTest, AScrollingPageShowsTheControlTheFocusMovesTo) {
  Scene scene(kScrolling);
  ASSERT_TRUE(scene.root()) << scene.error().toStdString();
  QQuickItem* flick = scene.item("flick");
  ASSERT_TRUE(flick);
  ASSERT_GT(flick->property("contentHeight").toReal(), 2 * flick->height());
  auto shownWhole = [&](QQuickItem* item) {
    const QRectF box = item->mapRectToItem(flick, QRectF(0, 0, item->width(), item->height()));
    return box.top() >= 0 && box.bottom() <= flick->height();
  };
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    scene.key(Qt::Key_Tab);
    QQuickItem* button = scene.item(QStringLiteral("button%1").arg(i));
    ASSERT_TRUE(button && button->hasActiveFocus());
    EXPECT_TRUE(shownWhole(button));
  }
  // The last one ends the content: the view stops at the end, not past it.
  const qreal end = flick->property("contentHeight").toReal() - flick->height();
  EXPECT_DOUBLE_EQ(flick->property("contentY").toReal(), end);
  // Backtab to the first: back at the start.
  for (int i = 0; i < 11; ++i) scene.key(Qt::Key_Backtab);
  EXPECT_TRUE(scene.item("button0")->hasActiveFocus());
  EXPECT_DOUBLE_EQ(flick->property("contentY").toReal(), 0);
  // A control already in view does not move the page.
  scene.key(Qt::Key_Tab);
  EXPECT_DOUBLE_EQ(flick->property("contentY").toReal(), 0);
}

}  // namespace
}  // namespace velmora::account
