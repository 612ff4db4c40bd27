// Runs a piece of work at most once per frame: a request while a run is pending joins it. For
// views fed by bursts of events (a latency pass reports thousands of results), so that each frame
// pays for one update however many events arrived since the last.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/common/time/clock.h"

namespace velmora::dashboard {

class FrameCoalescer {
 public:
  static constexpr int64_t kFrameMs = 16;

  explicit FrameCoalescer(std::function<void()> run);
  ~FrameCoalescer();

  // The work runs within a frame from the first request that found none pending.
  void request();
  // Drops a pending run (the work was done otherwise, or its owner goes).
  void cancel();
  bool pending() const;

 private:
  std::function<void()> run_;
  std::unique_ptr<common::Timer> timer_;
};

}  // namespace velmora::dashboard
