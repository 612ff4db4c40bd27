// The whole app as a screen reader and a keyboard meet it: every page and sheet of the
// screenshot list, reached with its own steps, and on each every shown, enabled control (buttons,
// fields, check boxes, tabs, links, anything with a tap handler or a Tab stop) read through Qt's
// accessibility interface and walked with the Tab key. A control fails when it has no role a
// screen reader offers to activate, no name, a name that is only an icon glyph, or when Tab
// never lands on it. The failure lists each by page, object name (or type and text) and fault.
#include <gtest/gtest.h>
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QAccessibleInterface>
#include <QMetaEnum>
#include <QMetaMethod>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTest>
#include <vector>

#include "tests/e2e/app_harness.h"
#include "tests/e2e/screenshot_list.h"

namespace velmora::e2e {
namespace {

// QObject::isSignalConnected is protected: reached through a member pointer named from a
// subclass, which the language allows.
struct SignalPeek : QObject {
  static bool connected(const QObject* object, const QMetaMethod& signal) {
    return (object->*(&SignalPeek::isSignalConnected))(signal);
  }
};

// True when one of the object's signals with one of these names has a receiver (a QML handler
// counts).
bool anyConnected(const QObject* object, std::initializer_list<const char*> names) {
  const QMetaObject* meta = object->metaObject();
  for (int i = 0; i < meta->methodCount(); ++i) {
    const QMetaMethod method = meta->method(i);
    if (method.methodType() != QMetaMethod::Signal) continue;
    for (const char* name : names) {
      if (method.name() == name && SignalPeek::connected(object, method)) return true;
    }
  }
  return false;
}

bool inherits(const QObject* object, std::initializer_list<const char*> classes) {
  for (const char* name : classes) {
    if (object->inherits(name)) return true;
  }
  return false;
}

// Roles a screen reader offers to press, toggle, pick or type into.
bool interactiveRole(QAccessible::Role role) {
  switch (role) {
    case QAccessible::Button:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::PageTab:
    case QAccessible::Link:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::Dial:
    case QAccessible::EditableText:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::MenuItem:
    case QAccessible::ListItem:
      return true;
    default:
      return false;
  }
}

// The role the accessibility interface gives, NoRole for an item it does not expose at all (and
// Client, which a plain item reports, counts as none).
QAccessible::Role roleOf(QQuickItem* item) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
  if (iface == nullptr) return QAccessible::NoRole;
  const QAccessible::Role role = iface->role();
  return role == QAccessible::Client ? QAccessible::NoRole : role;
}

QString nameOf(QQuickItem* item) {
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
  return iface ? iface->text(QAccessible::Name) : QString();
}

bool privateUse(char32_t c) {
  return (c >= 0xE000 && c <= 0xF8FF) || (c >= 0xF0000 && c <= 0x10FFFD);
}

// What is wrong with a name: "" when it names the control in words.
QString nameFault(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return QStringLiteral("no accessible name");
  const QList<uint> points = trimmed.toUcs4();
  for (const uint c : points) {
    if (privateUse(c)) return QStringLiteral("named by an icon glyph");
  }
  if (points.size() == 1 && !QChar::isLetterOrNumber(points.front()))
    return QStringLiteral("named by the symbol \"%1\"").arg(trimmed);
  return {};
}

// A text fit for a failure message: icon glyphs written as code points.
QString readable(const QString& text) {
  QString out;
  for (const uint c : text.toUcs4()) {
    const char32_t point = c;
    if (privateUse(point))
      out += QStringLiteral("\\u") + QString::number(c, 16).toUpper();
    else if (point == U'\n')
      out += u' ';
    else
      out += QString::fromUcs4(&point, 1);
  }
  return out.size() > 40 ? out.left(40) + QStringLiteral("...") : out;
}

// The QML type's own name ("IconActionButton" of "IconActionButton_QMLTYPE_12").
QString typeName(const QObject* object) {
  QString name = QString::fromLatin1(object->metaObject()->className());
  const qsizetype cut = name.indexOf(QStringLiteral("_QML"));
  return cut > 0 ? name.left(cut) : name;
}

// The first text shown in or on the item (its own "text" first), for telling a nameless item.
QString shownText(QQuickItem* item) {
  QList<QQuickItem*> pending{item};
  while (!pending.isEmpty()) {
    QQuickItem* next = pending.takeFirst();
    const QVariant text = next->property("text");
    if (text.typeId() == QMetaType::QString && !text.toString().trimmed().isEmpty())
      return text.toString();
    pending.append(next->childItems());
  }
  return {};
}

// How the failure names the item: its objectName, else its type and the text it shows; then
// the nearest named item around it (a row's name is often its list's).
QString describe(QQuickItem* item) {
  QString out = item->objectName();
  if (out.isEmpty()) {
    out = typeName(item);
    const QString text = shownText(item);
    if (!text.isEmpty()) out += QStringLiteral(" \"%1\"").arg(readable(text));
  }
  for (QQuickItem* up = item->parentItem(); up; up = up->parentItem()) {
    if (!up->objectName().isEmpty()) {
      out += QStringLiteral(" in ") + up->objectName();
      break;
    }
  }
  return out;
}

// Shown and enabled: visible, not transparent, of some size, all the way up.
bool shown(QQuickItem* item) {
  if (!item->isVisible() || !item->isEnabled() || item->width() <= 0 || item->height() <= 0)
    return false;
  for (QQuickItem* node = item; node; node = node->parentItem()) {
    if (node->opacity() <= 0) return false;
  }
  return true;
}

bool isControl(QQuickItem* item) {
  return inherits(item, {"QQuickAbstractButton", "QQuickComboBox", "QQuickSlider", "QQuickSpinBox",
                         "QQuickRangeSlider", "QQuickDial"});
}

bool isEditableText(QQuickItem* item) {
  return inherits(item, {"QQuickTextInput", "QQuickTextEdit"}) &&
         !item->property("readOnly").toBool();
}

// Items that are controls in their own right (rather than a tap area on one).
bool standsAsControl(QQuickItem* item) {
  return isControl(item) || isEditableText(item) || item->activeFocusOnTab() ||
         (interactiveRole(roleOf(item)) && roleOf(item) != QAccessible::EditableText);
}

// The control a tap area or tap handler acts for: the nearest of the area and the two items
// around it that stands as a control, else the item it lies on.
QQuickItem* tapOwner(QQuickItem* area) {
  QQuickItem* node = area;
  for (int up = 0; up < 3 && node; ++up, node = node->parentItem()) {
    if (standsAsControl(node)) return node;
  }
  return area->parentItem() ? area->parentItem() : area;
}

enum class Kind { Control, FocusStop, TapTarget };

struct Candidate {
  QPointer<QQuickItem> item;
  Kind kind;
};

// Where Tab goes round: the pop-up that holds the focus (Tab stays inside it), else the modal
// pop-up on top (nothing under it takes a tap), else the whole window.
QQuickItem* tabScope(QQuickWindow* window) {
  for (QQuickItem* node = window->activeFocusItem(); node; node = node->parentItem()) {
    if (node->parentItem() && node->parentItem()->inherits("QQuickOverlay")) return node;
  }
  QQuickItem* top = nullptr;
  const QList<QObject*> objects = window->contentItem()->findChildren<QObject*>();
  for (QObject* popup : objects) {
    if (!popup->inherits("QQuickPopup") || !popup->property("opened").toBool() ||
        !popup->property("modal").toBool())
      continue;
    QQuickItem* frame = popup->property("contentItem").value<QQuickItem*>();
    while (frame && frame->parentItem() && !frame->parentItem()->inherits("QQuickOverlay"))
      frame = frame->parentItem();
    if (frame && (!top || frame->z() >= top->z())) top = frame;
  }
  return top ? top : window->contentItem();
}

// Every shown, enabled control in `scope`, each once.
std::vector<Candidate> collectControls(QQuickItem* scope, QQuickWindow* window) {
  std::vector<Candidate> out;
  QSet<QQuickItem*> seen;
  const QSizeF windowSize = window->size();
  auto add = [&](QQuickItem* item, Kind kind) {
    if (!item || seen.contains(item) || !shown(item)) return;
    seen.insert(item);
    out.push_back({item, kind});
  };
  QList<QQuickItem*> pending{scope};
  while (!pending.isEmpty()) {
    QQuickItem* item = pending.takeFirst();
    if (!shown(item)) continue;
    pending.append(item->childItems());
    // A field inside a control (a spin box's or combo box's text) is that control's.
    const bool insideControl =
        item->parentItem() &&
        (isControl(item->parentItem()) ||
         (item->parentItem()->parentItem() && isControl(item->parentItem()->parentItem())));
    if (isControl(item)) {
      add(item, Kind::Control);
    } else if (isEditableText(item) && !insideControl) {
      add(item, Kind::Control);
    } else if (item->activeFocusOnTab() ||
               (interactiveRole(roleOf(item)) && roleOf(item) != QAccessible::EditableText)) {
      add(item, Kind::FocusStop);
    }
    if (item->inherits("QQuickMouseArea") &&
        item->property("acceptedButtons").toInt() != Qt::NoButton &&
        anyConnected(item, {"clicked", "pressed", "released", "doubleClicked", "pressAndHold"})) {
      QQuickItem* owner = tapOwner(item);
      // A tap anywhere in the window (a backdrop that closes what lies over it) is no control.
      const QRectF box = owner->mapRectToScene(QRectF(0, 0, owner->width(), owner->height()));
      if (box.width() * box.height() < 0.8 * windowSize.width() * windowSize.height())
        add(owner, Kind::TapTarget);
    }
    for (QObject* child : item->children()) {
      if (child->inherits("QQuickTapHandler") && child->property("enabled").toBool() &&
          anyConnected(child, {"tapped", "singleTapped", "doubleTapped", "longPressed"}))
        add(tapOwner(item), Kind::TapTarget);
    }
  }
  return out;
}

// What Tab lands on, going round the window's focus chain from where the focus is: each stop
// and every item around it.
QSet<QQuickItem*> tabStops(QQuickWindow* window, QString* trap) {
  QSet<QQuickItem*> reached;
  QQuickItem* first = nullptr;
  QQuickItem* previous = window->activeFocusItem();
  int stuck = 0;
  for (int i = 0; i < 400; ++i) {
    QTest::keyClick(window, Qt::Key_Tab);
    QQuickItem* now = window->activeFocusItem();
    if (now == nullptr) continue;
    if (now == previous) {
      // The only stop, or one that keeps the key for itself.
      if (++stuck == 3) {
        if (now->nextItemInFocusChain(true) != now) *trap = describe(now);
        break;
      }
      continue;
    }
    stuck = 0;
    previous = now;
    if (now == first) break;
    if (first == nullptr) first = now;
    for (QQuickItem* node = now; node; node = node->parentItem()) reached.insert(node);
  }
  return reached;
}

// The faults of one page or sheet as shown, one line each.
QStringList checkShown(QQuickWindow* window, bool landing) {
  QQuickItem* scope = tabScope(window);
  const std::vector<Candidate> candidates = collectControls(scope, window);
  // Every page and sheet but the landing (it only waits for its checks) has some control: none
  // means it did not show.
  if (candidates.empty() && !landing) return {QStringLiteral("no control shown")};
  struct Read {
    QPointer<QQuickItem> item;
    QString label;
    QStringList faults;
  };
  std::vector<Read> reads;
  for (const Candidate& candidate : candidates) {
    QQuickItem* item = candidate.item;
    Read read{item, describe(item), {}};
    const QAccessible::Role role = roleOf(item);
    if (role == QAccessible::NoRole)
      read.faults << QStringLiteral("no accessible role");
    else if (candidate.kind != Kind::FocusStop && !interactiveRole(role))
      read.faults << QStringLiteral("role %1 is not one a screen reader activates")
                         .arg(QString::fromLatin1(
                             QMetaEnum::fromType<QAccessible::Role>().valueToKey(role)));
    const QString fault = nameFault(nameOf(item));
    if (!fault.isEmpty()) {
      const QString name = nameOf(item).trimmed();
      read.faults << (name.isEmpty() ? fault
                                     : fault + QStringLiteral(" (\"%1\")").arg(readable(name)));
    }
    reads.push_back(read);
  }
  QString trap;
  const QSet<QQuickItem*> reached = tabStops(window, &trap);
  QStringList lines;
  if (!trap.isEmpty()) lines << QStringLiteral("Tab stays on %1, which keeps the key").arg(trap);
  for (Read& read : reads) {
    if (read.item.isNull()) continue;  // gone while Tab went round (a list's row made anew)
    if (!reached.contains(read.item.data())) read.faults << QStringLiteral("not reached by Tab");
    if (!read.faults.isEmpty())
      lines << QStringLiteral("%1: %2").arg(read.label, read.faults.join(QStringLiteral(", ")));
  }
  return lines;
}

// QML's own errors (a file that did not load, a failed binding) while a shot is shown: the
// check cannot vouch for a page that was not built as written.
QStringList qmlErrors;
QtMessageHandler previousHandler = nullptr;

void keepQmlErrors(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && message.startsWith(QStringLiteral("qrc:/")))
    qmlErrors << message.section(u'\n', 0, 0);
  if (previousHandler) previousHandler(type, context, message);
}

