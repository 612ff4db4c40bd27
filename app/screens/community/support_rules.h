// The support page's rules that need no view: which refusal texts mean a rate limit or a
// validation failure and what the user is told, the ticket status chips, the list and chat
// times, the device footer the client appends to a ticket, and the conversation of a ticket.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "app/common/json/json_variant.h"
#include "app/common/time/date_time.h"

class AppLocalizations;

namespace velmora::community {

using common::Json;

bool isRateLimitError(const QString& text);
bool isDailyTicketLimit(const QString& text);
std::optional<int64_t> waitMinutesFromError(const QString& text);
// The message for a refusal that isRateLimitError accepted.
QString rateLimitMessage(const AppLocalizations& l10n, const QString& text);
bool isValidationError(const QString& text);
std::optional<QString> validationMessageFromError(const QString& text);
// What a refused ticket submission shows.
QString submitErrorMessage(const AppLocalizations& l10n, const QString& text);

struct TicketStatusStyle {
  QColor colour;
  int icon = 0;  // a code point of the solid icon font (Icons.solid in QML)
};
TicketStatusStyle ticketStatusStyle(const QString& status);
QString ticketStatusLabel(const AppLocalizations& l10n, const QString& status);

// The card's time: "3d ago", "5h ago", "12m ago", "Just now" under 8 days, then the local date
// as day/month/year; the text unchanged when it cannot be read.
QString ticketListTime(const AppLocalizations& l10n, const std::optional<QString>& text,
                       const common::DateTime& now);
// A chat message's time: relative at any age; fractions beyond microseconds are dropped.
QString chatMessageTime(const AppLocalizations& l10n, const std::optional<QString>& text,
                        const common::DateTime& now);
// Removes the trailing "\n\n---\nDevice: ..." footer.
QString stripDeviceFooter(const QString& text);

// The ticket's conversation: its own message first, then the records of its "responses" (a
// list, or a JSON text of one). `log` writes the debug lines of an opening.
Json buildConversation(const Json& ticket, bool log);
// The "responses" of a ticket as a list of records (a text decoded; anything else empty).
Json responsesOf(const Json& ticket);

// Field counters: the colour of a counter by the characters left.
enum class CounterLevel { Muted, Warning, Danger };
CounterLevel subjectCounterLevel(int length);
CounterLevel messageCounterLevel(int length);
CounterLevel replyCounterLevel(int length);

inline constexpr int kSubjectLimit = 100;
inline constexpr int kMessageLimit = 1000;
inline constexpr int kReplyLimit = 500;
inline constexpr int kSubjectMinimum = 5;

}  // namespace velmora::community
