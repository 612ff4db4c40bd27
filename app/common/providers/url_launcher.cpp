#include "app/common/providers/url_launcher.h"

#include <QDebug>
#include <QUrl>

namespace velmora::common {

UrlLauncher& UrlLauncher::instance() {
  static UrlLauncher launcher;
  return launcher;
}

bool UrlLauncher::isLaunchable(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

bool UrlLauncher::launch(const QString& address) {
  if (!isLaunchable(address)) {
    // The address itself is not logged: it may carry a token in its query.
    qDebug() << "[UrlLauncher] refused an address that is not https";
    return false;
  }
  if (backend_)
    backend_(address);
  else
    recorded_.push_back(address);
  return true;
}

}  // namespace velmora::common
