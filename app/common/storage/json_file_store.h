// The preferences kept in one JSON file in the app-data folder. Every write replaces the file
// atomically (a temporary file in the same folder, flushed, then renamed over it), with mode 0600,
// so a crash or a full disk never leaves a half-written or empty file. A file that cannot be read
// (not a regular file, too large, not a JSON object, nested too deep) is set aside under a new
// name, not deleted, and the store starts empty with a logged warning. A value of a kind the store
// does not keep is dropped with a warning naming its key.
#pragma once

#include <QString>
#include <functional>
#include <map>

#include "app/common/storage/key_value_store.h"

namespace velmora::common {

class JsonFileStore : public KeyValueStore {
 public:
  // A settings file larger than this, or anything but a regular file, is set aside unread.
  static constexpr int64_t kMaxSettingsFileBytes = 8 * 1024 * 1024;

  // Creates the folder (0700) when needed and loads the file when it exists.
  explicit JsonFileStore(QString path);

  const QString& path() const { return path_; }
  // Where an unreadable file was moved at load, or empty.
  const QString& setAsidePath() const { return setAside_; }

  bool remove(const QString& key) override;
  bool removeWithPrefix(const QString& prefix) override;
  QStringList keys() const override;
  std::optional<StoredValue> value(const QString& key) const override;
  bool put(const QString& key, StoredValue value) override;

  // Test seam: called before the rename; returning false makes the write fail there.
  void setBeforeRenameHookForTesting(std::function<bool()> hook) {
    beforeRename_ = std::move(hook);
  }

 protected:
  QString writeFailure(const QString& key) const override {
    return QStringLiteral("the settings file could not be written (") + key + QLatin1Char(')');
  }

 private:
  bool write(const std::map<QString, StoredValue>& values);
  QString path_;
  QString setAside_;
  std::map<QString, StoredValue> values_;
  std::function<bool()> beforeRename_;
};

// The app-data folder: $XDG_DATA_HOME (or ~/.local/share) + "/com.tarnwick.velmora".
QString appDataFolder();
// Creates a folder and its missing parents with mode 0700; true when it exists afterwards.
bool ensurePrivateFolder(const QString& path);

}  // namespace velmora::common
