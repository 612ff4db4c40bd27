/*
 * Times TCP connections, and for nodes a TLS handshake as well, and reports the figures for a
 * whole server list through a callback. probeServerLatencies() mixes the countries, works out a
 * host for each server and passes it to submitServerProbe(), which queues a run of
 * probeServerTcp(); probeEndpoint() is the fuller probe for a single node. Both probes keep their
 * socket and its completers in a ProbeSocket, race each stage against an abort and mostly a
 * timeout, and finish with settle(), which closes the socket and releases whatever still waits.
 */
#include "app/tunnel/selection/latency_probe.h"

#include <QPointer>
#include <QRegularExpression>
#include <map>
#include <vector>

#include "app/tunnel/selection/probe_connector.h"
#include "app/tunnel/selection/probe_scheduler.h"

namespace velmora::selection {

using common::Completer;
using common::Json;
using common::TimeSource;

namespace {

// The socket of one probe and the completions that follow it. Every completion is completed
// when the probe ends, so that nothing waits on a socket that is gone.
struct ProbeSocket {
  QPointer<QSslSocket> socket;
  // In these three an empty value stands for failure. Several paths complete the same completer,
  // so the code counts on the first completion to stand.
  Completer<std::optional<bool>> begun;
  Completer<std::optional<QSslSocket*>> connected;
  Completer<std::optional<QSslSocket*>> encrypted;
  Completer<bool> aborted;

  // Clearing the pointer first makes a second call do nothing, and cutting the signals before
  // abort() keeps the socket's own state and error changes from completing anything. deleteLater()
  // allows a call from inside one of the socket's signals.
  void destroy() {
    if (socket) {
      QSslSocket* s = socket;
      socket.clear();
      QObject::disconnect(s, nullptr, nullptr, nullptr);
      s->abort();
      s->deleteLater();
    }
  }
  void settle() {
    destroy();
    begun.complete(std::nullopt);
    connected.complete(std::nullopt);
    encrypted.complete(std::nullopt);
    // raceWithTimeout() reports "aborted" for false as well, so settle() must come after the last
    // race is decided.
    aborted.complete(false);
  }

