/*
 * Turns raw account data into what the account screens show: masked ids, device labels and icons,
 * badge texts, dates and colours. The free functions keep no state and answer unknown input with
 * the text itself, a default or an empty result. A badge takes two steps, membershipBadgeText for
 * the word and statusBadgeColors for the colours of that word, so both must agree on the words.
 * The AccountRules methods repack results of the free functions as QVariant types for QML.
 */
#include "app/screens/account/account_rules.h"

#include <QStringList>

#include "app/l10n/app_localizations.h"

namespace velmora::account {

QString maskDashedId(const QString& id) {
  if (!id.contains(QLatin1Char('-'))) return id;
  // Empty parts are kept by the split and count towards the five. "ab-c-d-e-fg" becomes
  // "ab-****-fg"; parts after the fifth are dropped from the display.
  const QStringList parts = id.split(QLatin1Char('-'));
  if (parts.size() < 5) return id;
  return parts[0] + QStringLiteral("-****-") + parts[4];
}

QString maskSerial(const QString& serial) {
  if (serial.size() <= 8) return serial;
  // The number of dots is fixed, so the masked text does not tell the serial's length: "ABCDEFGHI"
  // shows as "ABCD••••FGHI", as would a longer serial with the same ends.
  return serial.left(4) + QStringLiteral(u"••••") + serial.right(4);
}

QString platformLabel(const QString& system, const AppLocalizations* catalogue) {
  const QString s = system.toLower();
  // Only these two words come from the catalogue; the system names below are the same in every
  // language.
  if (s == QLatin1String("mobile"))
    return catalogue ? catalogue->deviceTypeMobile() : QStringLiteral("Mobile");
  if (s == QLatin1String("desktop"))
    return catalogue ? catalogue->deviceTypeDesktop() : QStringLiteral("Desktop");
  if (s == QLatin1String("ios")) return QStringLiteral("iOS");
  if (s == QLatin1String("android")) return QStringLiteral("Android");
  if (s == QLatin1String("windows")) return QStringLiteral("Windows");
  if (s == QLatin1String("macos") || s == QLatin1String("mac")) return QStringLiteral("macOS");
  if (s == QLatin1String("linux")) return QStringLiteral("Linux");
  return system;
}

PlatformIcon platformIcon(const QString& system) {
  const QString s = system.toLower();
  // These are substring tests, unlike the whole-text ones in platformLabel: "Android tablet" gets
  // the Android icon although its label is shown as sent.
  if (s.contains(QLatin1String("ios"))) return PlatformIcon::PhoneWithHomeButton;
  if (s.contains(QLatin1String("android"))) return PlatformIcon::Android;
  if (s.contains(QLatin1String("macos"))) return PlatformIcon::Laptop;
  if (s.contains(QLatin1String("windows")) || s.contains(QLatin1String("linux")))
    return PlatformIcon::Monitor;
  return PlatformIcon::Phone;
}

QString membershipBadgeText(const std::optional<common::Json>& membership, bool refreshing) {
  // A JSON null counts as a missing membership. While a refresh runs the badge stays blank, so
  // "Expired" does not appear before the answer is in.
  if (!membership || membership->is_null())
    return refreshing ? QString() : QStringLiteral("Expired");
  // This default holds when the value is not an object or has no text under "status". The
  // is_string test comes first because get<std::string>() throws on another type.
  std::string status = "expired";
  if (membership->is_object()) {
    auto it = membership->find("status");
    if (it != membership->end() && it->is_string()) status = it->get<std::string>();
  }
  if (status == "trial") return QStringLiteral("Trial");
  if (status == "active") return QStringLiteral("Member");
  return QStringLiteral("Expired");
}

std::pair<QColor, QColor> statusBadgeColors(const QString& badgeText) {
  // Lower-casing lets the badge word "Member" and the raw status "active" reach the same colours.
  // Any text not matched here, an empty one included, gets the last pair.
  const QString t = badgeText.toLower();
  if (t == QLatin1String("member") || t == QLatin1String("active"))
    return {QColor(0x06, 0x3C, 0x43), QColor(0x38, 0xC7, 0xC1)};
  if (t == QLatin1String("trial")) return {QColor(0x00, 0x7E, 0x83), QColor(0x38, 0xC7, 0xC1)};
  return {QColor(0x78, 0x90, 0x9C), QColor(0x54, 0x6E, 0x7A)};
}

QString shortDateText(const std::optional<QString>& date, const QString& fallback) {
  const QString text = date && !date->isEmpty() ? *date : fallback;
  // The cut applies to the fallback as well. "2024-05-01T10:00:00" shows as "2024-05-01".
  return text.size() > 10 ? text.left(10) : text;
}

std::optional<MembershipStatusStyle> membershipStatusStyle(const QString& status) {
  // fromRgba keeps the alpha byte, which the QColor constructor taking a QRgb ignores. The
  // translucent card colours depend on it: 0x26 is 38 of 255, about 15 % opaque.
  auto argb = [](quint32 v) { return QColor::fromRgba(v); };
  const QString s = status.toLower();
  if (s == QLatin1String("active"))
    return MembershipStatusStyle{argb(0xFFFFD700),
                                 argb(0xFFFFA500),
                                 {argb(0xFFFFD700), argb(0xFFFFA500)},
                                 {argb(0x26FFD700), argb(0x1AFFA500)},
                                 argb(0x4DFFD700),
                                 argb(0x4DFFD700)};
  if (s == QLatin1String("trial"))
    return MembershipStatusStyle{argb(0xFF2196F3),
                                 argb(0xFF03A9F4),
                                 {argb(0xFF2196F3), argb(0xFF03A9F4)},
                                 {argb(0x1A2196F3), argb(0x0D03A9F4)},
                                 argb(0x4D2196F3),
                                 argb(0x262196F3)};
  if (s == QLatin1String("expired"))
    return MembershipStatusStyle{argb(0xFF9E9E9E),
                                 argb(0xFF757575),
                                 {argb(0xFF9E9E9E), argb(0xFF757575)},
                                 {argb(0x1A9E9E9E), argb(0x0D757575)},
                                 argb(0x339E9E9E),
                                 argb(0x1A000000)};
  return std::nullopt;
}

QVariantMap AccountRules::membershipStatusStyle(const QString& status) const {
  // The account:: prefix is needed, because inside the class the plain name finds this method,
  // which hides the free function.
  const auto style = account::membershipStatusStyle(status);
  if (!style) return {};
  return {{QStringLiteral("primary"), style->primary},
          {QStringLiteral("secondary"), style->secondary},
          {QStringLiteral("gradient"), QVariantList{style->gradient[0], style->gradient[1]}},
          {QStringLiteral("card_gradient"),
           QVariantList{style->cardGradient[0], style->cardGradient[1]}},
          {QStringLiteral("border_color"), style->borderColor},
          {QStringLiteral("shadow_color"), style->shadowColor}};
}

QVariantList AccountRules::statusBadgeColors(const QString& badgeText) const {
  const auto [from, to] = account::statusBadgeColors(badgeText);
  return {from, to};
}

}  // namespace velmora::account
