/*
 * Keeps the registered providers in one list, in order of registration, and searches it from the
 * back so that newer entries win. A look-up first climbs from the context through viewParent,
 * trying the entries scoped to each ancestor, and then tries the app-wide ones. Each candidate
 * passes through realise, which makes a lazy provider on first need, and fits, which judges the
 * object by its meta-object. Const look-ups can therefore change the list.
 */
#include "app/common/providers/provider_lookup.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QQuickItem>

namespace velmora::common {

Providers* Providers::instance() {
  static Providers* p = new Providers;
  return p;
}

void Providers::provide(QObject* provider, QObject* scope) {
  if (!provider) return;
  // Registering the same object again replaces its entry and moves it to the end, where it takes
  // precedence.
  withdraw(provider);
  Entry entry;
  entry.provider = provider;
  entry.scope = scope;
  // Stored apart from scope because that pointer turns null when the scope object is destroyed;
  // without the flag such an entry would become app-wide.
  entry.global = scope == nullptr;
  entries_.push_back(std::move(entry));
  emit registrationsChanged();
}

void Providers::provideLazy(Kind kind, std::function<QObject*()> factory, QObject* scope) {
  if (!factory) return;
  Entry entry;
  entry.scope = scope;
  entry.global = scope == nullptr;
  entry.factory = std::move(factory);
  entry.kind = kind;
  entries_.push_back(std::move(entry));
  emit registrationsChanged();
}

void Providers::withdraw(QObject* provider) {
  // Entries whose object has been destroyed go too, but a lazy entry still holding its factory
  // stays.
  const auto removed = std::erase_if(entries_, [provider](const Entry& e) {
    return (!e.provider && !e.factory) || (provider && e.provider == provider);
  });
  if (removed > 0) emit registrationsChanged();
}

bool Providers::realise(size_t index, Kind kind, const QMetaObject* type) const {
  if (entries_[index].provider) return fits(entries_[index].provider, kind, type);
  // The kind is compared before the factory runs, so a look-up for Settings never makes an Api
  // provider. The type can be checked only afterwards: an object of the wrong type is kept
  // although this look-up passes it over.
  if (!entries_[index].factory || entries_[index].kind != kind) return false;
  // Taken out first: a factory that looks up other providers does not come back to itself,
  // and may register more entries (the vector may move meanwhile).
  auto factory = std::move(entries_[index].factory);
  // A moved-from function has an unspecified value, so it is emptied explicitly.
  entries_[index].factory = nullptr;
  QObject* made = factory();
  entries_[index].provider = made;
  return fits(made, kind, type);
}

void Providers::clear() {
  entries_.clear();
  emit registrationsChanged();
}

QObject* Providers::current(Kind kind, const QMetaObject* type) const {
  for (size_t i = entries_.size(); i-- > 0;) {
    if (realise(i, kind, type)) return entries_[i].provider;
  }
  return nullptr;
}

const QStringList& Providers::probeProperties(Kind kind) {
  static const QStringList api{QStringLiteral("currentUser"), QStringLiteral("isLoggedIn")};
  static const QStringList qrk{QStringLiteral("status"), QStringLiteral("statusColor"),
                               QStringLiteral("logLines")};
  static const QStringList settings{QStringLiteral("themeMode")};
  switch (kind) {
    case Kind::Api:
      return api;
    case Kind::Qrk:
      return qrk;
    case Kind::Settings:
      return settings;
  }
  return api;
}

bool Providers::fits(const QObject* object, Kind kind, const QMetaObject* type) {
  if (!object) return false;
  const QMetaObject* meta = object->metaObject();
  if (type && !meta->inherits(type)) return false;
  // Checked by signature, so a changed signal that requires an argument does not count.
  if (meta->indexOfSignal("changed()") < 0) return false;  // not a change-notifying object
  for (const QString& name : probeProperties(kind)) {
    const int index = meta->indexOfProperty(name.toLatin1().constData());
    if (index < 0 || !meta->property(index).isReadable()) return false;
  }
  return true;
}

QObject* viewParent(const QObject* object) {
  if (!object) return nullptr;
  if (auto* item = qobject_cast<const QQuickItem*>(object)) {
    if (QQuickItem* p = item->parentItem()) return p;
  }
  return object->parent();
}

QObject* Providers::find(QObject* context, Kind kind, const QMetaObject* type) const {
  // Scoped providers, nearest ancestor first.
  // Indices, not iterators: a lazy provider's factory may register further entries.
  for (QObject* node = context; node; node = viewParent(node)) {
    for (size_t i = entries_.size(); i-- > 0;) {
      // A destroyed scope reads as null and node is never null here, so its entries no longer
      // match.
      if (!entries_[i].global && entries_[i].scope == node && realise(i, kind, type)) {
        return entries_[i].provider;
      }
    }
  }
  // Then the app-wide ones, the latest registration first.
  for (size_t i = entries_.size(); i-- > 0;) {
    if (entries_[i].global && realise(i, kind, type)) return entries_[i].provider;
  }
  return nullptr;
}

}  // namespace velmora::common
