/*
 * Answers which kinds of network are connected, on request and as a stream of changes. Both paths
 * take a snapshot of the reachability and the interfaces and reduce it to an ordered list of
 * kinds. While a listener is attached, a timer and the reachability signal lead to the same
 * publish step, which stays silent when the list equals the last one sent. The reachability
 * backend is tried once, before the first snapshot, since reachability reads as unknown until one
 * is loaded.
 */
#include "host/platform/connectivity_plugin.h"

#include <QNetworkInformation>
#include <QNetworkInterface>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <utility>

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"

namespace velmora::host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Interfaces come and go without a signal from Qt; a light poll catches them while someone
// listens.
constexpr int kPollIntervalMs = 3000;

// The order of the answer and also the set of kinds that count: loopback is absent, so it never
// makes the machine connected.
const char* const kKindOrder[] = {"wifi", "ethernet", "vpn", "other"};

std::string KindOf(const QNetworkInterface& iface) {
  const QString name = iface.name();
  if (iface.type() == QNetworkInterface::Loopback) return "loopback";
  // Names go before the remaining types, since a tunnel device may report a type that says nothing
  // of tunnels: tun0 is "vpn" here whatever that type is, while eth0 matches no prefix and is
  // decided by the switch below.
  for (const char* prefix : {"tun", "tap", "wg", "ppp", "utun"}) {
    if (name.startsWith(QLatin1String(prefix))) return "vpn";
  }
  switch (iface.type()) {
    case QNetworkInterface::Wifi:  // the same value as Ieee80211
      return "wifi";
    case QNetworkInterface::Ethernet:
      return "ethernet";
    case QNetworkInterface::Ppp:
      return "vpn";
    default:
      return "other";
  }
}

EncodableList ToList(const std::vector<std::string>& kinds) {
  EncodableList list;
  for (const auto& kind : kinds) list.emplace_back(kind);
  return list;
}

class ConnectivityPlugin : public QObject, public HostPlugin {
 public:
  explicit ConnectivityPlugin(engine::BinaryMessenger* messenger)
      : channel_(messenger, kConnectivityChannel), events_(messenger, kConnectivityEventChannel) {
    poll_.setInterval(kPollIntervalMs);
    connect(&poll_, &QTimer::timeout, this, [this] { Publish(); });

    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          Handle(call, *result);
        });
    engine::StreamHandler handler;
    handler.onListen = [this](const EncodableValue&, std::unique_ptr<engine::EventSink> sink)
        -> std::optional<engine::StreamHandlerError> {
      sink_ = std::move(sink);
      // The list is remembered before the timer starts, so the first tick compares with what this
      // listener was just sent instead of repeating it.
      last_ = Kinds();
      sink_->success(ToList(last_));
      poll_.start();
      return std::nullopt;
    };
    handler.onCancel = [this](const EncodableValue&) -> std::optional<engine::StreamHandlerError> {
      poll_.stop();
      sink_.reset();
      return std::nullopt;
    };
    events_.setStreamHandler(std::move(handler));
  }

  ~ConnectivityPlugin() override {
    poll_.stop();
    channel_.setMethodCallHandler({});
    events_.setStreamHandler({});
    sink_.reset();
  }

 private:
  // The reachability backend is loaded when the app first asks, not with the window: loading
  // it (and the libraries under it) would hold back the first frame.
  // Without a backend (no NetworkManager) reachability stays unknown and the interfaces decide.
  void EnsureBackend() {
    // The flag is set even when loading then fails, so a machine without a backend does not retry
    // at each poll. It also keeps the signal to one connection; a second would call Publish twice
    // per change.
    if (std::exchange(backendTried_, true)) return;
    if (QNetworkInformation::instance() == nullptr) {
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    if (auto* info = QNetworkInformation::instance()) {
      connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { Publish(); });
    }
  }

  std::vector<std::string> Kinds() {
    EnsureBackend();
    return ConnectionKinds(CurrentReachability(), CurrentInterfaces());
  }

  void Publish() {
    // The reachability signal stays connected after a cancel, so calls can arrive with no sink.
    // With one, going from ["wifi"] to ["wifi", "vpn"] is sent, while a new address under an
    // unchanged list is not.
    if (!sink_) return;
    auto kinds = Kinds();
    if (kinds == last_) return;
    last_ = std::move(kinds);
    sink_->success(ToList(last_));
  }

  void Handle(const engine::MethodCall& call, engine::MethodResult& result) {
    if (call.method == "check") {
      result.success(ToList(Kinds()));
    } else if (call.method == "status") {
      EnsureBackend();
      // One snapshot serves all three fields, so they describe the same moment. The interface list
      // also holds interfaces that are down, which add nothing to the kinds.
      const auto reachability = CurrentReachability();
      const auto interfaces = CurrentInterfaces();
      EncodableList list;
      for (const auto& iface : interfaces) {
        if (iface.kind == "loopback") continue;
        list.emplace_back(EncodableMap{{"name", iface.name}, {"kind", iface.kind}});
      }
      result.success(EncodableMap{
          {"reachability", ReachabilityName(reachability)},
          {"kinds", ToList(ConnectionKinds(reachability, interfaces))},
          {"interfaces", std::move(list)},
      });
    } else {
      result.notImplemented();
    }
  }

  engine::MethodChannel channel_;
  engine::EventChannel events_;
  std::unique_ptr<engine::EventSink> sink_;
  std::vector<std::string> last_;
  QTimer poll_;
  bool backendTried_ = false;
};

}  // namespace

