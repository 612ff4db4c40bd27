/*
 * Remembers per user which notices a pop-up has already shown and filters the provider's notices
 * down to the rest. seenIdsKey() gives the key for loadSeenIds(), whose ids unseenNotices()
 * filters by; saveSeenIds() writes the list back, and the result of unreadIds() fits its `keep`.
 * Lists the store cannot take stay in memory_ for the life of the process.
 */
#include "app/screens/community/notice_popup_tracker.h"

#include <QCoreApplication>
#include <QJSEngine>

#include "app/state/api_provider.h"

namespace velmora::community {

using common::Json;

// The application object is the parent, so it must exist before the first call. C++ ownership
// stops the QML engine from deleting the shared object that create() hands it.
NoticePopupTracker* NoticePopupTracker::instance() {
  static NoticePopupTracker* tracker = [] {
    auto* t = new NoticePopupTracker(QCoreApplication::instance());
    QJSEngine::setObjectOwnership(t, QJSEngine::CppOwnership);
    return t;
  }();
  return tracker;
}

std::optional<QString> NoticePopupTracker::userKey(const state::ApiProvider* provider) {
  if (provider == nullptr) return std::nullopt;
  const QString id = provider->userId();
  if (!id.isEmpty()) return id;
  const auto& user = provider->currentUser();
  if (!user || !user->is_object()) return std::nullopt;
  // A missing or null field passes on to the next one, but an empty text ends the search. A value
  // that is not a string becomes its JSON text: the number 42 gives "42".
  for (const char* field : {"uuid", "id"}) {
    auto it = user->find(field);
    if (it == user->end() || it->is_null()) continue;
    const QString text = it->is_string() ? QString::fromStdString(it->get<std::string>())
                                         : QString::fromStdString(it->dump());
    if (!text.isEmpty()) return text;
    break;
  }
  return std::nullopt;
}

QString NoticePopupTracker::seenIdsKey(const state::ApiProvider* provider) {
  const auto user = userKey(provider);
  return user ? kSeenIdsKey + QLatin1Char('.') + *user : kSeenIdsKey;
}

QStringList NoticePopupTracker::loadSeenIds(common::KeyValueStore* store, const QString& key) {
  if (store == nullptr) return memory_[key];
  const auto stored = store->value(key);
  if (!stored) return memory_.contains(key) ? memory_.value(key) : QStringList{};
  if (const auto* list = std::get_if<QStringList>(&*stored)) {
    QStringList ids;
    for (const QString& id : *list)
      if (!ids.contains(id)) ids << id;
    return ids;
  }
  return {};
}

void NoticePopupTracker::saveSeenIds(common::KeyValueStore* store, const QString& key,
                                     QStringList& ids, const QSet<QString>& keep) {
  // With 203 ids, 3 must go: the loop drops the first three that are not in `keep`. If fewer than
  // three qualify, the list stays above the limit.
  qsizetype excess = ids.size() - kSeenLimit;
  if (excess > 0) {
    QStringList kept;
    kept.reserve(ids.size() - excess);
    for (const QString& id : ids) {
      if (excess > 0 && !keep.contains(id)) {
        --excess;
        continue;
      }
      kept << id;
    }
    ids = kept;
  }
  if (store == nullptr || !store->setStringList(key, ids)) memory_[key] = ids;
}

QSet<QString> NoticePopupTracker::unreadIds(const state::ApiProvider* provider) {
  QSet<QString> out;
  if (provider == nullptr) return out;
  for (const auto& notice : provider->notices())
    if (!notice.read && !notice.id.isEmpty()) out.insert(notice.id);
  return out;
}

Json NoticePopupTracker::unseenNotices(const state::ApiProvider* provider,
                                       const QStringList& seen) {
  Json out = Json::array();
  if (provider == nullptr) return out;
  const QSet<QString> seenSet(seen.begin(), seen.end());
  for (const auto& notice : provider->notices()) {
    if (notice.read || notice.id.isEmpty() || seenSet.contains(notice.id)) continue;
    out.push_back(notice.toJson());
  }
  return out;
}

// The suppression flag is left as it was; a test that set it must clear it itself.
void NoticePopupTracker::resetForTesting() {
  inProgress_ = false;
  lastReloadUnread_.reset();
  memory_.clear();
}

}  // namespace velmora::community
