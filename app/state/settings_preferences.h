// The app's one settings file as the API client sees it: forwards the typed reads and writes of
// `api::PreferencesStore` to the key-value store that the app-state store also writes, so that
// the whole app keeps its preferences in one file. A write that cannot be made durable throws.
#pragma once

#include "app/api/preferences_store.h"
#include "app/common/storage/json_file_store.h"
#include "app/common/storage/key_value_store.h"

namespace velmora::state {

class SettingsPreferences : public api::PreferencesStore {
 public:
  // `store` is not owned and must outlive this object.
  explicit SettingsPreferences(common::KeyValueStore& store) : store_(store) {}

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

  common::KeyValueStore& store() const { return store_; }

 private:
  common::KeyValueStore& store_;
};

// The app's one settings file in the app-data folder, with its face for the API client: the
// app-state store writes `file`, the API client and service write `preferences`.
struct AppSettings {
  explicit AppSettings(const QString& path = defaultPath()) : file(path), preferences(file) {}
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // <app-data folder>/settings.json
  static QString defaultPath() {
    return common::appDataFolder() + QStringLiteral("/settings.json");
  }

  common::JsonFileStore file;
  SettingsPreferences preferences;
};

}  // namespace velmora::state
