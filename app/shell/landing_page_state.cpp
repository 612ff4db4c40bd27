/*
 * Runs the landing view's start-up checks, records the ids of those that pass and then opens the
 * dashboard. Control goes from setView() to the window's first frame, then runChecks(), leave(), a
 * zero timer, the fade and the final go. The checks are coroutines that can outlive this object,
 * the view or the provider, so they hold QPointers and test them again after a co_await. started_
 * and left_ make the start and the final go happen once.
 */
#include "app/shell/landing_page_state.h"

#include <QQuickWindow>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/startup/startup_trace.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::shell {
namespace {

// Waits at most `ms` for a step; true when it finished in time without failing. The step goes
// on when the wait ends.
QCoro::Task<bool> finishesWithin(QCoro::Task<> step, int64_t ms) {
  common::Completer<bool> done;
  // The lambda captures nothing and takes what it needs as parameters: a coroutine keeps its
  // parameters in its own frame, while captures die with the lambda object. The other coroutine
  // lambdas here follow the same rule.
  auto run = [](QCoro::Task<> work, common::Completer<bool> result) -> QCoro::Task<> {
    bool ok = true;
    try {
      co_await std::move(work);
    } catch (...) {
      // A failed step still completes the result, so the waiter learns of it at once and does not
      // sit out the limit.
      ok = false;
    }
    result.complete(ok);
  };
  common::spawn(run(std::move(step), done), QStringLiteral("[Landing] check"));
  const std::optional<bool> finished = co_await done.future().waitFor(ms);
  // No value means the time ran out, so false covers both a late step and a failed one.
  co_return finished.value_or(false);
}

bool nonEmptyList(const common::Json& value) { return value.is_array() && !value.empty(); }

}  // namespace

LandingPageState::LandingPageState(QObject* parent) : QObject(parent) {
  exit_.setStartValue(0.0);
  exit_.setEndValue(1.0);
  exit_.setDuration(kExitMs);
  connect(&exit_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    exitProgress_ = value.toReal();
    emit changed();
  });
  connect(&exit_, &QVariantAnimation::finished, this, [this] {
    // When the view has gone during the fade, the dashboard is not opened.
    if (!view_ || left_) return;
    left_ = true;
    common::Navigation::instance()->go(QStringLiteral("/dashboard"));
  });
  leaveTimer_.setSingleShot(true);
  // Zero means the next turn of the event loop, so the fade starts outside the coroutine that
  // called leave().
  leaveTimer_.setInterval(0);
  connect(&leaveTimer_, &QTimer::timeout, this, [this] {
    // Forward to the end; once there, running it again changes nothing.
    if (view_ && !left_ && exit_.state() != QAbstractAnimation::Running) exit_.start();
  });
}

LandingPageState::~LandingPageState() = default;

void LandingPageState::setView(QQuickItem* view) {
  if (view_ == view) return;
  view_ = view;
  emit changed();
  // The checks belong to the first view set; a later view is stored but does not start them again.
  if (!view_ || started_) return;
  started_ = true;
  auto begin = [this] {
    QQuickWindow* window = view_ ? view_->window() : nullptr;
    if (window == nullptr) return false;
    // Shared with the slot so that it can cut its own connection, which is not known until
    // connect() returns.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(
        window, &QQuickWindow::afterFrameEnd, this,
        [this, connection] {
          // The signal can come from the render thread and is queued to this one, so further
          // frames may already be waiting when the first is handled. The emptied connection turns
          // them away.
          if (!*connection) return;
          QObject::disconnect(*connection);
          *connection = {};
          afterFirstFrame();
        },
        Qt::QueuedConnection);
    return true;
  };
  if (!begin()) {
    // Not in a window yet: wait until it is.
    connect(
        view_, &QQuickItem::windowChanged, this,
        [begin](QQuickWindow* w) {
          if (w) begin();
        },
        Qt::SingleShotConnection);
  }
}

void LandingPageState::afterFirstFrame() {
  common::StartupTrace::mark(QStringLiteral("landing first frame"));
  common::spawn(runChecks(), QStringLiteral("[Landing] checks"));
}

void LandingPageState::markStep(const QString& id) {
  // A repeated id is ignored, so each icon turns green once and the list keeps the order of first
  // success.
  if (!view_ || done_.contains(id)) return;
  done_.append(id);
  emit changed();
}

