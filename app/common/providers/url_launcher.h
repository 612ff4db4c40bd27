// Opens web addresses in the user's browser through the host's URL-launcher plug-in. Only
// well-formed https addresses with a host name leave the app; anything else is refused here. The
// shell installs the backend (a call on the plug-in's channel); without one (a page alone in a
// test) each address that would have been launched is recorded instead.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace velmora::common {

// The host's plug-in channel: method "launch" with the address as a text.
inline constexpr char kUrlLauncherChannel[] = "tarnwick/url_launcher";

class UrlLauncher {
 public:
  using Backend = std::function<void(const QString& address)>;

  static UrlLauncher& instance();

  // True for an absolute https address with a host name and no user name or password in it (a
  // "https://bank.example@evil.example/" address shows one host and opens another).
  static bool isLaunchable(const QString& address);
  // isLaunchable, and the host is a name on the network: not this machine ("localhost",
  // "*.localhost") and not an address literal. For addresses the service hands us, which must not
  // point the browser at the user's own machine or local network.
  static bool isLaunchableServiceLink(const QString& address);

  void setBackend(Backend backend) { backend_ = std::move(backend); }
  // False when the address is refused; true once it was handed to the backend (or recorded).
  bool launch(const QString& address);
  // launch for an address that came from the service (isLaunchableServiceLink).
  bool launchServiceLink(const QString& address);

  QStringList recorded() const { return recorded_; }
  void clearRecorded() { recorded_.clear(); }

 private:
  UrlLauncher() = default;
  Backend backend_;
  QStringList recorded_;
};

}  // namespace velmora::common