std::vector<std::string> ConnectionKinds(Reachability reachability,
                                         const std::vector<InterfaceState>& interfaces) {
  std::vector<std::string> kinds;
  // Only Disconnected overrides the interfaces; with Unknown, Local or Site they still decide.
  // Walking the fixed order instead of the interfaces sorts the answer and drops duplicates: tun0
  // and two wifi cards, all up, running and with a routable address, give ["wifi", "vpn"].
  if (reachability != Reachability::Disconnected) {
    for (const char* kind : kKindOrder) {
      const bool present = std::any_of(interfaces.begin(), interfaces.end(), [&](const auto& i) {
        return i.kind == kind && i.up && i.running && i.routableAddress;
      });
      if (present) kinds.emplace_back(kind);
    }
  }
  if (kinds.empty()) kinds.emplace_back("none");
  return kinds;
}

const char* ReachabilityName(Reachability reachability) {
  switch (reachability) {
    case Reachability::Disconnected:
      return "disconnected";
    case Reachability::Local:
      return "local";
    case Reachability::Site:
      return "site";
    case Reachability::Online:
      return "online";
    case Reachability::Unknown:
      break;
  }
  return "unknown";
}

Reachability CurrentReachability() {
  QNetworkInformation* info = QNetworkInformation::instance();
  if (info == nullptr) return Reachability::Unknown;
  switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
      return Reachability::Disconnected;
    case QNetworkInformation::Reachability::Local:
      return Reachability::Local;
    case QNetworkInformation::Reachability::Site:
      return Reachability::Site;
    case QNetworkInformation::Reachability::Online:
      return Reachability::Online;
    default:
      return Reachability::Unknown;
  }
}

std::vector<InterfaceState> CurrentInterfaces() {
  std::vector<InterfaceState> result;
  for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
    InterfaceState state;
    state.name = iface.name().toStdString();
    state.kind = KindOf(iface);
    state.up = iface.flags().testFlag(QNetworkInterface::IsUp);
    state.running = iface.flags().testFlag(QNetworkInterface::IsRunning);
    for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
      const QHostAddress ip = entry.ip();
      // One such address is enough, and a private-range IPv4 address counts; an interface holding
      // only a self-assigned link-local one does not.
      if (!ip.isLoopback() && !ip.isLinkLocal() && !ip.isNull()) state.routableAddress = true;
    }
    result.push_back(std::move(state));
  }
  return result;
}

std::unique_ptr<HostPlugin> RegisterConnectivityPlugin(engine::PluginRegistrar* registrar) {
  return std::make_unique<ConnectivityPlugin>(registrar->messenger());
}

}  // namespace velmora::host
