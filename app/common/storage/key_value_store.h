// The app's preferences: a typed key-value store (text, flag, integer, text list). A value stored
// under a key as one kind reads as missing when asked for as another. The app's one settings file
// (JsonFileStore) implements it; MemoryKeyValueStore is its twin for tests.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <variant>

namespace velmora::common {

using StoredValue = std::variant<QString, bool, int64_t, QStringList>;

// A write that could not be made durable, thrown by the write* forms of KeyValueStore.
class StoreWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class KeyValueStore {
 public:
  virtual ~KeyValueStore() = default;

  std::optional<QString> getString(const QString& key) const { return get<QString>(key); }
  std::optional<bool> getBool(const QString& key) const { return get<bool>(key); }
  std::optional<int64_t> getInt(const QString& key) const { return get<int64_t>(key); }
  std::optional<QStringList> getStringList(const QString& key) const {
    return get<QStringList>(key);
  }
  bool containsKey(const QString& key) const { return value(key).has_value(); }

  // Each write is complete when it returns: false when it could not be made durable (the stored
  // state is then unchanged).
  bool setString(const QString& key, const QString& v) { return put(key, v); }
  bool setBool(const QString& key, bool v) { return put(key, v); }
  bool setInt(const QString& key, int64_t v) { return put(key, v); }
  bool setStringList(const QString& key, const QStringList& v) { return put(key, v); }
  virtual bool remove(const QString& key) = 0;
  // Removes every key that starts with `prefix` (all keys when it is empty).
  virtual bool removeWithPrefix(const QString& prefix) = 0;
  virtual QStringList keys() const = 0;

  // The same writes for callers that count a write that could not be made durable as a failure of
  // their task: they throw StoreWriteError, whose text says why.
  void writeString(const QString& key, const QString& v) { check(setString(key, v), key); }
  void writeBool(const QString& key, bool v) { check(setBool(key, v), key); }
  void writeInt(const QString& key, int64_t v) { check(setInt(key, v), key); }
  void writeStringList(const QString& key, const QStringList& v) {
    check(setStringList(key, v), key);
  }
  // remove() that throws.
  void erase(const QString& key) { check(remove(key), key); }

  virtual std::optional<StoredValue> value(const QString& key) const = 0;
  virtual bool put(const QString& key, StoredValue value) = 0;

 protected:
  // Why a write of `key` that has just failed did not take place.
  virtual QString writeFailure(const QString& key) const {
    return QStringLiteral("the value could not be stored (") + key + QLatin1Char(')');
  }

 private:
  void check(bool written, const QString& key) const {
    if (!written) throw StoreWriteError(writeFailure(key).toStdString());
  }

  template <typename T>
  std::optional<T> get(const QString& key) const {
    auto v = value(key);
    if (!v) return std::nullopt;
    if (auto p = std::get_if<T>(&*v)) return *p;
    return std::nullopt;
  }
};

// Keeps everything in memory: the store for tests.
class MemoryKeyValueStore : public KeyValueStore {
 public:
  // Tests: every later write fails, giving this reason (empty = writes succeed again).
  void failWrites(const QString& reason) { failWrites_ = reason; }

  bool remove(const QString& key) override {
    if (!failWrites_.isEmpty()) return false;
    values_.erase(key);
    return true;
  }
  bool removeWithPrefix(const QString& prefix) override {
    if (!failWrites_.isEmpty()) return false;
    std::erase_if(values_, [&](const auto& kv) { return kv.first.startsWith(prefix); });
    return true;
  }
  QStringList keys() const override {
    QStringList out;
    for (const auto& [k, v] : values_) out << k;
    return out;
  }
  std::optional<StoredValue> value(const QString& key) const override {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }
  bool put(const QString& key, StoredValue v) override {
    if (!failWrites_.isEmpty()) return false;
    values_[key] = std::move(v);
    return true;
  }

 protected:
  QString writeFailure(const QString& key) const override {
    return failWrites_.isEmpty() ? KeyValueStore::writeFailure(key) : failWrites_;
  }

 private:
  std::map<QString, StoredValue> values_;
  QString failWrites_;
};

}  // namespace velmora::common
