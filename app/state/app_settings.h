// The app's stores for the life of the process: one settings file in the app-data folder, which
// the app-state store, the API client and the API service all write, and the secret store beside
// it (which falls back to that file while no secret service answers).
#pragma once

#include "app/common/storage/json_file_store.h"
#include "app/common/storage/secret_store.h"

namespace velmora::state {

struct AppSettings {
  explicit AppSettings(const QString& path = defaultPath()) : file(path), secrets(&file) {}
  AppSettings(const AppSettings&) = delete;
  AppSettings& operator=(const AppSettings&) = delete;

  // <app-data folder>/settings.json
  static QString defaultPath() {
    return common::appDataFolder() + QStringLiteral("/settings.json");
  }

  common::JsonFileStore file;
  common::SystemSecretStore secrets;
};

}  // namespace velmora::state
