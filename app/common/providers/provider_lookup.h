// How screens find the app's providers (ApiProvider, QrkProvider, AppStateStore) without holding
// them: the root view registers each provider, either for the whole app or for the items below
// a scope item; a look-up from a view returns the nearest fitting provider, or null. A provider
// is recognised by its change signal and the properties of its kind. Look-ups never fail.
// This is the registry; QML reaches it through the typed singleton `Providers` of Velmora.State
// (app/state/state_providers.h), whose look-ups return ApiProvider and AppStateStore objects.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <functional>
#include <vector>

namespace velmora::common {

class Providers : public QObject {
  Q_OBJECT

 public:
  enum class Kind { Api, Qrk, Settings };

  static Providers* instance();

  // Registers `provider` for the items below `scope`, or for the whole app when `scope` is null.
  Q_INVOKABLE void provide(QObject* provider, QObject* scope = nullptr);
  // Registers a provider of `kind` that `factory` makes the first time a look-up reaches it;
  // the object is kept from then on (its owner is whoever the factory gives it to).
  void provideLazy(Kind kind, std::function<QObject*()> factory, QObject* scope = nullptr);
  Q_INVOKABLE void withdraw(QObject* provider);
  void clear();

 signals:
  // A provider was registered or withdrawn.
  void registrationsChanged();

 public:
  Q_INVOKABLE QObject* findApiProvider(QObject* context) const { return find(context, Kind::Api); }
  Q_INVOKABLE QObject* findQrkProvider(QObject* context) const { return find(context, Kind::Qrk); }
  Q_INVOKABLE QObject* findSettingsProvider(QObject* context) const {
    return find(context, Kind::Settings);
  }
  // With `type`, only a provider of that class (or a subclass) counts.
  QObject* find(QObject* context, Kind kind, const QMetaObject* type = nullptr) const;
  // The app's provider of `kind`: the one registered last, whatever its scope (the app has one
  // root view at a time).
  QObject* current(Kind kind, const QMetaObject* type = nullptr) const;

  // The property names a provider of `kind` must have.
  static const QStringList& probeProperties(Kind kind);
  // True when `object` notifies through a `changed()` signal and has every probe property.
  static bool fits(const QObject* object, Kind kind, const QMetaObject* type = nullptr);

 private:
  // Only through instance()/create(): one object for the whole process.
  explicit Providers(QObject* parent = nullptr) : QObject(parent) {}
  struct Entry {
    QPointer<QObject> provider;
    QPointer<QObject> scope;
    bool global = false;
    // A provider not made yet: its kind and its maker.
    std::function<QObject*()> factory;
    Kind kind = Kind::Api;
  };
  // Makes a lazy entry's provider; true when the entry now holds one of `kind` (and `type`).
  bool realise(size_t index, Kind kind, const QMetaObject* type) const;
  // Look-ups make lazy providers.
  mutable std::vector<Entry> entries_;
};

// The nearer ancestor of `object` in the view tree: the visual parent of an item, else the
// owning object.
QObject* viewParent(const QObject* object);

}  // namespace velmora::common
