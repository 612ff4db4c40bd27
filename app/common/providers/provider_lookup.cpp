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
  withdraw(provider);
  entries_.push_back(Entry{provider, scope, scope == nullptr});
}

void Providers::withdraw(QObject* provider) {
  std::erase_if(entries_,
                [provider](const Entry& e) { return !e.provider || e.provider == provider; });
}

void Providers::clear() { entries_.clear(); }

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
  for (QObject* node = context; node; node = viewParent(node)) {
    for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
      if (!it->global && it->scope == node && fits(it->provider, kind, type)) return it->provider;
    }
  }
  // Then the app-wide ones, the latest registration first.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (it->global && fits(it->provider, kind, type)) return it->provider;
  }
  return nullptr;
}

}  // namespace velmora::common