// The shots of one quarter of the list, `quarter` of 0..3, in one app: the four quarters run
// side by side as ctest entries of their own.
void checkQuarter(int quarter) {
  // On before the first window, as with a screen reader running when the app starts: the
  // controls give their roles and names only then.
  QPlatformAccessibility* accessibility =
      QGuiApplicationPrivate::platformIntegration()->accessibility();
  ASSERT_NE(accessibility, nullptr);
  accessibility->setActive(true);
  ASSERT_TRUE(QAccessible::isActive());
  {
    HarnessOptions options;
    options.withCoreHost = true;  // the dashboard's connected states
    AppHarness app(options);
    ASSERT_TRUE(app.startAndLand());
    ASSERT_TRUE(app.signInDemo());
    const std::vector<Shot>& shots = screenshotList();
    const size_t begin = shots.size() * static_cast<size_t>(quarter) / 4;
    const size_t end = shots.size() * static_cast<size_t>(quarter + 1) / 4;
    previousHandler = qInstallMessageHandler(keepQmlErrors);
    for (size_t i = begin; i < end; ++i) {
      qmlErrors.clear();
      enterShot(app, shots[i]);
      QStringList faults =
          checkShown(app.window(), shots[i].name.startsWith(QStringLiteral("landing")));
      qmlErrors.removeDuplicates();
      for (const QString& error : qmlErrors) faults << QStringLiteral("QML error: ") + error;
      if (!faults.isEmpty()) {
        ADD_FAILURE() << shots[i].name.toStdString() << " (" << faults.size() << "):\n  "
                      << faults.join(QStringLiteral("\n  ")).toStdString();
      }
      leaveShot(app, shots[i]);
    }
    qInstallMessageHandler(previousHandler);
  }
  accessibility->setActive(false);
}

TEST(AccessibilityCheckFirst, EveryControlHasARoleANameAndATabStop) { checkQuarter(0); }
TEST(AccessibilityCheckSecond, EveryControlHasARoleANameAndATabStop) { checkQuarter(1); }
TEST(AccessibilityCheckThird, EveryControlHasARoleANameAndATabStop) { checkQuarter(2); }
TEST(AccessibilityCheckFourth, EveryControlHasARoleANameAndATabStop) { checkQuarter(3); }

}  // namespace
}  // namespace velmora::e2e
