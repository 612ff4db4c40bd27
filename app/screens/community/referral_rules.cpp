/*
 * Turns service records and the user's code into what the referral page shows and shares: link
 * texts, commission rows, the next-tier card, the ranked downline, labels, poster days and
 * messenger addresses. The functions keep no state beyond constant tables, so a result follows
 * from the arguments. JSON values are checked for their type before use, and a missing or mistyped
 * one falls back to a default. A code passes isReferralCodeReady before it enters a link built
 * here, and a short domain is cleaned and then checked as a host name. Service levels count from 1
 * and list indexes from 0.
 */
#include "app/screens/community/referral_rules.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

#include "app/common/time/date_time.h"
#include "app/l10n/app_localizations.h"

namespace velmora::community {

namespace {

// A string "12", a null or a record that is no object gives the fallback. An integer is read
// directly, since a trip through double would lose digits above 2^53. A real is cut towards zero,
// so 12.9 becomes 12, and NaN or infinity gives the fallback because neither converts to an
// integer.
int64_t intAt(const Json& record, const char* key, int64_t fallback) {
  if (!record.is_object()) return fallback;
  auto it = record.find(key);
  if (it == record.end() || !it->is_number()) return fallback;
  if (it->is_number_integer()) return it->get<int64_t>();
  const double d = it->get<double>();
  return std::isfinite(d) ? static_cast<int64_t>(d) : fallback;
}

// The counterpart of intAt that keeps the fraction, so a threshold of 2.5 stays 2.5.
double realAt(const Json& record, const char* key, double fallback) {
  if (!record.is_object()) return fallback;
  auto it = record.find(key);
  return it != record.end() && it->is_number() ? it->get<double>() : fallback;
}

QString cleanDomain(QString domain) {
  domain = domain.trimmed().toLower();
  for (const char* scheme : {"http://", "https://"})
    if (domain.startsWith(QLatin1String(scheme))) {
      domain = domain.mid(static_cast<qsizetype>(strlen(scheme)));
      break;
    }
  const qsizetype cut = domain.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
  if (cut >= 0) domain.truncate(cut);
  return domain;
}

// A "/" inside a code becomes "%2F" and cannot split the path. The encoded bytes are plain ASCII,
// so the Latin-1 conversion loses nothing.
QString segment(const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

// Progress towards a threshold: a threshold of 0 (or below) is reached, and full.
double progress(double value, double threshold) {
  // Also keeps a zero divisor away from the division below.
  if (threshold <= 0) return 1.0;
  // 75 of 50 is 1.5 and becomes 1; a negative value becomes 0.
  return std::clamp(value / threshold, 0.0, 1.0);
}

}  // namespace

// ---- links ----

bool isReferralCodeReady(const QString& code) {
  // Trimming first lets " ... " count as the placeholder and a code of blanks as empty.
  const QString trimmed = code.trimmed();
  return !trimmed.isEmpty() && trimmed != kCodePlaceholder;
}

bool isValidHostName(const QString& host) {
  // The lookahead limits the whole name to 253 characters. A label holds at most 63: one first
  // character, up to 61 in the middle and one last. A hyphen fits only in the middle, so "a-b"
  // matches and "-ab" does not. Upper case does not match, so the name has to be lowered first, as
  // cleanDomain does.
  static const QRegularExpression pattern(
      QStringLiteral("^(?=.{1,253}$)[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]{"
                     "0,61}[a-z0-9])?)*$"));
  return pattern.match(host).hasMatch();
}

std::optional<QString> firstReferralShortDomain(const QStringList& entries) {
  for (const QString& entry : entries) {
    const QString trimmed = entry.trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  return std::nullopt;
}

// Rebuilds the address from its parts so that the code lands in the path, ahead of the site's
// query. With the site path "/app/" and the code "AB1" the path becomes "/app/r/AB1": skipping
// empty parts drops the trailing slash, which would otherwise leave an empty segment. A fragment
// is not carried over.
QString buildReferralWebLink(const QString& code, const QString& siteUrl) {
  const QUrl site(siteUrl);
  QStringList segments;
  for (const QString& s : site.path().split(QLatin1Char('/'), Qt::SkipEmptyParts)) segments << s;
  if (isReferralCodeReady(code)) segments << QStringLiteral("r") << code.trimmed();
  QString out = site.scheme() + QStringLiteral("://");
  if (!site.userInfo().isEmpty()) out += site.userInfo(QUrl::FullyEncoded) + QLatin1Char('@');
  out += site.host(QUrl::FullyEncoded).toLower();
  // QUrl reports -1 when the address names no port.
  if (site.port() != -1) out += QLatin1Char(':') + QString::number(site.port());
  for (const QString& s : segments) out += QLatin1Char('/') + segment(s);
  if (site.hasQuery()) out += QLatin1Char('?') + site.query(QUrl::FullyEncoded);
  return out;
}

QString buildReferralShortLink(const QString& code, const QString& domain) {
  const QString host = cleanDomain(domain);
  // The domain comes from the service: only a plain host name may become the link's host.
  if (host.isEmpty() || !isValidHostName(host)) return {};
  // An empty result stands for "no short link", and shareMessageText then picks the text without
  // one.
  if (!isReferralCodeReady(code)) return {};
  return QStringLiteral("https://") + host + QStringLiteral("/13011911/") + segment(code.trimmed());
}

QString referralShortLinkFor(const QString& code, const QStringList& entries) {
  const auto domain = firstReferralShortDomain(entries);
  if (!domain || !isReferralCodeReady(code)) return {};
  return buildReferralShortLink(code, *domain);
}

// ---- tiers and levels ----

const std::vector<TierStyle>& referralTierStyles() {
  // The order is the level order. tierStyleForLevel and buildCommissionLevels index this table by
  // position with a cap of 4, so it needs five entries in this sequence.
  static const std::vector<TierStyle> styles = {
      {QStringLiteral("Bronze"), 0xF559, QColor(0xFF8B6914), QColor(0xFF8B6914),
       QColor(0xFFCD7F32)},
      {QStringLiteral("Silver"), 0xF5A2, QColor(0xFF607D8B), QColor(0xFF607D8B),
       QColor(0xFF90A4AE)},
      {QStringLiteral("Gold"), 0xF091, QColor(0xFFD4AF37), QColor(0xFFD4AF37), QColor(0xFFF4E19B)},
      {QStringLiteral("Platinum"), 0xF005, QColor(0xFF9C27B0), QColor(0xFF9C27B0),
       QColor(0xFFE1BEE7)},
      {QStringLiteral("Diamond"), 0xF3A5, QColor(0xFF00BCD4), QColor(0xFF00BCD4),
       QColor(0xFF80DEEA)},
  };
  return styles;
}

// Level 1 takes index 0; a level of 0 falls to Bronze and one above 5 to Diamond. The reference
// points into the static table and stays valid after the call.
const TierStyle& tierStyleForLevel(int64_t level) {
  const auto& styles = referralTierStyles();
  return styles[static_cast<size_t>(std::clamp<int64_t>(level - 1, 0, 4))];
}

// Compares the exact English spelling. Another name, "bronze" in lower case included, comes back
// unchanged, so a tier without a translation keeps its title.
QString tierDisplayName(const AppLocalizations& l10n, const QString& name) {
  if (name == QLatin1String("Bronze")) return l10n.bronze();
  if (name == QLatin1String("Silver")) return l10n.silver();
  if (name == QLatin1String("Gold")) return l10n.gold();
  if (name == QLatin1String("Platinum")) return l10n.platinum();
  if (name == QLatin1String("Diamond")) return l10n.diamond();
  return name;
}

LevelStyle levelStyle(const AppLocalizations& l10n, int index) {
  switch (index) {
    case 0:
      return {l10n.directReferral(), 0xF007, QColor(0xFF075A4C)};
    case 1:
      return {l10n.secondaryReferral(), 0xF500, QColor(0xFF13795B)};
    case 2:
      return {l10n.tertiaryReferral(), 0xF0C0, QColor(0xFF159E9A)};
    case 3:
      return {l10n.quaternaryReferral(), 0xF2B5, QColor(0xFF3BBFB2)};
    case 4:
      return {l10n.quinaryReferral(), 0xF0AC, QColor(0xFF79D7CC)};
    default:
      // The index counts from 0 and the label from 1, so index 5 ends in " L6".
      return {l10n.directReferral() + QStringLiteral(" L") + QString::number(index + 1), 0xF0AC,
              QColor(0xFF9E9E9E)};
  }
}

QVariantMap buildCommissionLevels(const AppLocalizations& l10n, const CommissionInputs& in) {
  QVariantMap out;
  const Json& rewards = in.rewards;
  if (!rewards.is_array() || rewards.empty()) {
    // The early return fills the same three keys as the full result, so a reader finds one shape
    // in both cases.
    out[QStringLiteral("empty")] = true;
    out[QStringLiteral("levels")] = QVariantList{};
    out[QStringLiteral("nextTier")] = QVariant();
    return out;
  }
  out[QStringLiteral("empty")] = false;
  // The record for a level sits at level minus one, held within 0 to 4. A shorter list serves its
  // last record: level 5 with three records reads index 2. The list is not empty here, so back()
  // is valid.
  const int64_t tierIndex = std::clamp<int64_t>(in.level - 1, 0, 4);
  const Json& current = static_cast<size_t>(tierIndex) < rewards.size()
                            ? rewards[static_cast<size_t>(tierIndex)]
                            : rewards.back();
  // The direct rate comes first, which makes a position in this list the distance minus one.
  std::vector<int64_t> rates{intAt(current, "direct_commission", 0)};
  // An entry that is not a number is stored as 0 rather than skipped, so the rates after it keep
  // their own distance.
  if (current.is_object() && current.contains("indirect_commission") &&
      current["indirect_commission"].is_array())
    for (const Json& r : current["indirect_commission"])
      rates.push_back(r.is_number() ? static_cast<int64_t>(r.get<double>()) : 0);

  const Json byDistance = in.stats.is_object() && in.stats.contains("by_distance")
                              ? in.stats["by_distance"]
                              : Json::object();
  QVariantList levels;
  for (size_t i = 0; i < rates.size(); ++i) {
    // The level also limits the rows: level 3 with the rates 10, 5, 2 and 1 gives three rows and
    // leaves out the last rate.
    if (static_cast<int64_t>(i) >= in.level) break;
    const LevelStyle style = levelStyle(l10n, static_cast<int>(i));
    const int index = static_cast<int>(i);
    QVariantMap row;
    row[QStringLiteral("name")] = style.name;
    // The count() test comes first because at() throws for a key the map lacks; such a level shows
    // 0.
    row[QStringLiteral("members")] = in.members.count(index) ? in.members.at(index) : 0;
    row[QStringLiteral("newThisMonth")] =
        in.joinedThisMonth.count(index) ? in.joinedThisMonth.at(index) : 0;
    // The statistics are keyed by distance as text from "1", the two member maps by number from 0,
    // so row 0 reads "1" here.
    row[QStringLiteral("commissionCents")] =
        static_cast<double>(intAt(byDistance, std::to_string(i + 1).c_str(), 0));
    row[QStringLiteral("commissionRate")] = static_cast<qint64>(rates[i]);
    row[QStringLiteral("icon")] = style.icon;
    row[QStringLiteral("color")] = style.colour;
    levels << row;
  }
  out[QStringLiteral("levels")] = levels;

  const bool hasNext = static_cast<size_t>(tierIndex + 1) < rewards.size();
  if (in.level > 1 && in.level < static_cast<int64_t>(rewards.size()) && hasNext) {
    const Json& next = rewards[static_cast<size_t>(tierIndex + 1)];
    double memberThreshold = 50;
    double commissionThreshold = 50000;
    // An object can set both thresholds, a plain number only the member side: a threshold of 20
    // means 20 members and still 50000 in commission.
    if (next.is_object() && next.contains("threshold")) {
      const Json& t = next["threshold"];
      if (t.is_object()) {
        memberThreshold = realAt(t, "member", 50);
        commissionThreshold = realAt(t, "commission", 50000);
      } else if (t.is_number()) {
        memberThreshold = t.get<double>();
      }
    }
    // Sums every entry of the map, levels beyond the rows above included.
    int64_t totalMembers = 0;
    for (const auto& [level, count] : in.members) totalMembers += count;
    const double totalEarned = static_cast<double>(intAt(in.stats, "total_earned", 0));
    const auto& styles = referralTierStyles();
    // The reward list may be longer than the style table: level 5 with six records has next index
    // 5, and the cap gives the last style.
    const TierStyle& style = styles[std::min<size_t>(static_cast<size_t>(tierIndex + 1), 4)];
    QVariantMap card;
    card[QStringLiteral("name")] =
        tierDisplayName(l10n, next.is_object() && next.contains("name") && next["name"].is_string()
                                  ? QString::fromStdString(next["name"].get<std::string>())
                                  : QString());
    card[QStringLiteral("icon")] = style.icon;
    card[QStringLiteral("color")] = style.colour;
    card[QStringLiteral("members")] = static_cast<qint64>(totalMembers);
    card[QStringLiteral("memberThreshold")] = static_cast<qint64>(memberThreshold);
    card[QStringLiteral("membersReached")] = static_cast<double>(totalMembers) >= memberThreshold;
    card[QStringLiteral("memberProgress")] =
        progress(static_cast<double>(totalMembers), memberThreshold);
    card[QStringLiteral("earned")] = totalEarned;
    card[QStringLiteral("commissionThreshold")] = commissionThreshold;
    card[QStringLiteral("commissionReached")] = totalEarned >= commissionThreshold;
    card[QStringLiteral("commissionProgress")] = progress(totalEarned, commissionThreshold);
    out[QStringLiteral("nextTier")] = card;
  } else {
    out[QStringLiteral("nextTier")] = QVariant();
  }
  return out;
}

// ---- downline and earnings ----

Json topDownline(const Json& downlineData) {
  Json flat = Json::array();
  if (!downlineData.is_object() || !downlineData.contains("downline") ||
      !downlineData["downline"].is_array())
    return flat;
  const Json& levels = downlineData["downline"];
  for (size_t j = 0; j < levels.size(); ++j) {
    if (!levels[j].is_array()) continue;
    for (const Json& member : levels[j]) {
      if (!member.is_object()) continue;
      // The input is const, so the distance is written into a copy, replacing one the record
      // already held. A level that is no array is skipped but still counted, so index 2 remains
      // distance 3.
      Json copy = member;
      copy["distance"] = static_cast<int64_t>(j + 1);
      flat.push_back(std::move(copy));
    }
  }
  // Stable sorting keeps equal commissions in the order gathered, nearest level first. A missing
  // commission counts as 0 and fractions drop, so 5.9 and 5.2 are equal here.
  std::stable_sort(flat.begin(), flat.end(), [](const Json& a, const Json& b) {
    return intAt(a, "commission", 0) > intAt(b, "commission", 0);
  });
  // Cutting after the sort drops the lowest commissions; the size test keeps begin() + 10 inside
  // the list.
  if (flat.size() > 10) flat.erase(flat.begin() + 10, flat.end());
  return flat;
}

QColor historyDistanceColour(int64_t distance) {
  // Runs from dark to light with distance, while downlineDistanceColour runs from light to dark.
  static const QRgb colours[] = {0xFF075A4C, 0xFF13795B, 0xFF159E9A, 0xFF3BBFB2, 0xFF79D7CC};
  return distance >= 1 && distance <= 5 ? QColor(colours[distance - 1]) : QColor(0xFF9E9E9E);
}

QColor downlineDistanceColour(int64_t distance) {
  static const QRgb colours[] = {0xFF79D7CC, 0xFF3BBFB2, 0xFF159E9A, 0xFF13795B, 0xFF075A4C};
  return distance >= 1 && distance <= 5 ? QColor(colours[distance - 1]) : QColor(0xFF9E9E9E);
}

QString historyLabel(int64_t distance) { return QStringLiteral("D") + QString::number(distance); }

QString historyDate(const AppLocalizations& l10n, const QString& text) {
  // A zone designator means UTC (an offset applied); a text without one is read as UTC too,
  // which keeps its date as written. No conversion to local time.
  const auto at = common::DateTime::parseIso8601(text.trimmed(), common::DateTime::NoZone::Utc);
  if (!at) return {};  // a date the service sent in a form that cannot be read shows nothing
  // "2025-03-05T23:30:00-02:00" is 01:30 of the next day in UTC and gives the 6th.
  const QDate date = at->toUtc().toQDateTime().toUTC().date();
  const QString months[] = {l10n.monthJan(), l10n.monthFeb(), l10n.monthMar(), l10n.monthApr(),
                            l10n.monthMay(), l10n.monthJun(), l10n.monthJul(), l10n.monthAug(),
                            l10n.monthSep(), l10n.monthOct(), l10n.monthNov(), l10n.monthDec()};
  return QString::number(date.day()) + QLatin1Char(' ') + months[date.month() - 1] +
         QLatin1Char(' ') + QString::number(date.year());
}

QString periodLabel(const AppLocalizations& l10n, const QString& period) {
  if (period == QLatin1String("day")) return l10n.day();
  if (period == QLatin1String("week")) return l10n.week();
  if (period == QLatin1String("month")) return l10n.month();
  if (period == QLatin1String("year")) return l10n.year();
  return period;
}

// ---- poster ----

double referBonusDays(const Json& bonuses) {
  if (!bonuses.is_array()) return 1;
  for (const Json& b : bonuses) {
    // The object test comes first because value() throws on other JSON types. The first matching
    // record decides, even when it holds no number of days.
    if (!b.is_object() || b.value("name", Json()) != "refer_bonus") continue;
    const auto days = b.find("days");
    return days != b.end() && days->is_number() ? days->get<double>() : 1;
  }
  return 1;
}

// NaN fails the first comparison and infinity the second test.
bool posterShownFor(double days) { return days > 0 && std::isfinite(days); }

int posterDaysShown(double days) {
  if (!posterShownFor(days)) return 0;
  // 7.9 prints as 7, and 0.5 as 0. The cap comes before the cast, because converting a double
  // beyond the int range is undefined.
  return static_cast<int>(std::min(std::trunc(days), double(std::numeric_limits<int>::max())));
}

// ---- share bonus ----

QString shareMessageText(const AppLocalizations& l10n, const QString& code,
                         const QString& shortLink, const QString& webLink) {
  if (!shortLink.isEmpty()) return l10n.referralShareTextWithLink(code, shortLink, webLink);
  return l10n.referralShareText(code, webLink);
}

QString encodeUriComponent(const QString& text) {
  // The second argument lists marks to leave as they are. "&" becomes "%26", so a message cannot
  // start another query parameter.
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "!~*'()"));
}

QString shareTargetUrl(const QString& key, const QString& shareHost, const QString& message,
                       const QString& url, const QString& title) {
  QString pattern;
  if (key == QLatin1String("whatsapp"))
    pattern = QStringLiteral("https://%1/?text={message}");
  else if (key == QLatin1String("telegram"))
    pattern = QStringLiteral("https://%1/share/url?url={url}&text={message}");
  else
    return {};
  // The host goes in before the texts: encoded text holds sequences such as "%20", which arg()
  // would take for place markers.
  QString out = pattern.arg(shareHost);
  // Encoding turns braces into "%7B" and "%7D", so a message that contains "{url}" is not filled
  // in by the next replacement.
  out.replace(QStringLiteral("{message}"), encodeUriComponent(message));
  out.replace(QStringLiteral("{url}"), encodeUriComponent(url));
  out.replace(QStringLiteral("{title}"), encodeUriComponent(title));
  return out;
}

}  // namespace velmora::community
