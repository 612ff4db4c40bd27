/*
 * Turns membership and bonus records into the ready-made maps that QML cards show. The
 * ShopCardsQml methods find the localizations, convert the QML value to JSON and call the model
 * builders, which read fields through tolerant helpers and combine the text and time functions. A
 * missing or mistyped field yields an empty text, false or 0 instead of an error. Time enters as a
 * parameter below the QML layer, so all values of one membership card refer to the same moment.
 */
#include "app/screens/shop/membership_cards.h"

#include <QStringList>
#include <cmath>

#include "app/common/time/clock.h"
#include "app/l10n/app_localizations.h"
#include "app/screens/shop/product_helper.h"

namespace velmora::shop {

namespace {

// A time without a trailing Z gets one, so "2030-03-01T10:00:00" is read as UTC and not as local
// time.
std::optional<DateTime> parseUtc(const QString& iso) {
  if (iso.isEmpty()) return std::nullopt;
  const QString text = iso.endsWith(QLatin1Char('Z')) ? iso : iso + QLatin1Char('Z');
  return DateTime::parseIso8601(text, DateTime::NoZone::Utc);
}

// Strings come back without quotes; other values come back as their JSON text, so the number 5
// gives "5". Missing and null both give an empty string.
QString textAt(const Json& map, const char* key) {
  if (!map.is_object()) return QString();
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return QString();
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// Tests for presence, not for content: an empty string or a number counts. Fallbacks built on it
// therefore apply only when the key is missing or null, or the record is not an object.
bool hasText(const Json& map, const char* key) {
  if (!map.is_object()) return false;
  auto it = map.find(key);
  return it != map.end() && !it->is_null();
}

// Only a JSON true counts; the text "true" and the number 1 give false.
bool flagAt(const Json& map, const char* key) {
  if (!map.is_object()) return false;
  auto it = map.find(key);
  return it != map.end() && it->is_boolean() && it->get<bool>();
}

double realAt(const Json& map, const char* key) {
  if (!map.is_object()) return 0;
  auto it = map.find(key);
  return it != map.end() && it->is_number() ? it->get<double>() : 0;
}

// A whole number as such, else one decimal.
QString compactNumber(double v) {
  if (v == std::floor(v)) return QString::number(int64_t(v));
  // A fraction keeps its decimal even if rounding makes it whole: 1.04 gives "1.0".
  return QString::number(v, 'f', 1);
}

}  // namespace

DateTime nowUtc() { return common::TimeSource::clock().nowUtc(); }

// An empty or unreadable time counts as past, so a membership without a usable expiry is treated
// as expired. The exact moment of expiry is not past yet.
bool isPastTime(const QString& iso, const DateTime& now) {
  if (iso.isEmpty()) return true;
  const auto t = parseUtc(iso);
  return !t || t->microsSinceEpoch() < now.microsSinceEpoch();
}

// The share of the period still ahead, from 1 at the start to 0 at the end: three days into a
// ten-day period gives 0.7. A missing or unreadable end of the period gives 0.
double remainingFraction(const QString& start, const QString& end, const DateTime& now) {
  if (start.isEmpty() || end.isEmpty()) return 0;
  const auto s = parseUtc(start), e = parseUtc(end);
  if (!s || !e) return 0;
  const int64_t n = now.millisSinceEpoch();
  if (n >= e->millisSinceEpoch()) return 0;
  if (n <= s->millisSinceEpoch()) return 1;
  // The two returns above leave only moments strictly between start and end, so the span is
  // positive and the division is defined.
  const double span = double(e->millisSinceEpoch() - s->millisSinceEpoch());
  const double f = 1.0 - double(n - s->millisSinceEpoch()) / span;
  return std::clamp(f, 0.0, 1.0);
}

// Uses the UTC calendar day, which can differ from the user's local one, and does not pad: 5 March
// 2030 gives "5/3/2030".
QString formatDayMonthYear(const DateTime& t) {
  const QDate d = t.toUtc().toQDateTime().toUTC().date();
  return QStringLiteral("%1/%2/%3").arg(d.day()).arg(d.month()).arg(d.year());
}

MembershipTimes membershipTimes(const Json& membership, const DateTime& now) {
  MembershipTimes t;
  const QString expiry = textAt(membership, "expired_at");
  // The epoch fills in for an unreadable expiry. isPastTime calls the same text expired, so no
  // remaining time is computed from it.
  t.expiry = parseUtc(expiry).value_or(DateTime::fromMicros(0, true));
  t.expired = isPastTime(expiry, now);
  const QString status =
      hasText(membership, "status") ? textAt(membership, "status") : QStringLiteral("inactive");
  t.trialActive = status == QLatin1String("trial") && !t.expired;
  if (!t.expired) {
    const int64_t us = t.expiry.microsSinceEpoch() - now.microsSinceEpoch();
    // Each value is the whole remaining time in its own unit, not a remainder: 2 days and 5 hours
    // give 2 days, 53 hours and 3180 minutes.
    t.daysLeft = us / 86'400'000'000LL;
    t.hoursLeft = us / 3'600'000'000LL;
    t.minutesLeft = us / 60'000'000LL;
  }
  return t;
}

QString membershipStatusLabel(const AppLocalizations& l, const QString& status) {
  const QString s = status.toLower();
  if (s == QLatin1String("active")) return l.active();
  if (s == QLatin1String("expired")) return l.expired();
  if (s == QLatin1String("trial")) return l.trialStatus();
  return status;
}

// The status field takes precedence over status_label, even when it is an empty string; with
// neither present the neutral heading is used.
QString membershipCardTitle(const AppLocalizations& l, const Json& membership) {
  QString status;
  if (hasText(membership, "status"))
    status = textAt(membership, "status");
  else if (hasText(membership, "status_label"))
    status = textAt(membership, "status_label");
  else
    return l.membershipStatus();
  // The known kinds are whole messages, so that adjective and noun agree in every language; an
  // unknown status can only be put in front of the word as it came.
  const QString s = status.toLower();
  if (s == QLatin1String("active")) return l.activeMembership();
  if (s == QLatin1String("trial")) return l.trialMembership();
  if (s == QLatin1String("expired")) return l.expiredMembership();
  return membershipStatusLabel(l, status) + QLatin1Char(' ') + l.membership();
}

// Shows the largest unit that has at least one whole count and drops the rest: 36 hours read as 1
// day, 59 minutes as minutes.
QString membershipRemainingText(const AppLocalizations& l, const MembershipTimes& t) {
  if (t.daysLeft > 0) return l.daysRemaining(t.daysLeft);
  if (t.hoursLeft < 1) return l.minutesRemaining(t.minutesLeft);
  return l.hoursRemaining(t.hoursLeft);
}

// The progress value measures from updated_at to expired_at, so a renewal that moves updated_at
// starts the bar afresh. A status_label in the record replaces the localized status line.
QVariantMap membershipCardModel(const AppLocalizations& l, const Json& membership,
                                const DateTime& now) {
  const MembershipTimes t = membershipTimes(membership, now);
  const QString date = formatDayMonthYear(t.expiry);
  // In the last minute before expiry all three counts are 0, so the remaining text stays empty
  // although the card is not expired yet.
  const bool anyLeft = t.daysLeft > 0 || t.hoursLeft > 0 || t.minutesLeft > 0;
  const QString kind = t.trialActive ? QStringLiteral("trial") : QStringLiteral("active");
  return {
      {"expired", t.expired},
      {"trial", t.trialActive},
      {"title", membershipCardTitle(l, membership)},
      {"statusLine", hasText(membership, "status_label") ? textAt(membership, "status_label")
                                                         : membershipStatusLabel(l, kind)},
      {"expiryText", t.expired ? l.expiredOn(date) : l.expiresOn(date)},
      {"remainingText", anyLeft ? membershipRemainingText(l, t) : QString()},
      {"daysLeft", qint64(t.daysLeft)},
      {"progress",
       remainingFraction(textAt(membership, "updated_at"), textAt(membership, "expired_at"), now)},
  };
}

// Puts share_bonus entries first and keeps the incoming order within both groups. Entries named
// refer_bonus are left out, and anything but an array gives an empty list.
Json orderedShopBonuses(const Json& bonuses) {
  Json share = Json::array(), rest = Json::array();
  if (!bonuses.is_array()) return share;
  for (const Json& b : bonuses) {
    const QString name = textAt(b, "name");
    if (name == QLatin1String("refer_bonus")) continue;
    (name == QLatin1String("share_bonus") ? share : rest).push_back(b);
  }
  for (const Json& b : rest) share.push_back(b);
  return share;
}

QString humanizeBonusName(const QString& name) {
  if (name.isEmpty()) return name;
  // The copy is needed because replace changes the string in place. Doubled underscores produce
  // empty parts, which stay as they are and keep their spaces: "extra_day" becomes "Extra Day".
  QStringList parts = QString(name).replace(QLatin1Char('_'), QLatin1Char(' ')).split(' ');
  for (QString& p : parts)
    if (!p.isEmpty()) p = p.left(1).toUpper() + p.mid(1).toLower();
  return parts.join(QLatin1Char(' '));
}

// The two known names get translated titles, with welcome_bonus shown as the daily bonus; other
// names are only made readable, not translated.
QString bonusTitle(const AppLocalizations& l, const QString& name) {
  if (name == QLatin1String("welcome_bonus")) return l.dailyBonus();
  if (name == QLatin1String("share_bonus")) return l.shareBonus();
  return humanizeBonusName(name);
}

// Steps down to the unit that gives at least 1: 1.5 days stay days, 0.5 days become 12 hours, and
// 0.02 days are 0.48 hours, shown as 29 minutes. Zero gives 0 minutes.
QString bonusDurationText(const AppLocalizations& l, double days) {
  if (days >= 1) return l.daysShort(compactNumber(days));
  const double hours = days * 24;
  if (hours < 1) return l.minutesShort(std::llround(hours * 60));
  return l.hoursShort(compactNumber(hours));
}

uint32_t bonusAccent(const QString& name) {
  return name == QLatin1String("welcome_bonus") ? kWelcomeBonusAccent : kOtherBonusAccent;
}

// Availability outranks a claim: with both flags true the kind is "available", and with neither it
// is "unavailable".
QVariantMap bonusCardModel(const AppLocalizations& l, const Json& bonus) {
  const QString name = textAt(bonus, "name");
  const bool available = flagAt(bonus, "available");
  const bool claimed = flagAt(bonus, "claimed");
  return {
      {"name", name},
      {"title", bonusTitle(l, name)},
      {"chip", QStringLiteral("+") + bonusDurationText(l, realAt(bonus, "days")) +
                   QLatin1Char(' ') + l.free()},
      {"durationText", bonusDurationText(l, realAt(bonus, "days"))},
      {"accent", QVariant::fromValue(uint(bonusAccent(name)))},
      {"kind", available ? QStringLiteral("available")
                         : (claimed ? QStringLiteral("claimed") : QStringLiteral("unavailable"))},
      {"isShare", name == QLatin1String("share_bonus")},
      {"isWelcome", name == QLatin1String("welcome_bonus")},
  };
}

// Returns an empty map when there are no localizations or no membership, so the view has to handle
// absent keys. The map is a snapshot; the remaining time moves on only when this is called again.
QVariantMap ShopCardsQml::membershipCard(QObject* context, const QVariant& membership) const {
  const AppLocalizations* l = AppLocalizations::of(context);
  if (!l || !membership.isValid() || membership.isNull()) return {};
  return membershipCardModel(*l, jsonFromQml(membership), nowUtc());
}

QVariantList ShopCardsQml::bonusCards(QObject* context, const QVariant& bonuses) const {
  const AppLocalizations* l = AppLocalizations::of(context);
  QVariantList out;
  if (!l) return out;
  for (const Json& b : orderedShopBonuses(jsonFromQml(bonuses))) out.append(bonusCardModel(*l, b));
  return out;
}

// Gives the same wording as the durationText of a bonus card, for a number of days the view
// already has.
QString ShopCardsQml::bonusDuration(QObject* context, double days) const {
  const AppLocalizations* l = AppLocalizations::of(context);
  return l ? bonusDurationText(*l, days) : QString();
}

}  // namespace velmora::shop
