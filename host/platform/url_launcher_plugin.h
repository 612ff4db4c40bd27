// URL launcher: opens web addresses in the user's browser (QDesktopServices). Only https
// addresses are opened; everything else is refused.
//
// Channel "tarnwick/url_launcher" (standard method codec); the argument is the address as a
// text, or a map with the text under "url":
//   "canLaunch" -> bool: whether "launch" would try this address.
//   "launch"    -> true once handed to the desktop; error "refused" for an address that is not
//                  https, "launch_failed" when the desktop could not open it.
#pragma once

#include <QString>
#include <memory>

#include "host/platform/host_plugin.h"

namespace velmora::host {

inline constexpr char kUrlLauncherChannel[] = "tarnwick/url_launcher";
inline constexpr char kUrlLauncherPluginName[] = "UrlLauncherPlugin";

// A well-formed absolute https address with a host name and no user information.
bool IsLaunchableUrl(const QString& text);

std::unique_ptr<HostPlugin> RegisterUrlLauncherPlugin(engine::PluginRegistrar* registrar);

}  // namespace velmora::host
