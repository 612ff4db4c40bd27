/*
 * Holds the fixed list of routes and the rules for reading a location against it. Text is first
 * split by Location::parse, whose normalised path is what the exact lookups in findRoute and
 * isPublicPath expect; pageFlags then reads the query that was split off. The tab functions work
 * on path text alone and do not consult the table.
 */
#include "app/shell/route_table.h"

#include <QUrlQuery>

namespace velmora::shell {
namespace {

// The arguments are the module and the file's base name: "Shop" and "WalletPage" give
// "qrc:/qt/qml/Velmora/Shop/WalletPage.qml".
QString pageUrl(const char* module, const char* file) {
  return QStringLiteral("qrc:/qt/qml/Velmora/%1/%2.qml")
      .arg(QLatin1String(module), QLatin1String(file));
}

}  // namespace

const std::vector<Route>& routeTable() {
  // Built on the first call and never changed afterwards, so the pointers that findRoute returns
  // into it stay valid.
  static const std::vector<Route> table = {
      {"/", "landing", pageUrl("Shell", "LandingPage"), Transition::Fade, false, {}},
      {"/about", "about", {}, Transition::None, false, "/dashboard"},
      {"/login", "login", pageUrl("Account", "LoginPage"), Transition::Fade, false, {}},
      {"/register", "register", pageUrl("Account", "RegisterPage"), Transition::Fade, false, {}},
      {"/wallet", "wallet", pageUrl("Shop", "WalletPage"), Transition::Slide, false, {}},
      {"/order", "order", pageUrl("Shop", "OrdersPage"), Transition::Slide, false, {}},
      {"/device", "device", pageUrl("Account", "DevicesPage"), Transition::Slide, false, {}},
      {"/referral", "referral", pageUrl("Community", "ReferralPage"), Transition::Slide, false, {}},
      {"/notices", "notices", pageUrl("Community", "NoticesPage"), Transition::Slide, false, {}},
      {"/support", "support", pageUrl("Community", "SupportPage"), Transition::Slide, false, {}},
      {"/user", "user", pageUrl("Account", "UserPage"), Transition::Slide, false, {}},
      {"/dashboard",
       "dashboard",
       pageUrl("Dashboard", "DashboardPage"),
       Transition::None,
       true,
       {}},
      {"/shop", "shop", pageUrl("Shop", "ShopPage"), Transition::None, true, {}},
      {"/profile", "profile", pageUrl("Account", "ProfilePage"), Transition::None, true, {}},
  };
  return table;
}

// Matches the whole path, case included, and returns null when no route has it: "/wallet/" is
// found only after parse has made it "/wallet".
const Route* findRoute(const QString& path) {
  for (const Route& route : routeTable()) {
    if (route.path == path) return &route;
  }
  return nullptr;
}

bool isPublicPath(const QString& path) {
  // Kept apart from the table: a new route counts as not public until its exact path is listed
  // here too.
  static const QStringList publicPaths = {"/",          "/login", "/register", "/about",
                                          "/dashboard", "/shop",  "/profile"};
  return publicPaths.contains(path);
}

std::optional<QString> Location::queryValue(const QString& key) const {
  const QUrlQuery items(query);
  // A key without a value, as in "?from", is present and yields an empty string; only a missing
  // key yields none.
  if (!items.hasQueryItem(key)) return std::nullopt;
  return items.queryItemValue(key, QUrl::FullyDecoded);
}

Location Location::parse(const QString& text) {
  Location location;
  location.text = text;
  QString rest = text;
  // The fragment goes first, so a question mark behind the hash is not taken for the start of a
  // query. "/register/?from=purchase#top" ends as path "/register" and query "from=purchase",
  // while text keeps the whole input.
  const qsizetype hash = rest.indexOf(u'#');
  if (hash >= 0) rest.truncate(hash);
  const qsizetype mark = rest.indexOf(u'?');
  location.path = mark >= 0 ? rest.left(mark) : rest;
  location.query = mark >= 0 ? rest.mid(mark + 1) : QString();
  if (location.path.isEmpty()) location.path = QStringLiteral("/");
  // "/wallet/" is "/wallet".
  while (location.path.size() > 1 && location.path.endsWith(u'/')) location.path.chop(1);
  return location;
}

// An absent query item compares unequal to the expected text, so the flag is still inserted, as
// false. Routes without flags get an empty map.
QVariantMap pageFlags(const Route& route, const Location& location) {
  QVariantMap flags;
  if (route.path == QLatin1String("/register")) {
    flags.insert(QStringLiteral("fromPurchase"),
                 location.queryValue(QStringLiteral("from")) == QStringLiteral("purchase"));
  } else if (route.path == QLatin1String("/profile")) {
    flags.insert(QStringLiteral("showLoginGuide"),
                 location.queryValue(QStringLiteral("showLoginGuide")) == QStringLiteral("true"));
  }
  return flags;
}

int tabForPath(const QString& path) {
  // A prefix test, so "/shop/plans" also selects tab 1; "/wallet" falls through to 0.
  if (path.startsWith(QLatin1String("/shop"))) return 1;
  if (path.startsWith(QLatin1String("/profile"))) return 2;
  return 0;
}

// Reverses tabForPath for the three tabs; an index outside 0 to 2 leads to the dashboard.
QString tabLocation(int index) {
  switch (index) {
    case 1:
      return QStringLiteral("/shop");
    case 2:
      return QStringLiteral("/profile");
    default:
      return QStringLiteral("/dashboard");
  }
}

QString transitionName(Transition transition) {
  switch (transition) {
    case Transition::Fade:
      return QStringLiteral("fade");
    case Transition::Slide:
      return QStringLiteral("slide");
    case Transition::None:
      break;
  }
  return QStringLiteral("none");
}

}  // namespace velmora::shell
