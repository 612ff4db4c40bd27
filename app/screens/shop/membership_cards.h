// What the shop's side sections show: the membership card (live, trial or expired, with its
// expiry, time left and progress) and the bonus cards (order, titles, durations, accents).
// Pure functions of the records and the current time, so tests can pin every edge.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <cstdint>
#include <optional>

#include "app/common/json/json_variant.h"
#include "app/common/time/date_time.h"

class AppLocalizations;

namespace velmora::shop {

using Json = common::Json;
using common::DateTime;

inline constexpr uint32_t kWelcomeBonusAccent = 0xFF009688;
inline constexpr uint32_t kOtherBonusAccent = 0xFF9C27B0;

// The current time in UTC (the app's injected clock).
DateTime nowUtc();
// True when the text is empty or lies before `now` (a text without a zone is read as UTC); an
// unreadable text counts as past.
bool isPastTime(const QString& iso, const DateTime& now);
// 1 before the start, 0 at and after the end, the share left in between; 0 when either is empty.
double remainingFraction(const QString& start, const QString& end, const DateTime& now);
// "4/1/2026" for the fourth of January 2026 (UTC, no leading zeros).
QString formatDayMonthYear(const DateTime& t);

struct MembershipTimes {
  DateTime expiry;  // the epoch for an empty text
  bool expired = true;
  bool trialActive = false;
  int64_t daysLeft = 0, hoursLeft = 0, minutesLeft = 0;
};
MembershipTimes membershipTimes(const Json& membership, const DateTime& now);

QString membershipStatusLabel(const AppLocalizations& l, const QString& status);
QString membershipCardTitle(const AppLocalizations& l, const Json& membership);
QString membershipRemainingText(const AppLocalizations& l, const MembershipTimes& t);

// The card's view model: "expired", "trial", "title", "statusLine", "expiryText" ("Expired on
// ..." or "Expires on ..."), "remainingText" (empty when nothing is left), "daysLeft",
// "progress".
QVariantMap membershipCardModel(const AppLocalizations& l, const Json& membership,
                                const DateTime& now);

// Bonuses the shop shows: "refer_bonus" dropped, share bonuses first, the rest in order.
Json orderedShopBonuses(const Json& bonuses);
QString humanizeBonusName(const QString& name);
QString bonusTitle(const AppLocalizations& l, const QString& name);
QString bonusDurationText(const AppLocalizations& l, double days);
uint32_t bonusAccent(const QString& name);
// One bonus card: "name", "title", "chip" ("+1d FREE"), "accent", "kind" ("available",
// "claimed" or "unavailable"), "isShare", "isWelcome".
QVariantMap bonusCardModel(const AppLocalizations& l, const Json& bonus);

// The QML face (`ShopCards` in Velmora.Shop), texts in the language of the calling view and
// times on the app's clock.
class ShopCardsQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ShopCards)
  QML_SINGLETON
 public:
  explicit ShopCardsQml(QObject* parent = nullptr) : QObject(parent) {}
  Q_INVOKABLE QVariantMap membershipCard(QObject* context, const QVariant& membership) const;
  Q_INVOKABLE QVariantList bonusCards(QObject* context, const QVariant& bonuses) const;
  Q_INVOKABLE QString bonusDuration(QObject* context, double days) const;
};

}  // namespace velmora::shop