  void watch(QSslSocket* s) {
    socket = s;
    auto self = this;
    auto check = [self, s] {
      const auto state = s->state();
      if (state == QAbstractSocket::ConnectingState || state == QAbstractSocket::ConnectedState)
        self->begun.complete(true);
      if (state == QAbstractSocket::ConnectedState) self->connected.complete(s);
    };
    QObject::connect(s, &QAbstractSocket::stateChanged, s, check);
    // The stage decides what an error means: completers already completed keep their value, so a
    // fault after the connection came up reaches only `encrypted` and shows as a TLS error.
    QObject::connect(s, &QAbstractSocket::errorOccurred, s, [self] {
      self->begun.complete(std::nullopt);
      self->connected.complete(std::nullopt);
      self->encrypted.complete(std::nullopt);
    });
    QObject::connect(s, &QSslSocket::encrypted, s, [self, s] { self->encrypted.complete(s); });
    // The socket may have changed state before the handlers were connected, and that change is not
    // signalled again; the wait for `begun` has no timeout to end it.
    check();
  }
};

QString textOf(const Json& server, const char* key) {
  auto it = server.find(key);
  if (it == server.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

QString& nodeDomainSetting() {
  static QString domain = QStringLiteral(VELMORA_NODE_DOMAIN);
  return domain;
}

QCoro::Task<ProbeValue> serverProbeValue(QString host, AbortSignalPtr abort) {
  auto ms = co_await LatencyProbe::probeServerTcp(host, abort);
  co_return ms ? ProbeValue{*ms} : ProbeValue{};
}

}  // namespace

QCoro::Task<ProbeResult> LatencyProbe::probeEndpoint(QString host, int64_t port,
                                                     AbortSignalPtr abort, QStringList alpn,
                                                     std::optional<QString> probeServerName,
                                                     ProbeConnector* connector) {
  if (host.isEmpty() || port < 1) co_return ProbeResult::failure(QStringLiteral("tcp_error"));
  if (!abort) abort = std::make_shared<ProbeAbortSignal>();
  if (abort->aborted()) co_return ProbeResult::failure(QStringLiteral("aborted"));
  ProbeConnector& sockets = connector ? *connector : ProbeConnector::instance();
  // Taken before name resolution, so the latency includes it while the 3 s limit does not: a
  // look-up of 2000 ms and a connection of 2900 ms give 4900 without a timeout.
  const int64_t startedMs = TimeSource::clock().monotonicMillis();
  auto probe = std::make_shared<ProbeSocket>();
  // The socket goes first, so whatever resumes on `aborted` finds it closed. The shared pointer
  // keeps the probe in existence for an abort that comes after the result.
  abort->onAbort([probe] {
    probe->destroy();
    probe->aborted.complete(true);
  });
  auto destroyLate = [](QSslSocket* s) {
    if (s) {
      s->abort();
      s->deleteLater();
    }
  };
  ProbeResult result;
  try {
    // Tested before the cast, which would wrap 65979 to 443 and probe the wrong port. The throw
    // lands in the catch below and normally comes out as tcp_error.
    if (port > 65535) throw std::runtime_error("port out of range");
    probe->watch(sockets.beginConnect(host, uint16_t(port)));
    // The 3 s start once the attempt has begun, that is after name resolution.
    auto begun = co_await raceWithTimeout<bool>(probe->begun.future(), std::nullopt,
                                                probe->aborted.future(), {});
    if (begun.error) {
      result = ProbeResult::failure(*begun.error == QStringLiteral("aborted")
                                        ? QStringLiteral("aborted")
                                        : QStringLiteral("tcp_error"));
    } else {
      auto tcp = co_await raceWithTimeout<QSslSocket*>(probe->connected.future(), kNodeTcpTimeoutMs,
                                                       probe->aborted.future(), destroyLate);
      if (tcp.error) {
        const QString& e = *tcp.error;
        result =
            ProbeResult::failure(e == QStringLiteral("timeout")   ? QStringLiteral("tcp_timeout")
                                 : e == QStringLiteral("aborted") ? QStringLiteral("aborted")
                                                                  : QStringLiteral("tcp_error"));
      } else {
        // Read before any handshake: connected after 120 ms and encrypted after 300 ms still gives
        // 120.
        const int64_t latency = TimeSource::clock().monotonicMillis() - startedMs;
        // Without a probe server name the TCP figure is the whole result; the same holds when an
        // abort has cleared the socket since the race was won.
        if (!probeServerName || probeServerName->isEmpty() || !probe->socket) {
          result.latency = latency;
        } else {
          QSslConfiguration tls = sockets.tlsConfiguration();
          QList<QByteArray> protocols;
          for (const QString& p : alpn) protocols.push_back(p.toUtf8());
          tls.setAllowedNextProtocols(protocols);
          // Configuration and name must be set before startClientEncryption(), which uses them for
          // ALPN, SNI and the certificate check. The name can differ from the host that was
          // dialled.
          probe->socket->setSslConfiguration(tls);
          probe->socket->setPeerVerifyName(*probeServerName);
          probe->socket->startClientEncryption();
          auto handshake = co_await raceWithTimeout<QSslSocket*>(
              probe->encrypted.future(), kTlsTimeoutMs, probe->aborted.future(), destroyLate);
          if (!handshake.error) {
            result = {latency, true, std::nullopt};
          } else if (*handshake.error == QStringLiteral("aborted")) {
            // An abort drops the latency already measured, while a failed or timed-out handshake
            // keeps it, as the TCP connection did succeed.
            result = ProbeResult::failure(QStringLiteral("aborted"));
          } else if (*handshake.error == QStringLiteral("timeout")) {
            result = {latency, false, QStringLiteral("tls_timeout")};
          } else {
            result = {latency, false, QStringLiteral("tls_error")};
          }
        }
      }
    }
  } catch (...) {
    result = ProbeResult::failure(abort->aborted() ? QStringLiteral("aborted")
                                                   : QStringLiteral("tcp_error"));
  }
  // No path returns from inside the try block, so this runs after success, failure and exception
  // alike.
  probe->settle();
  co_return result;
}

// Runs the same TCP stages as probeEndpoint(), with 4 s for the connection. Failure, timeout and
// abort all come out as none, so the caller cannot tell them apart.
QCoro::Task<std::optional<int64_t>> LatencyProbe::probeServerTcp(QString host, AbortSignalPtr abort,
                                                                 ProbeConnector* connector) {
  if (host.isEmpty()) co_return std::nullopt;
  if (!abort) abort = std::make_shared<ProbeAbortSignal>();
  if (abort->aborted()) co_return std::nullopt;
  ProbeConnector& sockets = connector ? *connector : ProbeConnector::instance();
  const int64_t startedMs = TimeSource::clock().monotonicMillis();
  auto probe = std::make_shared<ProbeSocket>();
  abort->onAbort([probe] {
    probe->destroy();
    probe->aborted.complete(true);
  });
  std::optional<int64_t> latency;
  try {
    probe->watch(sockets.beginConnect(host, kServerProbePort));
    auto begun = co_await raceWithTimeout<bool>(probe->begun.future(), std::nullopt,
                                                probe->aborted.future(), {});
    if (!begun.error) {
      auto tcp =
          co_await raceWithTimeout<QSslSocket*>(probe->connected.future(), kServerTcpTimeoutMs,
                                                probe->aborted.future(), [](QSslSocket* s) {
                                                  if (s) {
                                                    s->abort();
                                                    s->deleteLater();
                                                  }
                                                });
      if (!tcp.error) latency = TimeSource::clock().monotonicMillis() - startedMs;
    }
  } catch (...) {
    latency.reset();
  }
  probe->settle();
  co_return latency;
}

QCoro::Task<std::optional<int64_t>> LatencyProbe::submitServerProbe(QString host,
                                                                    CancelGroupPtr group,
                                                                    ProbeScheduler* scheduler) {
  if (host.isEmpty()) co_return std::nullopt;
  ProbeScheduler& queue = scheduler ? *scheduler : ProbeScheduler::instance();
  // The run carries its own copy of the host, as it may start after this call has suspended. It
  // names no connector, so the process's one is used.
  ProbeRun run = [host](AbortSignalPtr abort) { return serverProbeValue(host, std::move(abort)); };
  co_return co_await queue.submit<int64_t>(QStringLiteral("tcp|") + host + QStringLiteral("|443"),
                                           std::move(run), false, std::move(group));
}

bool LatencyProbe::isDnsLabel(const QString& text) {
  // Letters, digits, hyphens and underscores, 1 to 63 of them, no hyphen at either end: a label
  // that cannot carry a dot, a port, a path or anything else into the host name.
  static const QRegularExpression kLabel(
      QStringLiteral("^[A-Za-z0-9_](?:[A-Za-z0-9_-]{0,61}[A-Za-z0-9_])?$"));
  return kLabel.match(text).hasMatch();
}

QString LatencyProbe::nodeDomain() { return nodeDomainSetting(); }
void LatencyProbe::setNodeDomain(const QString& domain) { nodeDomainSetting() = domain; }

QString LatencyProbe::serverProbeHost(const Json& server) {
  if (!server.is_object()) return {};
  const QString zone = textOf(server, "zone");
  if (!zone.isEmpty()) {
    // With the node domain "d", zone "HK-1" gives "hk-1.d"; a zone with a dot in it gives no host
    // rather than falling back to "addr".
    if (!isDnsLabel(zone)) return {};
    return zone.toLower() + u'.' + nodeDomain();
  }
  return textOf(server, "addr");
}

// Takes one server per country in turn, countries in order of first appearance: A1 A2 A3 B1 C1 C2
// becomes A1 B1 C1 A2 C2 A3.
Json LatencyProbe::interleaveByCountry(const Json& servers) {
  if (!servers.is_array()) return Json::array();
  std::vector<QString> order;
  std::map<QString, std::vector<const Json*>> groups;
  for (const Json& server : servers) {
    // Servers without a country and entries that are not objects share one group under the empty
    // name.
    const QString country = server.is_object() ? textOf(server, "country") : QString();
    auto [it, inserted] = groups.try_emplace(country);
    if (inserted) order.push_back(country);
    it->second.push_back(&server);
  }
  if (order.size() <= 1) return servers;
  Json result = Json::array();
  for (size_t round = 0;; ++round) {
    bool appended = false;
    for (const QString& country : order) {
      const auto& group = groups[country];
      if (round < group.size()) {
        result.push_back(*group[round]);
        appended = true;
      }
    }
    // The first round past the longest group adds nothing and ends the loop.
    if (!appended) break;
  }
  return result;
}

QCoro::Task<> LatencyProbe::probeServerLatencies(Json servers, CancelGroupPtr group,
                                                 ServerLatencyCallback callback,
                                                 ProbeScheduler* scheduler) {
  const Json ordered = interleaveByCountry(servers);
  std::vector<common::SharedFuture<bool>> done;
  // Every request reaches the scheduler before any answer, so it starts them in this order.
  for (const Json& server : ordered) {
    Completer<bool> handled;
    done.push_back(handled.future());
    const QString host = serverProbeHost(server);
    auto handle = [group, callback, server, handled](std::optional<int64_t> ms) mutable {
      // A cancelled group silences the callback, but `handled` is completed all the same, or the
      // wait at the end would not finish.
      if (callback && !(group && group->cancelled())) callback(server, ms);
      handled.complete(true);
    };
    if (host.isEmpty()) {
      handle(std::nullopt);
      continue;
    }
    // Not awaited here, or the probes would run one after another. An exception counts as no
    // latency.
    submitServerProbe(host, group, scheduler).then(handle, [handle](const std::exception&) mutable {
      handle(std::nullopt);
    });
  }
  for (const auto& future : done) co_await future.wait();
}

}  // namespace velmora::selection
