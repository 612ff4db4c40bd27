// The notice bell's state: the unread count it shows, keeping that count fresh (after the first
// frame, every 300 s and on return to the foreground, at most once a minute across all bells),
// and the decision to show the newest unseen notice in a pop-up when new unread notices arrive.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <memory>
#include <optional>

#include "app/common/time/clock.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::community {

class NoticeBellState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(velmora::state::AppStateStore* settings READ settings WRITE setSettings NOTIFY changed)
  // The bell itself: a pop-up waits until it is on screen.
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)
  Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
  Q_PROPERTY(int unread READ unread NOTIFY changed)
  // "7", "99", "99+"; empty without unread notices.
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)

 public:
  static constexpr int64_t kRefreshIntervalMs = 300'000;
  static constexpr int64_t kThrottleMs = 60'000;
  // How often a decision that found a notice looks again whether the bell is on screen.
  static constexpr int64_t kOnScreenPollMs = 100;

  explicit NoticeBellState(QObject* parent = nullptr);
  ~NoticeBellState() override;

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api);
  state::AppStateStore* settings() const { return settings_; }
  void setSettings(state::AppStateStore* settings);
  QQuickItem* view() const { return view_; }
  void setView(QQuickItem* view);
  // The app has left the landing page ("/") and the bell is shown in full: visible, with no
  // page above it still fading in or out. Without a view (a bell in a test), always.
  bool onScreen() const;
  bool signedIn() const { return signedIn_; }
  int unread() const { return unread_; }
  QString badgeText() const;

  // After the bell's first frame: refresh the count, without the throttle.
  Q_INVOKABLE void refreshUnreadOnFirstFrame();
  // The same on the next turn of the event loop (a new bell asks for it once it is made).
  Q_INVOKABLE void refreshUnreadSoon();
  // The timer's and the resume's refresh: at most one per minute across all bells.
  Q_INVOKABLE bool refreshUnreadThrottled();
  // The bell was tapped: the notices page when signed in, else the login page.
  Q_INVOKABLE void activate();

  // Decides whether to show a pop-up; true when one was opened.
  QCoro::Task<bool> showUnseenNotices();

  // Tests: forget the shared time of the last refresh.
  static void resetSharedRefreshForTesting();
  // Tests: how many pop-up decisions were scheduled.
  int scheduledPopupChecks() const { return scheduledChecks_; }

 signals:
  void changed();
  // Open the pop-up for `notice` with `more` unread notices beyond it. The dialog calls
  // NoticePopupTracker.finishPopup() when it closes.
  void popupRequested(const QVariantMap& notice, int more);

 private:
  void rebuild();
  void onCountsChanged(bool signedIn, int unread, int noticeCount);
  void startRefresh();

  QPointer<state::ApiProvider> api_;
  QPointer<state::AppStateStore> settings_;
  QPointer<QQuickItem> view_;
  QMetaObject::Connection apiConnection_;
  bool signedIn_ = false;
  int unread_ = 0;
  std::optional<int> lastUnread_;
  std::optional<int> lastNoticeCount_;
  int scheduledChecks_ = 0;
  std::unique_ptr<common::Timer> timer_;
};

}  // namespace velmora::community
