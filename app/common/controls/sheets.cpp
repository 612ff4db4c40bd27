/*
 * Opens bottom sheets from QML and hands the caller a promise for each result. A call finds the
 * window, creates the sheet from a shared component, fills in its content, connects the closing
 * handlers and only then opens it. The list of open sheets is kept in opening order, so
 * closeAction can close the newest. The promise settles once, whether the sheet closes normally or
 * is destroyed first.
 */
#include "app/common/controls/sheets.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "app/common/providers/view_helpers.h"

namespace velmora::common {
namespace {

// Walks up the parents, so a plain object inside an item also finds the window. An item not yet in
// a window is passed over in favour of its ancestors.
QQuickWindow* windowOf(QObject* context) {
  for (QObject* o = context; o; o = o->parent()) {
    if (auto* item = qobject_cast<QQuickItem*>(o); item && item->window()) return item->window();
    if (auto* window = qobject_cast<QQuickWindow*>(o)) return window;
  }
  return nullptr;
}

// The nearest item at or above `context`: the sheet takes its layout direction.
QQuickItem* itemOf(QObject* context) {
  for (QObject* o = context; o; o = o->parent())
    if (auto* item = qobject_cast<QQuickItem*>(o)) return item;
  return nullptr;
}

}  // namespace

Sheets* Sheets::create(QQmlEngine* qml, QJSEngine*) { return new Sheets(qml); }

Sheets::Sheets(QQmlEngine* engine) : QObject(engine), engine_(engine) {
  // The engine already owns this object as its parent; the JavaScript garbage collector must not
  // delete it as well.
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

QJSValue Sheets::deferred() const {
  // Keeps resolve and reject next to the promise, so that C++ can settle it later.
  return engine_->evaluate(QStringLiteral(
      "(function () { var d = {}; d.promise = new Promise(function (resolve, reject) {"
      " d.resolve = resolve; d.reject = reject; }); return d; })()"));
}

QJSValue Sheets::showAppBottomSheet(QObject* context, const QJSValue& options) {
  QJSValue d = deferred();
  QQuickWindow* window = windowOf(context);
  if (!window) {
    d.property(QStringLiteral("reject"))
        .call({engine_->newErrorObject(QJSValue::TypeError,
                                       QStringLiteral("no window to show the sheet in"))});
    return d.property(QStringLiteral("promise"));
  }
  // Created on first use and kept for later sheets.
  if (!component_) {
    component_ = new QQmlComponent(
        engine_, QUrl(QStringLiteral("qrc:/qt/qml/Velmora/Common/qml/AppBottomSheet.qml")), this);
  }
  QVariantMap props;
  props.insert(QStringLiteral("parent"), QVariant::fromValue(window->contentItem()));
  props.insert(QStringLiteral("title"), options.property(QStringLiteral("title")).toString());
  QQuickItem* origin = itemOf(context);
  // An item outside the chosen window must not become the sheet's origin or owner.
  if (origin && origin->window() != window) origin = nullptr;
  if (origin) props.insert(QStringLiteral("origin"), QVariant::fromValue(origin));
  for (const char* name : {"icon", "accent"}) {
    const QJSValue v = options.property(QLatin1String(name));
    // An option left out is not passed on, so the sheet keeps its own default for it.
    if (!v.isUndefined() && !v.isNull()) props.insert(QLatin1String(name), v.toVariant());
  }
  QQmlContext* creation = qmlContext(context) ? qmlContext(context) : engine_->rootContext();
  QObject* sheet = component_->createWithInitialProperties(props, creation);
  if (!sheet) {
    d.property(QStringLiteral("reject"))
        .call({engine_->newErrorObject(QJSValue::GenericError, component_->errorString())});
    return d.property(QStringLiteral("promise"));
  }
  // The sheet belongs to the item that opened it: it goes with that page, before the window
  // and its overlay are taken down (a sheet still sliding when its window's overlay has gone
  // reaches into the freed overlay).
  sheet->setParent(origin ? static_cast<QObject*>(origin) : window->contentItem());

  // Accepts either a Component, which is instantiated here and owned by the sheet, or a ready
  // object, which is passed through with its parent unchanged. A Component is created in the
  // context it was declared in, so its bindings still see the names around it. A missing option
  // gives null.
  auto make = [&](const char* name) -> QObject* {
    const QJSValue part = options.property(QLatin1String(name));
    QObject* object = part.toQObject();
    if (auto* component = qobject_cast<QQmlComponent*>(object)) {
      QQmlContext* ctx = component->creationContext() ? component->creationContext() : creation;
      QObject* made = component->create(ctx);
      if (made) made->setParent(sheet);
      if (!made) qWarning().noquote() << "[Sheets]" << component->errorString();
      return made;
    }
    return object;
  };
  sheet->setProperty("sheetContent", QVariant::fromValue(make("content")));
  sheet->setProperty("action", QVariant::fromValue(make("action")));

  // Resolve once: when the sheet has closed (its exit transition has ended), or without a value
  // when it goes first (with the page that opened it).
  auto* watcher = new SheetCloseWatcher(sheet);
  QPointer<QObject> guard(sheet);
  // Shared by the closed and destroyed handlers; whichever runs first sets it, and the other then
  // leaves the promise alone.
  auto settled = std::make_shared<bool>(false);
  QJSValue resolve = d.property(QStringLiteral("resolve"));
  watcher->onClosed = [this, guard, resolve, settled]() mutable {
    if (!guard || *settled) return;
    *settled = true;
    // Read while the sheet still exists, as the result lives on the sheet itself.
    const QJSValue value = engine_->toScriptValue(guard->property("result"));
    std::erase_if(open_, [&](const QPointer<QObject>& p) { return p.isNull() || p == guard; });
    emit changed();
    resolve.call({value});
    // Deferred because this runs inside the sheet's own closed signal, where deleting it at once
    // would free the sender.
    guard->deleteLater();
  };
  const QMetaObject* meta = sheet->metaObject();
  // Connected through the meta-object because the sheet is known here only as a QObject, so there
  // is no C++ signal to name.
  QObject::connect(sheet, meta->method(meta->indexOfSignal("closed()")), watcher,
                   watcher->metaObject()->method(watcher->metaObject()->indexOfSlot("fire()")));
  QObject::connect(sheet, &QObject::destroyed, this, [this, resolve, settled]() mutable {
    // The pointers to the sheet are already null when destroyed is emitted, so clearing out the
    // nulls removes it. This also runs after a normal close, where the promise is already settled.
    std::erase_if(open_, [](const QPointer<QObject>& p) { return p.isNull(); });
    emit changed();
    if (*settled) return;
    *settled = true;
    resolve.call({QJSValue(QJSValue::UndefinedValue)});
  });
  open_.push_back(sheet);
  emit changed();
  QMetaObject::invokeMethod(sheet, "open");
  return d.property(QStringLiteral("promise"));
}

void Sheets::closeAction(QObject* context) {
  // A dialog around the context goes first; sheets are considered only when none was dismissed.
  if (dismissDialog(context)) return;
  std::erase_if(open_, [](const QPointer<QObject>& p) { return p.isNull(); });
  // Asks the sheet to close instead of deleting it, so its promise resolves through the usual
  // closed signal.
  if (!open_.empty()) QMetaObject::invokeMethod(open_.back(), "close");
}

}  // namespace velmora::common
