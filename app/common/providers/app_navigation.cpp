/*
 * Passes navigation requests to a replaceable backend, and without one writes them to a list as
 * text. Callers use the same calls in both cases: with no backend, a push that expects a result is
 * answered at once with an empty one. The single instance belongs to C++, and QML receives that
 * same object through create().
 */
#include "app/common/providers/app_navigation.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace velmora::common {

Navigation* Navigation::instance() {
  static Navigation* navigation = [] {
    auto* n = new Navigation(QCoreApplication::instance());
    QJSEngine::setObjectOwnership(n, QJSEngine::CppOwnership);
    return n;
  }();
  return navigation;
}

Navigation* Navigation::create(QQmlEngine*, QJSEngine*) { return instance(); }

void Navigation::setBackend(NavigationBackend* backend) {
  backend_ = backend;
  // canPop() and location() are answered by the backend, so their values can change with it.
  emit changed();
}

void Navigation::go(const QString& location) {
  if (backend_ == nullptr) {
    recorded_ << QStringLiteral("go ") + location;
    return;
  }
  backend_->go(location);
}

void Navigation::push(const QString& location) {
  if (backend_ == nullptr) {
    recorded_ << QStringLiteral("push ") + location;
    return;
  }
  backend_->push(location, {});
}

void Navigation::push(const QString& location, std::function<void(const QVariant&)> onClosed) {
  if (backend_ == nullptr) {
    recorded_ << QStringLiteral("push ") + location;
    // Nothing will open or close here, so the caller is answered now and does not wait for a
    // result that cannot come.
    if (onClosed) onClosed(QVariant());
    return;
  }
  backend_->push(location, std::move(onClosed));
}

QJSValue Navigation::pushAndWait(const QString& location) {
  QJSEngine* engine = qjsEngine(this);
  // The engine is known only once this object has been exposed to QML; before that the result is
  // undefined, not a promise, and nothing is pushed or recorded.
  if (engine == nullptr) return {};
  // A promise whose resolve function the router calls when the page closes.
  QJSValue holder = engine->evaluate(QStringLiteral(
      "(function() { var h = {}; h.promise = new Promise(function(r) { h.resolve = r; });"
      " return h; })()"));
  // The promise constructor runs its function immediately, so resolve is already set when the
  // script returns.
  QJSValue resolve = holder.property(QStringLiteral("resolve"));
  if (backend_ == nullptr) {
    recorded_ << QStringLiteral("push ") + location;
    resolve.call({QJSValue()});
    return holder.property(QStringLiteral("promise"));
  }
  // The page may close after the engine is destroyed; the result is then dropped, because
  // converting it and resolving the promise both need a live engine.
  QPointer<QJSEngine> guard(engine);
  backend_->push(location, [guard, resolve](const QVariant& result) mutable {
    if (guard.isNull()) return;
    resolve.call({guard->toScriptValue(result)});
  });
  return holder.property(QStringLiteral("promise"));
}

void Navigation::pop(const QVariant& result) {
  if (backend_ == nullptr) {
    // Only the word is recorded; the result is not kept.
    recorded_ << QStringLiteral("pop");
    return;
  }
  backend_->pop(result);
}

bool Navigation::canPop() const { return backend_ != nullptr && backend_->canPop(); }

QString Navigation::location() const {
  return backend_ == nullptr ? QString() : backend_->location();
}

}  // namespace velmora::common
