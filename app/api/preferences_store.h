// The preferences store as the API client sees it: a typed key-value store (text, flag, integer,
// text list). The app's file-backed store implements it; InMemoryPreferencesStore is its twin
// for tests. Writes may throw std::exception when the value cannot be stored.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace velmora::api {

class PreferencesStore {
 public:
  virtual ~PreferencesStore() = default;

  // A value of another type under the key reads as absent.
  virtual std::optional<QString> getString(const QString& key) const = 0;
  virtual std::optional<bool> getBool(const QString& key) const = 0;
  virtual std::optional<qint64> getInt(const QString& key) const = 0;
  virtual std::optional<QStringList> getStringList(const QString& key) const = 0;

  virtual void setString(const QString& key, const QString& value) = 0;
  virtual void setBool(const QString& key, bool value) = 0;
  virtual void setInt(const QString& key, qint64 value) = 0;
  virtual void setStringList(const QString& key, const QStringList& value) = 0;

  virtual void remove(const QString& key) = 0;
  virtual bool contains(const QString& key) const = 0;
};

class InMemoryPreferencesStore : public PreferencesStore {
 public:
  std::optional<QString> getString(const QString& key) const override;
  std::optional<bool> getBool(const QString& key) const override;
  std::optional<qint64> getInt(const QString& key) const override;
  std::optional<QStringList> getStringList(const QString& key) const override;
  void setString(const QString& key, const QString& value) override;
  void setBool(const QString& key, bool value) override;
  void setInt(const QString& key, qint64 value) override;
  void setStringList(const QString& key, const QStringList& value) override;
  void remove(const QString& key) override;
  bool contains(const QString& key) const override;

  // Tests: make every later write fail with this message (empty = writes succeed again).
  void failWrites(const QString& message) { failWrites_ = message; }
  int writeCount() const { return writes_; }

 private:
  void checkWrite();
  QHash<QString, QVariant> values_;
  QString failWrites_;
  int writes_ = 0;
};

// Keys the API client keeps in the store.
namespace prefs {
inline const QString kEndpoint = QStringLiteral("tarnwick.velmora.v1.api_endpoint_encoded");
inline const QString kAppOpenCount = QStringLiteral("tarnwick.velmora.v1.app_open_count");
inline const QString kSeedPoolCache = QStringLiteral("tarnwick.velmora.v1.seed_pool_cache");
inline const QString kSeedPoolRefreshedAt =
    QStringLiteral("tarnwick.velmora.v1.seed_pool_refreshed_at");
inline const QString kBootstrapUnsupported =
    QStringLiteral("tarnwick.velmora.v1.bootstrap_unsupported");
}  // namespace prefs

}  // namespace velmora::api
