/*
 * Brings the host's connection kinds and the system's name lookup into the app's signals and
 * coroutines. HostConnectivity listens to the status stream from construction and emits each
 * readable list as changed(), while currentKinds() asks over the method channel; both decode
 * through kindsOf(), so they treat the host's data alike. The app-wide source is a plain pointer
 * behind a getter and a setter.
 */
#include "app/api/connectivity.h"

#include <QCoreApplication>
#include <QDebug>
#include <QHostAddress>
#include <QHostInfo>
#include <stdexcept>

#include "app/common/async/shared_future.h"
#include "app/common/providers/host_services.h"
#include "engine/event_channel.h"

namespace velmora::api {

namespace {
// The host's connectivity plug-in.
constexpr char kMethodChannel[] = "tarnwick/connectivity";
constexpr char kStatusChannel[] = "tarnwick/connectivity_status";
}  // namespace

QString connectivityLabel(ConnectivityKind kind) {
  switch (kind) {
    case ConnectivityKind::Bluetooth:
      return QStringLiteral("Bluetooth");
    case ConnectivityKind::Wifi:
      return QStringLiteral("WiFi");
    case ConnectivityKind::Ethernet:
      return QStringLiteral("Ethernet");
    case ConnectivityKind::Mobile:
      return QStringLiteral("Mobile Data");
    case ConnectivityKind::Vpn:
      return QStringLiteral("VPN");
    case ConnectivityKind::Satellite:
      return QStringLiteral("Satellite");
    case ConnectivityKind::Other:
      return QStringLiteral("Other");
    case ConnectivityKind::None:
      break;
  }
  return QStringLiteral("None");
}

namespace {
// Returned by reference so that getter and setter work on the same variable. The pointer is not
// owned: setting a new source does not delete the old one, and whoever deletes a source must clear
// or replace it here first.
Connectivity*& appSource() {
  static Connectivity* source = nullptr;
  return source;
}

// A value that is not a list throws, but an odd item inside a list does not: a list of "wifi" and
// the number 7 gives Wifi and Other. An empty list gives an empty vector, not None.
std::vector<ConnectivityKind> kindsOf(const engine::EncodableValue& value) {
  const auto* list = value.getIf<engine::EncodableList>();
  if (list == nullptr) throw std::runtime_error("the host's connectivity answer is not a list");
  std::vector<ConnectivityKind> kinds;
  for (const engine::EncodableValue& item : *list) {
    const std::string* name = item.getIf<std::string>();
    kinds.push_back(name ? HostConnectivity::kindNamed(*name) : ConnectivityKind::Other);
  }
  return kinds;
}
}  // namespace

Connectivity* appConnectivity() { return appSource(); }
void setAppConnectivity(Connectivity* connectivity) { appSource() = connectivity; }

// Names are matched exactly, including case, so the display label "WiFi" is not understood here
// and would become Other.
ConnectivityKind HostConnectivity::kindNamed(const std::string& name) {
  if (name == "none") return ConnectivityKind::None;
  if (name == "wifi") return ConnectivityKind::Wifi;
  if (name == "ethernet") return ConnectivityKind::Ethernet;
  if (name == "vpn") return ConnectivityKind::Vpn;
  return ConnectivityKind::Other;
}

HostConnectivity::HostConnectivity(engine::BinaryMessenger* messenger, QObject* parent)
    : Connectivity(parent),
      messenger_(messenger),
      events_(std::make_unique<engine::EventChannel>(messenger, kStatusChannel)) {
  engine::StreamCallbacks callbacks;
  // Errors are caught inside the callback, so an unreadable event is logged and skipped without a
  // changed() signal, and the exception does not travel into the channel's code.
  callbacks.onEvent = [this](const engine::EncodableValue& event) {
    try {
      emit changed(kindsOf(event));
    } catch (const std::exception& e) {
      qWarning().noquote() << "[Connectivity] an unreadable change from the host:" << e.what();
    }
  };
  events_->listen({}, std::move(callbacks));
}

HostConnectivity::~HostConnectivity() {
  // The stream callback holds a bare pointer to this object, so listening has to end before the
  // object is gone.
  if (events_->listening()) events_->cancel();
}

QCoro::Task<std::vector<ConnectivityKind>> HostConnectivity::currentKinds() {
  auto calling = common::callHost(messenger_, kMethodChannel, "check", {});
  const engine::MethodResponse answer = co_await calling;
  // Any answer but success becomes an exception, so callers can tell a failing plug-in from a list
  // without connections.
  if (answer.kind != engine::MethodResponse::Kind::Success)
    throw std::runtime_error("the host's connectivity plug-in gave no list");
  std::vector<ConnectivityKind> kinds = kindsOf(answer.value);
  co_return kinds;
}

// Turns Qt's callback lookup into an awaitable one: the callback completes the copy of the
// completer it holds, and the coroutine waits on the matching future. A failed lookup leaves Qt's
// address list empty, so callers get an empty vector instead of an exception. The application
// object serves as the lookup's context and must exist.
HostResolver systemHostResolver() {
  return [](const QString& host) -> QCoro::Task<std::vector<QString>> {
    common::Completer<std::vector<QString>> done;
    QHostInfo::lookupHost(host, QCoreApplication::instance(),
                          [done](const QHostInfo& info) mutable {
                            std::vector<QString> out;
                            for (const QHostAddress& a : info.addresses())
                              out.push_back(a.toString());
                            done.complete(std::move(out));
                          });
    auto future = done.future();
    co_return co_await future.wait();
  };
}

}  // namespace velmora::api
