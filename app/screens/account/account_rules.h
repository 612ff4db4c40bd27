// The display rules the account screens share: the masks of user ids and device serials, the
// platform labels and icons of a device, the membership badge of the profile card and the
// status colours of a membership (also read by the shop's membership card).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QString>
#include <QVariant>
#include <optional>

#include "app/common/json/json_variant.h"

class AppLocalizations;

namespace velmora::account {

// A user id of five or more dash-separated parts shows as first part, "-****-", fifth part;
// any other id shows whole.
QString maskDashedId(const QString& id);
// A serial longer than 8 characters shows its first 4, "••••" and its last 4.
QString maskSerial(const QString& serial);

enum class PlatformIcon { PhoneWithHomeButton, Android, Laptop, Monitor, Phone };
// The label of a device's system text: exact (lower-cased) matches get their own label; any
// other text is shown as sent. `catalogue` may be null (then the English words are used).
QString platformLabel(const QString& system, const AppLocalizations* catalogue);
PlatformIcon platformIcon(const QString& system);

// The membership badge of the profile card: "" while a missing membership is being refreshed;
// "Trial", "Member" or "Expired" otherwise (the status compared exactly).
QString membershipBadgeText(const std::optional<common::Json>& membership, bool refreshing);
// The two gradient colours of a badge text.
std::pair<QColor, QColor> statusBadgeColors(const QString& badgeText);
// A registration date shown as its first 10 characters; `fallback` when none or empty.
QString shortDateText(const std::optional<QString>& date, const QString& fallback);

// One status's colours.
struct MembershipStatusStyle {
  QColor primary, secondary;
  QColor gradient[2];
  QColor cardGradient[2];
  QColor borderColor, shadowColor;
};
// The style of "active", "trial" or "expired" (looked up lower-cased); none for another status.
std::optional<MembershipStatusStyle> membershipStatusStyle(const QString& status);

// The rules for QML.
class AccountRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  Q_INVOKABLE QString maskDashedId(const QString& id) const { return account::maskDashedId(id); }
  Q_INVOKABLE QString maskSerial(const QString& s) const { return account::maskSerial(s); }
  // {"primary", "secondary", "gradient": [2], "card_gradient": [2], "border_color",
  // "shadow_color"}; an empty map for an unknown status.
  Q_INVOKABLE QVariantMap membershipStatusStyle(const QString& status) const;
  Q_INVOKABLE QVariantList statusBadgeColors(const QString& badgeText) const;
};

}  // namespace velmora::account
