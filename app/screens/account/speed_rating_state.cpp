/*
 * Keeps the sheet's stars in step with the service through two coroutines that share stars_,
 * loading_ and submitting_. One reads the stored rating after attach(), the other sends a tap.
 * Either can be suspended when the sheet goes, so both test a QPointer before touching members
 * again.
 */
#include "app/screens/account/speed_rating_state.h"

#include "app/common/async/spawn.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/l10n/app_localizations.h"

namespace velmora::account {

void SpeedRatingState::onAttached() {
  common::spawn(loadRating(), QStringLiteral("[SpeedRating] load"));
}

QCoro::Task<> SpeedRatingState::loadRating() {
  QPointer<SpeedRatingState> self(this);
  if (!api()) {
    loading_ = false;
    emit changed();
    co_return;
  }
  std::optional<int64_t> stored;
  try {
    stored = co_await api()->loadRating();
  } catch (...) {
    if (self) {
      loading_ = false;
      emit self->changed();
    }
    co_return;
  }
  if (!self) co_return;
  // An account without a stored rating gives 0, so no star is lit.
  stars_ = int(stored.value_or(0));
  loading_ = false;
  emit changed();
}

void SpeedRatingState::submitRating(int n) {
  if (submitting_) return;
  common::spawn(submit(n), QStringLiteral("[SpeedRating] submit"));
}

QCoro::Task<> SpeedRatingState::submit(int n) {
  if (submitting_) co_return;
  // Set before the request so that the tapped stars show at once; a failed request leaves them as
  // they are.
  stars_ = n;
  submitting_ = true;
  emit changed();
  QPointer<SpeedRatingState> self(this);
  // Both texts are copied out before the await, so no catalogue pointer is used after it.
  const auto* l10n = catalogue();
  const QString failed = l10n ? l10n->ratingSubmitFailed() : QString();
  const QString thanks = l10n ? l10n->thanksForRating() : QString();
  if (!api()) {
    submitting_ = false;
    emit changed();
    showError(failed);
    co_return;
  }
  bool ok = false;
  try {
    ok = co_await api()->submitRating(n);
  } catch (...) {
    ok = false;
  }
  if (!self) co_return;
  if (ok) {
    emit closeRequested();
    // The sheet is closing: the message goes to the app's root.
    common::QrkMessenger::instance()->showSuccessMessage(nullptr, thanks);
    co_return;
  }
  submitting_ = false;
  emit changed();
  showError(failed);
}

}  // namespace velmora::account
