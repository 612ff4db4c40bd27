// Easing curves and a frame ticker on the app's timer source, for the animations whose progress
// the app's logic owns (entrance, pull-to-refresh), so tests can run them in virtual time.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>

#include "app/common/time/clock.h"

namespace velmora::common {

// A cubic Bezier easing curve through (0,0), (x1,y1), (x2,y2), (1,1).
struct CubicCurve {
  qreal x1, y1, x2, y2;
  qreal transform(qreal t) const;

  static const CubicCurve& easeOut();       // 0, 0, 0.58, 1
  static const CubicCurve& easeOutCubic();  // 0.215, 0.61, 0.355, 1
};

// `curve` applied over the part [begin, end] of a 0..1 progress: 0 before it, 1 after it.
qreal intervalCurve(qreal t, qreal begin, qreal end, const CubicCurve& curve);

// Runs a 0..1 progress forward or back over a duration, one step per frame (16 ms) of the
// app's timer source; calls `onTick` after every step and `onDone` when an end is reached.
class ProgressDriver {
 public:
  explicit ProgressDriver(int64_t durationMs) : duration_(durationMs) {}
  ~ProgressDriver();

  void forward(std::function<void()> onDone = {});
  void reverse(std::function<void()> onDone = {});
  // Runs 0 to 1 over and over until stopped.
  void repeat();
  void stop();
  void resetTo(qreal value);

  qreal value() const { return value_; }
  bool isRunning() const { return timer_ && timer_->isActive(); }
  int64_t durationMs() const { return duration_; }
  void setDuration(int64_t ms) { duration_ = ms; }
  std::function<void()> onTick;

 private:
  void run(qreal target, bool repeat, std::function<void()> onDone);
  void step();

  int64_t duration_;
  qreal value_ = 0;
  qreal from_ = 0;
  qreal target_ = 1;
  bool repeat_ = false;
  int64_t startedAt_ = 0;
  std::unique_ptr<Timer> timer_;
  std::function<void()> onDone_;
};

}  // namespace velmora::common
