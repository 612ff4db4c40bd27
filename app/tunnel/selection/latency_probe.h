// The two kinds of network probe: a node probe (TCP connection within 3 s, then, when the node
// has a probe server name, a TLS handshake within 4 s with SNI, ALPN and the platform's
// certificate checks) and a server probe (TCP connection to port 443 within 4 s), and the pass
// over the server list. A probe never sends application data and always closes what it opened;
// an abort closes its sockets at once.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/async/shared_future.h"
#include "app/common/json/json_variant.h"
#include "app/common/time/clock.h"
#include "app/tunnel/selection/probe_types.h"

namespace velmora::selection {

class ProbeConnector;
class ProbeScheduler;

// The error text ("error", "timeout", "aborted") when the value did not win, and the value.
template <typename T>
struct RaceOutcome {
  std::optional<QString> error;
  std::optional<T> value;
};

// The work's value (none: the work failed) raced against a timer and an abort; a value that
// comes after the race was decided goes to `late` (which closes what nobody wants any more).
template <typename T>
QCoro::Task<RaceOutcome<T>> raceWithTimeout(common::SharedFuture<std::optional<T>> work,
                                            std::optional<int64_t> timeoutMs,
                                            common::SharedFuture<bool> abort,
                                            std::function<void(T)> late) {
  common::Completer<RaceOutcome<T>> race;
  std::unique_ptr<common::Timer> timer;
  if (timeoutMs) {
    timer = common::TimeSource::timers().createTimer();
    timer->setSingleShot(true);
    QObject::connect(timer.get(), &common::Timer::timeout, [race]() mutable {
      race.complete({QStringLiteral("timeout"), std::nullopt});
    });
    timer->start(*timeoutMs);
  }
  abort.wait().then([race](bool) mutable {
    race.complete({QStringLiteral("aborted"), std::nullopt});
  });
  work.wait().then([race, late](std::optional<T> value) mutable {
    if (!value) {
      race.complete({QStringLiteral("error"), std::nullopt});
    } else if (!race.isCompleted()) {
      race.complete({std::nullopt, std::move(value)});
    } else if (late) {
      try {
        late(std::move(*value));
      } catch (...) {
      }
    }
  });
  RaceOutcome<T> outcome = co_await race.future().wait();
  if (timer) timer->stop();
  co_return outcome;
}

class LatencyProbe {
 public:
  static constexpr int64_t kNodeTcpTimeoutMs = 3000;
  static constexpr int64_t kTlsTimeoutMs = 4000;
  static constexpr int64_t kServerTcpTimeoutMs = 4000;
  static constexpr uint16_t kServerProbePort = 443;

  // Through `connector`, or the process's connector when none is given.
  static QCoro::Task<ProbeResult> probeEndpoint(QString host, int64_t port, AbortSignalPtr abort,
                                                QStringList alpn,
                                                std::optional<QString> probeServerName,
                                                ProbeConnector* connector = nullptr);
  static QCoro::Task<std::optional<int64_t>> probeServerTcp(QString host, AbortSignalPtr abort,
                                                            ProbeConnector* connector = nullptr);
  static QCoro::Task<std::optional<int64_t>> submitServerProbe(QString host, CancelGroupPtr group,
                                                               ProbeScheduler* scheduler = nullptr);

  // The zone (lower case) under the operator's node domain when the zone is a valid DNS label,
  // else the server's "addr" when it has no zone; empty when it has neither or its zone is no
  // valid label.
  static QString serverProbeHost(const common::Json& server);
  static bool isDnsLabel(const QString& text);
  static QString nodeDomain();
  static void setNodeDomain(const QString& domain);  // tests

  static common::Json interleaveByCountry(const common::Json& servers);
  using ServerLatencyCallback =
      std::function<void(const common::Json& server, std::optional<int64_t> latencyMs)>;
  static QCoro::Task<> probeServerLatencies(common::Json servers, CancelGroupPtr group,
                                            ServerLatencyCallback callback,
                                            ProbeScheduler* scheduler = nullptr);
};

}  // namespace velmora::selection
