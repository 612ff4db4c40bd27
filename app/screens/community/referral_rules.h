// The referral page's rules that need no view: the two referral link forms, the tier styles and
// referral levels of the commission tab, the best members of the downline, the earnings history
// lines, and the share-bonus message and messenger addresses.
#pragma once

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <map>
#include <optional>

#include "app/common/json/json_variant.h"

class AppLocalizations;

namespace velmora::community {

using common::Json;

// ---- links ----
inline const QString kCodePlaceholder = QStringLiteral("...");
bool isReferralCodeReady(const QString& code);
// The first short domain that is a valid host name once cleaned (scheme, path, query and
// fragment dropped, lower case); none when there is none.
std::optional<QString> firstReferralShortDomain(const QStringList& entries);
// The operator's site with "/r/<code>" appended to its path (the site itself for a code that is
// not ready).
QString buildReferralWebLink(const QString& code, const QString& siteUrl);
// "https://<domain>/13011911/<code>"; "" when the domain is no host name or the code not ready.
QString buildReferralShortLink(const QString& code, const QString& domain);
QString referralShortLinkFor(const QString& code, const QStringList& entries);
// True for letters, digits, hyphens and dots forming DNS labels.
bool isValidHostName(const QString& host);

// ---- tiers and levels ----
struct TierStyle {
  QString name;
  int icon = 0;  // solid icon-font code point
  QColor colour, gradientFrom, gradientTo;
};
const std::vector<TierStyle>& referralTierStyles();
// Clamped to the five styles.
const TierStyle& tierStyleForLevel(int64_t level);
QString tierDisplayName(const AppLocalizations& l10n, const QString& name);

struct LevelStyle {
  QString name;
  int icon = 0;
  QColor colour;
};
LevelStyle levelStyle(const AppLocalizations& l10n, int index);

struct CommissionInputs {
  int64_t level = 1;
  Json rewards = Json::array();
  Json stats = Json::object();
  std::map<int, int> members;
  std::map<int, int> joinedThisMonth;
};
// {"empty": bool, "levels": [level rows], "nextTier": record or null}; a level row holds
// "name", "members", "newThisMonth", "commissionCents", "commissionRate", "icon", "color".
// The next tier's "memberProgress" and "commissionProgress" run 0 to 1; a threshold of 0 counts
// as reached and full.
QVariantMap buildCommissionLevels(const AppLocalizations& l10n, const CommissionInputs& in);

// ---- downline and earnings ----
// Every member of every level with its "distance", highest "commission" first, at most 10.
Json topDownline(const Json& downlineData);
QColor historyDistanceColour(int64_t distance);
QColor downlineDistanceColour(int64_t distance);
QString historyLabel(int64_t distance);
// "5 Mar 2025": the UTC date of a time with a zone, the written date of one without; "" when
// the text is not a date-time.
QString historyDate(const AppLocalizations& l10n, const QString& text);
QString periodLabel(const AppLocalizations& l10n, const QString& period);

// ---- poster ----
// The days a new user gets with the code: "days" of the first "refer_bonus" record as a real
// number; 1 without such a record or without a number there. The poster is shown only for more
// than 0 days (a bonus of half a day included) and prints the days without their fraction.
double referBonusDays(const Json& bonuses);
bool posterShownFor(double days);
int posterDaysShown(double days);

// ---- share bonus ----
QString shareMessageText(const AppLocalizations& l10n, const QString& code,
                         const QString& shortLink, const QString& webLink);
// Letters, digits and - _ . ! ~ * ' ( ) kept; everything else as UTF-8 "%XX".
QString encodeUriComponent(const QString& text);
// The messenger address for "whatsapp" or "telegram" with the placeholders filled in; "" for
// another key. `shareHost` is the messenger's share host (a setting).
QString shareTargetUrl(const QString& key, const QString& shareHost, const QString& message,
                       const QString& url, const QString& title);

}  // namespace velmora::community
