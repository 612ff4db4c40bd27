/*
 * Supplies the time and the timers that code obtains through TimeSource: the system's by default,
 * or whatever was installed in their place. VirtualTime is such a replacement, acting as clock and
 * timer factory at once; its time stands still until advanceMillis moves it and fires the timers
 * that fall due on the way. Timers already created stay with the factory that made them, so
 * install the replacement before the code under test creates its own.
 */
#include "app/common/time/clock.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <limits>

namespace velmora::common {
namespace {

class SystemClock : public Clock {
 public:
  SystemClock() { started_.start(); }
  int64_t nowMicros() const override {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
  }
  // Counts from the first use of the system clock, so only differences mean anything. Unlike
  // nowMicros, it does not jump when the system time is set.
  int64_t monotonicMillis() const override { return started_.elapsed(); }

 private:
  QElapsedTimer started_;
};

class SystemTimer : public Timer {
 public:
  explicit SystemTimer(QObject* parent) : Timer(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Timer::timeout);
  }
  void start(int64_t ms) override {
    // QTimer takes an int here: a negative wait becomes 0, and one beyond about 24.8 days is
    // shortened to that limit.
    timer_.start(static_cast<int>(std::clamp<int64_t>(ms, 0, std::numeric_limits<int>::max())));
  }
  void stop() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive(); }
  void setSingleShot(bool s) override { timer_.setSingleShot(s); }
  int64_t interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};

class SystemTimerFactory : public TimerFactory {
 public:
  std::unique_ptr<Timer> createTimer(QObject* parent) override {
    return std::make_unique<SystemTimer>(parent);
  }
};

SystemClock& systemClock() {
  static SystemClock c;
  return c;
}
SystemTimerFactory& systemTimers() {
  static SystemTimerFactory f;
  return f;
}
// Not owned; null selects the system version, for each of the two separately.
Clock* gClock = nullptr;
TimerFactory* gTimers = nullptr;

}  // namespace

Clock& TimeSource::clock() { return gClock ? *gClock : systemClock(); }
TimerFactory& TimeSource::timers() { return gTimers ? *gTimers : systemTimers(); }
void TimeSource::install(Clock* clock, TimerFactory* timers) {
  gClock = clock;
  gTimers = timers;
}

// Registers itself with its VirtualTime for as long as both live. Whichever goes first clears the
// link, so neither is left with a dangling pointer.
class VirtualTime::VirtualTimer : public Timer {
 public:
  VirtualTimer(VirtualTime* time, QObject* parent) : Timer(parent), time_(time) {
    time_->timers_.push_back(this);
  }
  ~VirtualTimer() override {
    if (time_) std::erase(time_->timers_, this);
  }
  void start(int64_t ms) override {
    interval_ = std::max<int64_t>(ms, 0);
    due_ = time_ ? time_->monotonic_ + interval_ * 1000 : 0;
    // Among timers due at the same moment, the one started first fires first; starting a timer
    // again moves it behind the others.
    order_ = time_ ? ++time_->sequence_ : 0;
    active_ = true;
  }
  void stop() override { active_ = false; }
  bool isActive() const override { return active_; }
  void setSingleShot(bool s) override { singleShot_ = s; }
  int64_t interval() const override { return interval_; }

  VirtualTime* time_;
  int64_t interval_ = 0;
  int64_t due_ = 0;  // monotonic micros
  uint64_t order_ = 0;
  bool active_ = false;
  bool singleShot_ = false;
};

VirtualTime::VirtualTime(int64_t startMicros) : now_(startMicros) {}

VirtualTime::~VirtualTime() {
  // Timers may outlive this object; without the link they can still be started, but nothing fires
  // them.
  for (auto* t : timers_) t->time_ = nullptr;
  if (installed_) TimeSource::install(nullptr, nullptr);
}

std::unique_ptr<Timer> VirtualTime::createTimer(QObject* parent) {
  return std::make_unique<VirtualTimer>(this, parent);
}

void VirtualTime::install() {
  TimeSource::install(this, this);
  installed_ = true;
}

int VirtualTime::activeTimers() const {
  return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                        [](const VirtualTimer* t) { return t->active_; }));
}

// Fires timers in order of due time, with the clocks set to each one's moment. A repeating 100 ms
// timer started at 0 fires at 100 and 200 during advanceMillis(250), then waits for 300.
void VirtualTime::advanceMillis(int64_t ms) {
  const int64_t end = monotonic_ + ms * 1000;
  for (;;) {
    VirtualTimer* next = nullptr;
    // Searched afresh each round, because a timeout handler may start, stop or destroy timers. One
    // it starts still fires in this advance if due by `end`.
    for (auto* t : timers_) {
      if (!t->active_ || t->due_ > end) continue;
      if (!next || t->due_ < next->due_ || (t->due_ == next->due_ && t->order_ < next->order_))
        next = t;
    }
    if (!next) break;
    const int64_t step = next->due_ - monotonic_;
    monotonic_ = next->due_;
    now_ += step;
    if (next->singleShot_) {
      next->active_ = false;
    } else {
      // A zero interval would fire forever within one advance; treat it as 1 ms.
      next->due_ += std::max<int64_t>(next->interval_, 1) * 1000;
      next->order_ = ++sequence_;
    }
    // The timer's state is settled before this, so a handler can restart or stop it without being
    // overwritten; `next` is not touched afterwards.
    emit next->timeout();
  }
  now_ += end - monotonic_;
  monotonic_ = end;
}

}  // namespace velmora::common
