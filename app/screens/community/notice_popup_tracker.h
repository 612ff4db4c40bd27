// Which operator notices were already shown in a pop-up, per user: 200 ids in the preferences
// store (an in-memory set when the store fails), more while more notices that were seen are
// still unread, and the process-wide flag that lets one pop-up decision or one open pop-up run
// at a time across all notice bells.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

#include "app/common/json/json_variant.h"
#include "app/common/storage/key_value_store.h"

namespace velmora::state {
class ApiProvider;
}

namespace velmora::community {

class NoticePopupTracker : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  static constexpr int kSeenLimit = 200;
  static inline const QString kSeenIdsKey =
      QStringLiteral("tarnwick.velmora.v1.notice_popup_seen_ids");

  static NoticePopupTracker* instance();
  static NoticePopupTracker* create(QQmlEngine*, QJSEngine*) { return instance(); }

  // The provider's user id, else the current user's "uuid" or "id"; none when there is none.
  static std::optional<QString> userKey(const state::ApiProvider* provider);
  static QString seenIdsKey(const state::ApiProvider* provider);

  // Ids in the order they were added, oldest first.
  QStringList loadSeenIds(common::KeyValueStore* store, const QString& key);
  // Keeps the last 200 of `ids` (trimming `ids` itself) and stores them. Ids in `keep` are never
  // dropped: a notice that is still unread would pop up again once its id went, so with more
  // than 200 of them the list holds them all (the oldest others go first).
  void saveSeenIds(common::KeyValueStore* store, const QString& key, QStringList& ids,
                   const QSet<QString>& keep = {});
  // The ids of the provider's notices that are unread.
  static QSet<QString> unreadIds(const state::ApiProvider* provider);
  // The notices (records as the provider keeps them) that are unread, have an id and were not
  // seen, in list order.
  static common::Json unseenNotices(const state::ApiProvider* provider, const QStringList& seen);

  bool inProgress() const { return inProgress_; }
  void setInProgress(bool on) { inProgress_ = on; }
  // The open pop-up closed: the next decision may run.
  Q_INVOKABLE void finishPopup() { inProgress_ = false; }

  std::optional<int> lastReloadUnreadCount() const { return lastReloadUnread_; }
  void setLastReloadUnreadCount(int count) { lastReloadUnread_ = count; }

  // Tests: forget the flag, the reload count and the in-memory sets.
  void resetForTesting();
  // Tests of other screens: while set, no decision opens a pop-up (the seeded notices would
  // cover every page of theirs).
  void setSuppressedForTesting(bool on) { suppressed_ = on; }
  bool suppressedForTesting() const { return suppressed_; }

 private:
  explicit NoticePopupTracker(QObject* parent = nullptr) : QObject(parent) {}
  bool inProgress_ = false;
  bool suppressed_ = false;
  std::optional<int> lastReloadUnread_;
  QHash<QString, QStringList> memory_;
};

}  // namespace velmora::community
