/*
 * Progress comes from the monotonic time elapsed since a run began, not from counting ticks, so
 * late frames do not stretch an animation. A run starts at the present value, and each tick stores
 * the new value before calling onTick; onDone follows the last tick. Stopping, or starting another
 * run, drops a pending onDone uncalled. The easing functions hold no state and are applied to the
 * linear value separately.
 */
#include "app/common/controls/curves.h"

#include <algorithm>
#include <cmath>

namespace velmora::common {

qreal CubicCurve::transform(qreal t) const {
  if (t <= 0) return 0;
  if (t >= 1) return 1;
  auto bez = [](qreal a, qreal b, qreal m) {
    return 3 * a * (1 - m) * (1 - m) * m + 3 * b * (1 - m) * m * m + m * m * m;
  };
  // Find the curve parameter whose x is t (x is monotonic for these curves), then read y there.
  qreal lo = 0, hi = 1;
  // Each pass halves the bracket, so 60 passes reach about the precision of a double.
  for (int i = 0; i < 60; ++i) {
    const qreal mid = (lo + hi) / 2;
    if (bez(x1, x2, mid) < t) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return bez(y1, y2, (lo + hi) / 2);
}

const CubicCurve& CubicCurve::easeOut() {
  static const CubicCurve c{0, 0, 0.58, 1};
  return c;
}

const CubicCurve& CubicCurve::easeOutCubic() {
  static const CubicCurve c{0.215, 0.61, 0.355, 1};
  return c;
}

qreal intervalCurve(qreal t, qreal begin, qreal end, const CubicCurve& curve) {
  if (t <= begin) return 0;
  if (t >= end) return 1;
  return curve.transform((t - begin) / (end - begin));
}

ProgressDriver::~ProgressDriver() = default;

void ProgressDriver::forward(std::function<void()> onDone) { run(1, false, std::move(onDone)); }
void ProgressDriver::reverse(std::function<void()> onDone) { run(0, false, std::move(onDone)); }

void ProgressDriver::repeat() {
  value_ = 0;
  run(1, true, {});
}

void ProgressDriver::stop() {
  if (timer_) timer_->stop();
  onDone_ = {};
}

void ProgressDriver::resetTo(qreal value) {
  stop();
  value_ = value;
}

void ProgressDriver::run(qreal target, bool repeat, std::function<void()> onDone) {
  if (!timer_) {
    timer_ = TimeSource::timers().createTimer();
    QObject::connect(timer_.get(), &Timer::timeout, timer_.get(), [this] { step(); });
  }
  timer_->stop();
  from_ = value_;
  target_ = target;
  repeat_ = repeat;
  onDone_ = std::move(onDone);
  startedAt_ = TimeSource::clock().monotonicMillis();
  if (value_ == target && !repeat) {
    auto done = std::move(onDone_);
    onDone_ = {};
    if (done) done();
    return;
  }
  timer_->setSingleShot(false);
  timer_->start(16);
}

void ProgressDriver::step() {
  const int64_t elapsed = TimeSource::clock().monotonicMillis() - startedAt_;
  const qreal span = std::abs(target_ - from_);
  // The duration is for the full 0..1 range, so a partial run takes its share: from 0.4 to 1 at
  // 500 ms takes 300 ms, and 150 ms in the value is 0.7.
  const qreal total = duration_ > 0 ? duration_ * (span > 0 ? span : 1) : 0;
  const qreal fraction = total > 0 ? std::min<qreal>(1, elapsed / total) : 1;
  if (repeat_) {
    value_ = duration_ > 0 ? std::fmod(qreal(elapsed) / duration_, 1.0) : 0;
    if (onTick) onTick();
    return;
  }
  value_ = from_ + (target_ - from_) * fraction;
  const bool finished = fraction >= 1;
  // Stopped before onTick, so a listener reading isRunning() on the last tick sees false.
  if (finished) timer_->stop();
  if (onTick) onTick();
  if (finished) {
    // Moved out first, so the callback can start a new run without its onDone being wiped
    // afterwards.
    auto done = std::move(onDone_);
    onDone_ = {};
    if (done) done();
  }
}

}  // namespace velmora::common
