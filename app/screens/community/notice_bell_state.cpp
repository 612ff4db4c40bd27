/*
 * Turns the provider's unread count into a badge and decides when an unseen notice pops up. A
 * provider change runs rebuild(), which stores the counts and passes them to onCountsChanged(); a
 * rise there schedules showUnseenNotices() for a later turn. The timer and the application's
 * return to the foreground ask for fresh counts, limited by one time stamp shared between bells.
 * The pop-up decision is likewise coordinated through the tracker's in-progress flag. Its
 * coroutine can outlive the bell or the provider, so it tests both after waiting.
 */
#include "app/screens/community/notice_bell_state.h"

#include <QGuiApplication>
#include <QTimer>
#include <algorithm>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/json/json_variant.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/time/date_time.h"
#include "app/screens/community/notice_popup_tracker.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::community {

using common::Json;

namespace {
// When any bell last started a refresh (monotonic ms), shared by every bell of the process.
std::optional<int64_t>& lastSharedRefresh() {
  static std::optional<int64_t> at;
  return at;
}
}  // namespace

NoticeBellState::NoticeBellState(QObject* parent) : QObject(parent) {
  timer_ = common::TimeSource::timers().createTimer(this);
  timer_->setSingleShot(false);
  connect(timer_.get(), &common::Timer::timeout, this, [this] { refreshUnreadThrottled(); });
  timer_->start(kRefreshIntervalMs);
  // The cast yields null in a process with a plain QCoreApplication; such a bell then refreshes by
  // its timer alone.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
      if (s == Qt::ApplicationActive) refreshUnreadThrottled();
    });
  }
}

NoticeBellState::~NoticeBellState() = default;

void NoticeBellState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  if (apiConnection_) disconnect(apiConnection_);
  api_ = api;
  if (api_ != nullptr) {
    apiConnection_ = connect(api_, &state::ApiProvider::changed, this, &NoticeBellState::rebuild);
    // The refresh interval counts from when the bell takes its provider: a bell that is given
    // one again (a kept page shown again) counts anew, as a new bell does.
    timer_->start(kRefreshIntervalMs);
  }
  // Also runs for a null provider, which sets the state to signed out with no unread notices and
  // so empties the badge.
  rebuild();
}

void NoticeBellState::setSettings(state::AppStateStore* settings) {
  if (settings_ == settings) return;
  settings_ = settings;
  emit changed();
}

void NoticeBellState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit changed();
}

bool NoticeBellState::onScreen() const {
  const QString location = common::Navigation::instance()->location();
  if (location == QLatin1String("/") || location.startsWith(QLatin1String("/?"))) return false;
  if (view_.isNull()) return true;
  if (!view_->isVisible()) return false;
  // isVisible() already takes hidden ancestors into account, but opacity() is an item's own value,
  // so the parents are walked to catch a page still fading in. The limit just under 1 leaves room
  // for rounding.
  for (const QQuickItem* item = view_; item != nullptr; item = item->parentItem())
    if (item->opacity() < 0.999) return false;
  return true;
}

QString NoticeBellState::badgeText() const {
  if (unread_ < 1) return {};
  // 99 shows as "99", 100 as "99+"; below 1 the text is empty.
  return unread_ < 100 ? QString::number(unread_) : QStringLiteral("99+");
}

void NoticeBellState::rebuild() {
  bool signedIn = false;
  int unread = 0;
  int noticeCount = 0;
  if (api_ != nullptr) {
    signedIn = api_->isLoggedIn();
    unread = std::max(api_->unreadNoticeCount(), 0);
    noticeCount = static_cast<int>(api_->notices().size());
  }
  // Compared before the members are overwritten. onCountsChanged() is called even if this is
  // false, because a longer notice list can matter while the badge stays the same.
  const bool visible = signedIn != signedIn_ || unread != unread_;
  signedIn_ = signedIn;
  unread_ = unread;
  onCountsChanged(signedIn, unread, noticeCount);
  if (visible) emit changed();
}

void NoticeBellState::onCountsChanged(bool signedIn, int unread, int noticeCount) {
  const auto previousUnread = lastUnread_;
  const auto previousNotices = lastNoticeCount_;
  // Stored before the early return, so the counts of a signed-out spell become the base for the
  // next comparison.
  lastUnread_ = unread;
  lastNoticeCount_ = noticeCount;
  if (!signedIn || unread <= 0) return;
  // Unread going from 2 to 3 schedules a check, and so does a first known count above 0. With
  // unread steady at 3, a list growing from 5 to 6 does too; a fall from 3 to 2 with an unchanged
  // list does not.
  const bool moreUnread = !previousUnread || *previousUnread < unread;
  const bool moreNotices = previousNotices && *previousNotices < noticeCount;
  if (!moreUnread && !moreNotices) return;
  ++scheduledChecks_;
  // After the current frame, and only while the bell still exists.
  QTimer::singleShot(0, this, [this] {
    // The lambda captures nothing and takes the pointer as a parameter, which is copied into the
    // coroutine's frame. A capture would die with the temporary lambda while the coroutine is
    // still suspended.
    common::spawn(
        [](QPointer<NoticeBellState> self) -> QCoro::Task<> {
          if (!self) co_return;
          auto deciding = self->showUnseenNotices();
          co_await deciding;
        }(QPointer<NoticeBellState>(this)),
        QStringLiteral("[NoticeBell] pop-up decision"));
  });
}

