// The preferences keys the app-state store owns, and the one key of the API service's session it
// removes at sign-out. Every key carries the app's versioned prefix.
#pragma once

#include <QString>

namespace velmora::state::keys {

// Has to stay above the keys: they are built from it during static initialization, in order of
// definition, and would otherwise read it before it is constructed. For the same reason, static
// initializers in other source files should not count on these strings being ready. Changing this
// text renames every key at once, so values saved under the old prefix are no longer found.
inline const QString kPrefix = QStringLiteral("tarnwick.velmora.v1.");

// Comes out as "tarnwick.velmora.v1.theme_mode". The text is what gets persisted: the constant can
// be renamed freely, but a new text leaves the stored value behind under the old key.
inline const QString kThemeMode = kPrefix + QStringLiteral("theme_mode");
inline const QString kHasThemePreference = kPrefix + QStringLiteral("has_theme_preference");
inline const QString kAppLanguage = kPrefix + QStringLiteral("app_language");
inline const QString kShowServiceLogs = kPrefix + QStringLiteral("show_service_logs");
inline const QString kRouteModeGlobal = kPrefix + QStringLiteral("route_mode_global");
inline const QString kEncodedConfig = kPrefix + QStringLiteral("encoded_config");
// The key of `kEncodedConfig` is the beginning of this one, so keys have to be compared whole; a
// "starts with" match on the shorter key would hit both.
inline const QString kEncodedConfigSavedAt = kPrefix + QStringLiteral("encoded_config_saved_at");
inline const QString kServerList = kPrefix + QStringLiteral("server_list");
inline const QString kSelectedZone = kPrefix + QStringLiteral("selected_zone");
inline const QString kMembershipExpiredAt = kPrefix + QStringLiteral("membership_expired_at");
inline const QString kCachedMembership = kPrefix + QStringLiteral("cached_membership");
inline const QString kCachedProducts = kPrefix + QStringLiteral("cached_products");
inline const QString kCachedBonuses = kPrefix + QStringLiteral("cached_bonuses");
inline const QString kCachedReferralRules = kPrefix + QStringLiteral("cached_referral_rules");
inline const QString kCachedDownlineData = kPrefix + QStringLiteral("cached_downline_data");
inline const QString kCachedCommissionStats = kPrefix + QStringLiteral("cached_commission_stats");
inline const QString kCachedCommissionHistory =
    kPrefix + QStringLiteral("cached_commission_history");
inline const QString kCachedReferralStats = kPrefix + QStringLiteral("cached_referral_stats");
inline const QString kCachedSupportTickets = kPrefix + QStringLiteral("cached_support_tickets");
inline const QString kSupportTicketLastSeen = kPrefix + QStringLiteral("support_ticket_last_seen");
inline const QString kLegalDocuments = kPrefix + QStringLiteral("legal_documents");
// Also begins with the full text of `kLegalDocuments`, as does `kLegalDocumentsSyncedAt`: three
// separate entries, each of which has to be removed by its own key.
inline const QString kLegalDocumentsHash = kPrefix + QStringLiteral("legal_documents_hash");
inline const QString kLegalDocumentsSyncedAt =
    kPrefix + QStringLiteral("legal_documents_synced_at");

// Owned by the API service's session; the store only removes it at sign-out.
inline const QString kUserBonusStatus = kPrefix + QStringLiteral("user_bonus_status");

}  // namespace velmora::state::keys
