// The app's routes: every location the app can show, the page file behind it, how it enters,
// whether it lives inside the shell's tab frame, and which routes anybody may open signed out.
#pragma once

#include <QString>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace velmora::shell {

enum class Transition { None, Fade, Slide };

struct Route {
  QString path;     // "/wallet"
  QString name;     // "wallet"
  QString pageUrl;  // empty for a redirect
  Transition transition = Transition::None;
  bool inShell = false;
  QString redirect;  // "/about" -> "/dashboard"
};

// In table order, the shell's three tabs last.
const std::vector<Route>& routeTable();
const Route* findRoute(const QString& path);
bool isPublicPath(const QString& path);

// A location split into its path and its query ("/register?from=purchase").
struct Location {
  QString text;
  QString path;
  QString query;
  // The value of the first query item called `key`, decoded; none when absent.
  std::optional<QString> queryValue(const QString& key) const;
  static Location parse(const QString& text);
};

// The flags a route's page takes from the location: fromPurchase for "/register" (query "from"
// exactly "purchase"), showLoginGuide for "/profile" (query "showLoginGuide" exactly "true").
QVariantMap pageFlags(const Route& route, const Location& location);

// The shell's tab for a path: "/shop..." 1, "/profile..." 2, anything else 0.
int tabForPath(const QString& path);
QString tabLocation(int index);

QString transitionName(Transition transition);  // "none", "fade", "slide"

inline constexpr int kRedirectLimit = 5;

}  // namespace velmora::shell
