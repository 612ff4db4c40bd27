#include "app/tunnel/dashboard/frame_coalescer.h"

namespace velmora::dashboard {

FrameCoalescer::FrameCoalescer(std::function<void()> run) : run_(std::move(run)) {}

FrameCoalescer::~FrameCoalescer() = default;

void FrameCoalescer::request() {
  if (!timer_) {
    // Made at the first request, from the time source in force then (tests install theirs).
    timer_ = common::TimeSource::timers().createTimer();
    timer_->setSingleShot(true);
    QObject::connect(timer_.get(), &common::Timer::timeout, timer_.get(), [this] { run_(); });
  }
  if (!timer_->isActive()) timer_->start(kFrameMs);
}

void FrameCoalescer::cancel() {
  if (timer_) timer_->stop();
}

bool FrameCoalescer::pending() const { return timer_ && timer_->isActive(); }

}  // namespace velmora::dashboard
