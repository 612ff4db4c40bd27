/*
 * Implements the one-shot abort signal and the cancel group, which call back in registration order
 * and swallow whatever a callback throws.
 */
#include "app/tunnel/selection/probe_types.h"

#include <algorithm>

namespace velmora::selection {

namespace {
void runIgnoringErrors(const std::function<void()>& callback) {
  try {
    if (callback) callback();
  } catch (...) {
  }
}
}  // namespace

void ProbeAbortSignal::onAbort(std::function<void()> callback) {
  if (aborted_) {
    runIgnoringErrors(callback);
    return;
  }
  callbacks_.push_back(std::move(callback));
}

void ProbeAbortSignal::abort() {
  if (aborted_) return;
  // Set before the callbacks run, so a nested abort returns at once and a callback registered
  // meanwhile runs immediately instead of being stored.
  aborted_ = true;
  auto callbacks = std::move(callbacks_);
  callbacks_.clear();
  for (const auto& callback : callbacks) runIgnoringErrors(callback);
}

ProbeCancelGroup::CallbackId ProbeCancelGroup::add(std::function<void()> callback) {
  if (cancelled_) {
    runIgnoringErrors(callback);
    return 0;
  }
  const CallbackId id = next_++;
  callbacks_.emplace_back(id, std::move(callback));
  return id;
}

// Unknown ids are ignored, as is 0, since real ids start at 1.
void ProbeCancelGroup::remove(CallbackId id) {
  auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                         [id](const auto& entry) { return entry.first == id; });
  if (it != callbacks_.end()) callbacks_.erase(it);
}

void ProbeCancelGroup::cancel() {
  if (cancelled_) return;
  cancelled_ = true;
  // The callbacks remove themselves from the list while they run: walk a copy.
  const auto copy = callbacks_;
  // An entry removed during this loop is still called from the copy, so callbacks must tolerate
  // that.
  for (const auto& entry : copy) runIgnoringErrors(entry.second);
  callbacks_.clear();
}

}  // namespace velmora::selection
