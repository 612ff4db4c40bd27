// Injected time: one wall/monotonic clock and one timer factory for the whole app, so that tests
// can run the long timers (15 s, 60 s, 300 s, 24 h) in virtual time.
#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include "app/common/time/date_time.h"

namespace velmora::common {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall time, microseconds since 1970-01-01 UTC.
  virtual int64_t nowMicros() const = 0;
  // A clock that never goes backwards, milliseconds from an arbitrary start.
  virtual int64_t monotonicMillis() const = 0;

  DateTime nowUtc() const { return DateTime::fromMicros(nowMicros(), true); }
  DateTime nowLocal() const { return DateTime::fromMicros(nowMicros(), false); }
  int64_t nowMillis() const { return DateTime::fromMicros(nowMicros(), true).millisSinceEpoch(); }
};

// A one-shot or repeating timer. It fires `timeout` on the thread that owns it.
class Timer : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual void start(int64_t intervalMs) = 0;
  virtual void stop() = 0;
  virtual bool isActive() const = 0;
  virtual void setSingleShot(bool singleShot) = 0;
  virtual int64_t interval() const = 0;

 signals:
  void timeout();
};

class TimerFactory {
 public:
  virtual ~TimerFactory() = default;
  virtual std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) = 0;
};

// The process-wide clock and timers; the system ones unless a test installed others.
class TimeSource {
 public:
  static Clock& clock();
  static TimerFactory& timers();
  // Pass nullptr to go back to the system clock/timers. Not thread-safe: call before use.
  static void install(Clock* clock, TimerFactory* timers);
};

// Virtual time for tests: the clock only moves when advanced, and advancing fires every timer
// that falls due, in time order, each at its own due time.
class VirtualTime : public Clock, public TimerFactory {
 public:
  explicit VirtualTime(int64_t startMicros = 1'700'000'000'000'000);
  ~VirtualTime() override;

  int64_t nowMicros() const override { return now_; }
  int64_t monotonicMillis() const override { return monotonic_ / 1000; }
  std::unique_ptr<Timer> createTimer(QObject* parent = nullptr) override;

  void advanceMillis(int64_t ms);
  void setNowMicros(int64_t micros) { now_ = micros; }  // moves wall time only
  int activeTimers() const;

  // Installs this as the process time source for its lifetime.
  void install();

  class VirtualTimer;

 private:
  friend class VirtualTimer;
  int64_t now_;
  int64_t monotonic_ = 0;
  uint64_t sequence_ = 0;
  std::vector<VirtualTimer*> timers_;
  bool installed_ = false;
};

}  // namespace velmora::common
