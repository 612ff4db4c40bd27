/*
 * Hands typed preference reads and writes to a borrowed key-value store. Reads return what the
 * store gives, with an absent value kept as an empty optional; writes and removals turn a false
 * answer from the store into an exception, so a caller that gets control back knows the store
 * accepted the change.
 */
#include "app/state/settings_preferences.h"

#include <stdexcept>

namespace velmora::state {

namespace {
// Runs after the store call has returned. The message names the key but leaves out the value, so
// the setting's content stays out of error texts.
void check(bool ok, const QString& key) {
  if (!ok)
    throw std::runtime_error("the settings file could not be written (" + key.toStdString() + ")");
}
}  // namespace

std::optional<QString> SettingsPreferences::getString(const QString& key) const {
  return store_.getString(key);
}
std::optional<bool> SettingsPreferences::getBool(const QString& key) const {
  return store_.getBool(key);
}
std::optional<qint64> SettingsPreferences::getInt(const QString& key) const {
  auto v = store_.getInt(key);
  // A missing number stays empty instead of turning into 0, which is itself a valid stored value.
  if (!v) return std::nullopt;
  return static_cast<qint64>(*v);
}
std::optional<QStringList> SettingsPreferences::getStringList(const QString& key) const {
  return store_.getStringList(key);
}

void SettingsPreferences::setString(const QString& key, const QString& value) {
  check(store_.setString(key, value), key);
}
void SettingsPreferences::setBool(const QString& key, bool value) {
  check(store_.setBool(key, value), key);
}
void SettingsPreferences::setInt(const QString& key, qint64 value) {
  // qint64 and int64_t can be different types of the same width, so the cast loses nothing.
  check(store_.setInt(key, static_cast<int64_t>(value)), key);
}
void SettingsPreferences::setStringList(const QString& key, const QStringList& value) {
  check(store_.setStringList(key, value), key);
}
void SettingsPreferences::remove(const QString& key) { check(store_.remove(key), key); }
bool SettingsPreferences::contains(const QString& key) const { return store_.containsKey(key); }

}  // namespace velmora::state
