/*
 * Keeps typed values in memory as QVariant in one hash, where the type held by the variant decides
 * which getter can read it back. A key has one value at a time, so writing it as another type
 * replaces the old one. Every change first passes one check that either refuses it by throwing or
 * counts it.
 */
#include "app/api/preferences_store.h"

#include <stdexcept>

namespace velmora::api {

std::optional<QString> InMemoryPreferencesStore::getString(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
  return it->toString();
}

std::optional<bool> InMemoryPreferencesStore::getBool(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.constEnd() || it->typeId() != QMetaType::Bool) return std::nullopt;
  return it->toBool();
}

std::optional<qint64> InMemoryPreferencesStore::getInt(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.constEnd() || it->typeId() != QMetaType::LongLong) return std::nullopt;
  return it->toLongLong();
}

std::optional<QStringList> InMemoryPreferencesStore::getStringList(const QString& key) const {
  auto it = values_.constFind(key);
  if (it == values_.constEnd() || it->typeId() != QMetaType::QStringList) return std::nullopt;
  return it->toStringList();
}

void InMemoryPreferencesStore::checkWrite() {
  // A refused write throws before the count goes up and before the caller touches values_, so the
  // old value stays.
  if (!failWrites_.isEmpty()) throw std::runtime_error(failWrites_.toStdString());
  ++writes_;
}

void InMemoryPreferencesStore::setString(const QString& key, const QString& value) {
  checkWrite();
  values_.insert(key, QVariant(value));
}

void InMemoryPreferencesStore::setBool(const QString& key, bool value) {
  checkWrite();
  values_.insert(key, QVariant(value));
}

void InMemoryPreferencesStore::setInt(const QString& key, qint64 value) {
  checkWrite();
  // getInt accepts only LongLong, so a value stored as a plain int would read as absent.
  values_.insert(key, QVariant(static_cast<qlonglong>(value)));
}

void InMemoryPreferencesStore::setStringList(const QString& key, const QStringList& value) {
  checkWrite();
  values_.insert(key, QVariant(value));
}

void InMemoryPreferencesStore::remove(const QString& key) {
  checkWrite();
  values_.remove(key);
}

bool InMemoryPreferencesStore::contains(const QString& key) const { return values_.contains(key); }

}  // namespace velmora::api
