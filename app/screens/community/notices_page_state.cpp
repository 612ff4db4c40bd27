/*
 * Runs the notice page's requests against the provider and turns their outcome into messages and
 * signals. The methods called from QML start a coroutine and return at once; the coroutine waits
 * for the provider, catches its exceptions and reports. Page and provider can both be destroyed
 * during a wait, so each is held through a QPointer wherever it is used after one. Only publishing
 * keeps a state of its own, the flag that blocks a second send.
 */
#include "app/screens/community/notices_page_state.h"

#include <QJSEngine>
#include <QLocale>

#include "app/common/async/js_promise.h"
#include "app/common/async/spawn.h"
#include "app/common/format/relative_time.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/state/api_provider.h"

namespace velmora::community {

void NoticesPageState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  api_ = api;
  emit changed();
}

QJSValue NoticesPageState::reload(bool showError) {
  // The page is passed as a parameter, not captured: parameters are copied into the coroutine's
  // frame, while captures would die with the lambda object at the end of this statement.
  auto task = [](QPointer<NoticesPageState> self, bool showError) -> QCoro::Task<> {
    if (self.isNull()) co_return;
    auto loading = self->loadNotices(showError);
    co_await loading;
  }(this, showError);
  // Without a QML engine there is nothing to build a promise with, so the load runs detached and
  // the caller gets an undefined value.
  QJSEngine* engine = qjsEngine(this);
  if (engine == nullptr) {
    common::spawn(std::move(task), QStringLiteral("[Notices] load"));
    return {};
  }
  return common::toJsPromise(engine, std::move(task));
}

void NoticesPageState::loadSoon() {
  // With `this` as the context object, Qt drops the queued call if the page is destroyed before it
  // runs.
  QMetaObject::invokeMethod(
      this, [this] { reload(false); }, Qt::QueuedConnection);
}

QCoro::Task<bool> NoticesPageState::loadNotices(bool showError) {
  QPointer<NoticesPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  bool ok = false;
  if (!api.isNull()) {
    try {
      auto loading = api->loadNotices();
      ok = co_await loading;
    } catch (const std::exception&) {
      ok = false;
    }
  }
  // A missing provider also leaves `ok` false, so a pull-to-refresh then shows the same message as
  // a failed request.
  if (!ok && showError && !self.isNull())
    common::QrkMessenger::instance()->showErrorMessage(
        self, localizationsFor(self).unableToRefreshNotices());
  co_return ok;
}

void NoticesPageState::open(const QString& noticeId, bool read) {
  common::spawn(openNotice(noticeId, read), QStringLiteral("[Notices] mark read"));
}

// The id is taken by value because the coroutine outlives the caller's string. No member is
// touched after the wait, so the page itself needs no guard.
QCoro::Task<> NoticesPageState::openNotice(QString noticeId, bool read) {
  QPointer<state::ApiProvider> api(api_);
  if (read || api.isNull()) co_return;
  try {
    auto marking = api->markNoticeRead(noticeId);
    co_await marking;
  } catch (const std::exception&) {
    // The card stays unread; nothing is shown.
  }
}

void NoticesPageState::markAll() {
  common::spawn(markAllRead(), QStringLiteral("[Notices] mark all read"));
}

QCoro::Task<> NoticesPageState::markAllRead() {
  QPointer<NoticesPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull()) co_return;
  bool failed = false;
  try {
    auto marking = api->markAllNoticesRead();
    co_await marking;
  } catch (const std::exception&) {
    failed = true;
  }
  if (failed && !self.isNull())
    common::QrkMessenger::instance()->showErrorMessage(
        self, localizationsFor(self).unableToRefreshNotices());
}

bool NoticesPageState::isValidNotice(const QString& title, const QString& content) {
  // Lengths are in UTF-16 units after trimming: "  Hello " counts 5 and passes as a title, "  Hi "
  // counts 2 and does not.
  const qsizetype t = title.trimmed().size();
  return t >= kTitleMinimum && t <= kTitleLimit && content.trimmed().size() >= kContentMinimum;
}

void NoticesPageState::publish(const QString& title, const QString& content) {
  common::spawn(
      [](QPointer<NoticesPageState> self, QString title, QString content) -> QCoro::Task<> {
        if (self.isNull()) co_return;
        auto publishing = self->publishNotice(title, content);
        const bool ok = co_await publishing;
        if (!self.isNull()) emit self->published(ok);
      }(this, title, content),
      QStringLiteral("[Notices] publish"));
}

QCoro::Task<bool> NoticesPageState::publishNotice(QString title, QString content) {
  QPointer<NoticesPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull() || isPublishing_ || !isValidNotice(title, content)) co_return false;
  // Set before the wait, so a second call during the send returns false without reaching the
  // provider. Catching the exception below lets the flag be cleared after a failed send too.
  isPublishing_ = true;
  emit changed();
  bool ok = false;
  try {
    auto publishing = api->publishNotice(title.trimmed(), content.trimmed());
    ok = co_await publishing;
  } catch (const std::exception&) {
    ok = false;
  }
  // The page may be gone by now; the result is still returned, but no member may be touched.
  if (self.isNull()) co_return ok;
  isPublishing_ = false;
  emit changed();
  const AppLocalizations& l10n = localizationsFor(this);
  if (ok)
    common::QrkMessenger::instance()->showSuccessMessage(this, l10n.noticeSentToAllUsers());
  else
    common::QrkMessenger::instance()->showErrorMessage(this, l10n.unableToSendNotice());
  co_return ok;
}

QString NoticesPageState::timeLine(const QVariant& createdAt) const {
  const auto at = common::parseUtcTimestamp(createdAt.toString());
  if (!at) return {};
  // The date can shift with the zone: 22:30 UTC on 3 May reads 00:30 on 4 May at UTC+2.
  const QDateTime local = at->toQDateTime().toLocalTime();
  const QLocale locale;
  return locale.toString(local.date(), QLocale::ShortFormat) + QStringLiteral(" · ") +
         locale.toString(local.time(), QLocale::ShortFormat);
}

}  // namespace velmora::community