QCoro::Task<> LandingPageState::runChecks() {
  QPointer<LandingPageState> self(this);
  markStep(QStringLiteral("app"));
  common::Providers& providers = *common::Providers::instance();
  if (QObject* tunnel = providers.findQrkProvider(view_)) {
    const QVariant status = tunnel->property("status");
    // A missing or empty status only leaves this icon as it is; the checks go on.
    if (status.isValid() && !status.toString().isEmpty()) markStep(QStringLiteral("simulation"));
  }
  QPointer<state::ApiProvider> api =
      qobject_cast<state::ApiProvider*>(providers.findApiProvider(view_));
  if (api) {
    const bool quick = co_await quickReady(api);
    // The landing may have been destroyed during the wait, so no member may be touched before this
    // test.
    if (!self) co_return;
    if (quick && api) {
      markStep(QStringLiteral("account"));
      markStep(QStringLiteral("privacy"));
      // Called before the slow work is spawned, so the fade does not wait for the network.
      leave();
      // The rest goes on behind the dashboard; its results only colour icons of a gone view.
      auto background = [](QPointer<LandingPageState> state,
                           QPointer<state::ApiProvider> provider) -> QCoro::Task<> {
        try {
          if (provider) co_await provider->runStartup();
          if (state && provider) co_await state->checkAccountAndPublicData(provider);
        } catch (...) {
        }
      };
      common::spawn(background(self, api), QStringLiteral("[Landing] background checks"));
      co_return;
    }
  }
  if (!self || !view_) co_return;
  // Without a provider there is nothing to wait for.
  if (!api) {
    leave();
    co_return;
  }
  // The full path: the start-up run, at most 8 s.
  common::Completer<bool> run;
  auto startup = [](QPointer<state::ApiProvider> provider,
                    common::Completer<bool> result) -> QCoro::Task<> {
    bool ok = false;
    try {
      if (provider) {
        co_await provider->runStartup();
        ok = true;
      }
    } catch (...) {
    }
    result.complete(ok);
  };
  common::spawn(startup(api, run), QStringLiteral("[Landing] start-up run"));
  // Three outcomes: no value after 8000 ms, false when the run failed, true when it finished. The
  // waits add up: at most 1.5 s for the store, 8 s here, then 8, 10 and 8 s in
  // checkAccountAndPublicData(), 35.5 s in all.
  const std::optional<bool> finished = co_await run.future().waitFor(kStartupWaitMs);
  if (!self) co_return;
  if (!finished) {
    // Waits on the run already under way instead of starting a second one, then does the remaining
    // checks while the dashboard opens.
    auto later = [](QPointer<LandingPageState> state, QPointer<state::ApiProvider> provider,
                    common::SharedFuture<bool> done) -> QCoro::Task<> {
      try {
        co_await done.wait();
        if (state && provider) co_await state->checkAccountAndPublicData(provider);
      } catch (...) {
      }
    };
    common::spawn(later(self, api, run.future()), QStringLiteral("[Landing] late checks"));
    leave();
    co_return;
  }
  // A failed run skips the account and shop checks and goes straight to leave().
  if (*finished && api) {
    try {
      co_await checkAccountAndPublicData(api);
    } catch (...) {
    }
    if (!self) co_return;
  }
  leave();
}

QCoro::Task<bool> LandingPageState::quickReady(state::ApiProvider* api) {
  QPointer<LandingPageState> self(this);
  // Tested first because it needs no waiting: an unconfirmed session goes to the full path at
  // once.
  if (api == nullptr || !api->isSessionVerified()) co_return false;
  QPointer<state::AppStateStore> store = qobject_cast<state::AppStateStore*>(
      common::Providers::instance()->findSettingsProvider(view_));
  if (!store) co_return false;
  const std::optional<bool> ready = co_await store->ready().waitFor(kStoreReadyWaitMs);
  // Only whether the store answered within 1500 ms matters here. The store is tested again because
  // it may have gone during the wait.
  if (!self || !store || !ready) co_return false;
  co_return store->hasCachedMembership();
}

QCoro::Task<> LandingPageState::checkAccountAndPublicData(state::ApiProvider* provider) {
  QPointer<LandingPageState> self(this);
  QPointer<state::ApiProvider> api(provider);
  if (!api || api->isEndpointUnavailable()) co_return;
  // Turns green before the session check: it needs only an endpoint that is not marked
  // unavailable. The work below goes on for the provider even when this object has gone.
  if (self) markStep(QStringLiteral("account"));
  auto verify = [](QPointer<state::ApiProvider> p) -> QCoro::Task<> {
    if (p) co_await p->verifySession(true);
  };
  const bool verified = co_await finishesWithin(verify(api), kVerifyWaitMs);
  if (!api) co_return;
  // A check that failed or timed out says nothing certain about the session, so no guest account
  // is made then.
  if (verified && !api->isLoggedIn()) {
    auto guest = [](QPointer<state::ApiProvider> p) -> QCoro::Task<> {
      if (p) co_await p->createGuestAccountSilently();
    };
    co_await finishesWithin(guest(api), kGuestWaitMs);
    if (!api) co_return;
  }
  auto shop = [](QPointer<state::ApiProvider> p) -> QCoro::Task<> {
    if (p) co_await p->loadShopData();
  };
  co_await finishesWithin(shop(api), kShopWaitMs);
  if (!self || !api) co_return;
  // The lists decide, not the outcome of the wait, so data loaded earlier counts too.
  if (nonEmptyList(api->products()) && nonEmptyList(api->bonuses())) {
    markStep(QStringLiteral("privacy"));
  }
}

void LandingPageState::leave() {
  // The start-up timing's last mark: how long the user waited on the landing.
  common::StartupTrace::mark(QStringLiteral("landing checks done"));
  // Restarting the timer folds several calls in a row into one timeout.
  leaveTimer_.stop();
  leaveTimer_.start();
}

}  // namespace velmora::shell
