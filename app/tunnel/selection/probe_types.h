// The small records every probe shares: the abort signal a running probe listens to, the cancel
// group through which its requester withdraws, and the answer of one node probe.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velmora::selection {

// Fired once; callbacks registered later run at once. A failing callback does not stop the others.
class ProbeAbortSignal {
 public:
  bool aborted() const { return aborted_; }
  void onAbort(std::function<void()> callback);
  void abort();

 private:
  bool aborted_ = false;
  std::vector<std::function<void()>> callbacks_;
};

// A set of requests withdrawn together. Cancelled once and never reused: its owner replaces it.
class ProbeCancelGroup {
 public:
  using CallbackId = uint64_t;

  bool cancelled() const { return cancelled_; }
  // Runs `callback` at once when the group is already cancelled (and answers 0).
  CallbackId add(std::function<void()> callback);
  void remove(CallbackId id);
  void cancel();
  size_t size() const { return callbacks_.size(); }

 private:
  bool cancelled_ = false;
  CallbackId next_ = 1;
  std::vector<std::pair<CallbackId, std::function<void()>>> callbacks_;
};

using AbortSignalPtr = std::shared_ptr<ProbeAbortSignal>;
using CancelGroupPtr = std::shared_ptr<ProbeCancelGroup>;

// The answer of one node probe.
struct ProbeResult {
  std::optional<int64_t> latency;  // ms until the TCP connection stood
  std::optional<bool> tlsOk;       // none: no TLS step was made
  std::optional<QString>
      error;  // "tcp_error", "tcp_timeout", "tls_error", "tls_timeout", "aborted"

  static ProbeResult failure(const QString& error) { return {std::nullopt, std::nullopt, error}; }
  friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

}  // namespace velmora::selection