void NoticeBellState::startRefresh() {
  // Stamped when the request starts, not when it ends, so other bells hold back while it is
  // running and also after it fails.
  lastSharedRefresh() = common::TimeSource::clock().monotonicMillis();
  common::spawn(
      [](QPointer<state::ApiProvider> api) -> QCoro::Task<> {
        if (!api) co_return;
        auto refreshing = api->refreshUnreadNoticeCount();
        co_await refreshing;
      }(api_),
      QStringLiteral("[NoticeBell] unread count"));
}

void NoticeBellState::refreshUnreadOnFirstFrame() {
  // Skips the throttle but still stamps the shared time through startRefresh(), so throttled calls
  // soon afterwards are held back.
  if (api_ == nullptr || !api_->isLoggedIn()) return;
  startRefresh();
}

void NoticeBellState::refreshUnreadSoon() {
  QMetaObject::invokeMethod(this, &NoticeBellState::refreshUnreadOnFirstFrame,
                            Qt::QueuedConnection);
}

bool NoticeBellState::refreshUnreadThrottled() {
  if (api_ == nullptr || !api_->isLoggedIn()) return false;
  const int64_t now = common::TimeSource::clock().monotonicMillis();
  const auto& last = lastSharedRefresh();
  // Without an earlier refresh in this process there is no stamp, and the call goes through at
  // once.
  if (last && now - *last < kThrottleMs) return false;
  startRefresh();
  return true;
}

void NoticeBellState::activate() {
  common::Navigation::instance()->go(signedIn_ ? QStringLiteral("/notices")
                                               : QStringLiteral("/login"));
}

QCoro::Task<bool> NoticeBellState::showUnseenNotices() {
  NoticePopupTracker* tracker = NoticePopupTracker::instance();
  QPointer<NoticeBellState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (tracker->inProgress() || tracker->suppressedForTesting() || api.isNull()) co_return false;
  if (!api->isLoggedIn()) co_return false;
  int unread = api->unreadNoticeCount();
  if (unread <= 0) co_return false;
  // Never over the landing page or a page still arriving: the decision waits until the bell is
  // on screen (without holding the flag, so a bell that goes leaves nothing behind), then looks
  // at everything again.
  if (!onScreen()) {
    while (!self.isNull() && !self->onScreen()) {
      auto pausing = common::delay(kOnScreenPollMs);
      co_await pausing;
    }
    // Other bells may have acted and the account may have changed during the wait, so the
    // conditions are tested again and the count is read anew.
    if (self.isNull() || api.isNull() || tracker->inProgress() || !api->isLoggedIn())
      co_return false;
    unread = api->unreadNoticeCount();
    if (unread <= 0) co_return false;
  }
  // Claimed before the next await, so a second bell finds it set and gives up. The early exits
  // below must release it, or later pop-ups would be blocked; the path that requests a pop-up does
  // not clear it here.
  tracker->setInProgress(true);
  common::KeyValueStore* store = settings_ ? settings_->preferences() : nullptr;
  const QString key = NoticePopupTracker::seenIdsKey(api);
  QStringList seen = tracker->loadSeenIds(store, key);
  Json candidates = NoticePopupTracker::unseenNotices(api, seen);
  // An unread count with no unseen notice in the list suggests a stale list, so it is loaded once
  // per count: after a load at 3, another check at 3 skips it and one at 4 loads again. A failed
  // load is not recorded and can be retried.
  if (candidates.empty() && tracker->lastReloadUnreadCount() != unread) {
    auto loading = api->loadNotices();
    const bool loaded = co_await loading;
    if (loaded) tracker->setLastReloadUnreadCount(unread);
    if (api.isNull()) {
      tracker->setInProgress(false);
      co_return false;
    }
    candidates = NoticePopupTracker::unseenNotices(api, seen);
  }
  // With no listener on popupRequested the method stops before marking anything as seen, so the
  // notices can still pop up later.
  if (candidates.empty() || self.isNull() ||
      !self->isSignalConnected(QMetaMethod::fromSignal(&NoticeBellState::popupRequested))) {
    tracker->setInProgress(false);
    co_return false;
  }
  Json sorted = candidates;
  auto timeOf = [](const Json& n) {
    const auto at =
        common::DateTime::parseIso8601(QString::fromStdString(n.value("created_at", std::string())),
                                       common::DateTime::NoZone::Utc);
    return at ? at->microsSinceEpoch() : 0;
  };
  // Newest first. A missing or unreadable time counts as 0, the epoch, and sorts behind current
  // dates; equal times keep the order of the list.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [&](const Json& a, const Json& b) { return timeOf(a) > timeOf(b); });
  const int more = static_cast<int>(candidates.size()) - 1;
  // All candidates are marked, not just the one shown: with three, the newest pops up, `more` is
  // 2, and the other two will not pop up by themselves later.
  for (const Json& n : candidates) seen << QString::fromStdString(n.value("id", std::string()));
  emit self->popupRequested(common::jsonToVariant(sorted.front()).toMap(), more);
  tracker->saveSeenIds(store, key, seen, NoticePopupTracker::unreadIds(api));
  co_return true;
}

// Clears the process-wide stamp, so one test's refresh does not throttle the next.
void NoticeBellState::resetSharedRefreshForTesting() { lastSharedRefresh().reset(); }

}  // namespace velmora::community
