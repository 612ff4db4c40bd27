/*
 * Checks web addresses before handing them to the installed backend, or to the record when there
 * is none. Addresses from the service pass a stricter host check first and then go through the
 * general one in launch.
 */
#include "app/common/providers/url_launcher.h"

#include <QDebug>
#include <QHostAddress>
#include <QUrl>

namespace velmora::common {

UrlLauncher& UrlLauncher::instance() {
  static UrlLauncher launcher;
  return launcher;
}

bool UrlLauncher::isLaunchable(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
         url.userInfo().isEmpty() && !url.authority().contains(QLatin1Char('@'));
}

bool UrlLauncher::isLaunchableServiceLink(const QString& address) {
  if (!isLaunchable(address)) return false;
  QString host = QUrl(address, QUrl::StrictMode).host();
  // "localhost." names the same host as "localhost", so the final dot goes before the comparisons.
  if (host.endsWith(QLatin1Char('.'))) host.chop(1);
  if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")))
    return false;
  // QUrl has already turned shorthand and decimal IPv4 forms into dotted quads.
  return QHostAddress(host).isNull();
}

bool UrlLauncher::launchServiceLink(const QString& address) {
  if (!isLaunchableServiceLink(address)) {
    // The address itself is not logged: it may carry a token in its query.
    qDebug() << "[UrlLauncher] refused a service address that is not a public https page";
    return false;
  }
  return launch(address);
}

bool UrlLauncher::launch(const QString& address) {
  if (!isLaunchable(address)) {
    qDebug() << "[UrlLauncher] refused an address that is not a plain https address";
    return false;
  }
  if (backend_)
    backend_(address);
  else
    recorded_.push_back(address);
  return true;
}

}  // namespace velmora::common
