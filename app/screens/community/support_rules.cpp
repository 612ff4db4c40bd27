/*
 * Turns raw ticket data into what the support page shows: error texts into messages, statuses into
 * labels and styles, timestamps into ages, a ticket record into a chat, and text lengths into
 * counter levels. The functions keep no state apart from a few compiled patterns, and the current
 * time is passed in, so equal input gives equal output. Errors are recognised by words in their
 * text, and submitErrorMessage sets the order in which the kinds are tried. Input of an unexpected
 * shape leads to a fallback, such as the raw text or an empty list.
 */
#include "app/screens/community/support_rules.h"

#include <QDebug>
#include <QRegularExpression>

#include "app/common/format/relative_time.h"
#include "app/l10n/app_localizations.h"

namespace velmora::community {

namespace {

QString textOf(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// Each field is the whole age in its own unit, not a remainder: 1 day, 2 hours and 5 minutes give
// days 1, hours 26 and minutes 1565.
struct Age {
  int64_t days, hours, minutes;
};

// Whole days, hours and minutes of `now - then`, each truncated toward zero.
Age ageOf(const common::DateTime& then, const common::DateTime& now) {
  const int64_t micros = now.microsSinceEpoch() - then.microsSinceEpoch();
  const int64_t minutes = micros / 60'000'000;
  return {minutes / (60 * 24), minutes / 60, minutes};
}

// Names the largest unit that is at least 1, so 90 minutes read as 1 hour. A time in the future
// gives zero or negative values, fails both tests and reads as "just now".
QString relative(const AppLocalizations& l10n, const Age& age) {
  if (age.days > 0) return l10n.daysAgo(age.days);
  if (age.hours > 0) return l10n.hoursAgo(age.hours);
  if (age.minutes < 1) return l10n.justNow();
  return l10n.minutesAgo(age.minutes);
}

}  // namespace

bool isRateLimitError(const QString& text) {
  const QString t = text.toLower();
  // "wait" and "minute" must both occur, as in "Please wait 5 minutes"; either word alone is too
  // common to mean a limit.
  return t.contains(QLatin1String("toomanyrequests")) ||
         (t.contains(QLatin1String("wait")) && t.contains(QLatin1String("minute"))) ||
         isDailyTicketLimit(text);
}

bool isDailyTicketLimit(const QString& text) {
  const QString t = text.toLower();
  return t.contains(QLatin1String("one ticket per day")) ||
         t.contains(QLatin1String("try again tomorrow"));
}

// Takes the first number that stands before "minute": "Please wait 12 minutes" gives 12. A number
// too large for 64 bits gives nothing, and rateLimitMessage then falls back to its general text.
std::optional<int64_t> waitMinutesFromError(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral("(\\d+)\\s*minute"));
  const auto match = pattern.match(text);
  if (!match.hasMatch()) return std::nullopt;
  bool ok = false;
  const int64_t minutes = match.captured(1).toLongLong(&ok);
  if (!ok) return std::nullopt;
  return minutes;
}

QString rateLimitMessage(const AppLocalizations& l10n, const QString& text) {
  if (isDailyTicketLimit(text)) return l10n.oneTicketPerDay();
  if (const auto minutes = waitMinutesFromError(text))
    return l10n.waitMinutesBeforeNextMessage(*minutes);
  return l10n.pleaseWait();
}

bool isValidationError(const QString& text) {
  const QString t = text.toLower();
  return t.contains(QLatin1String("badrequest")) || t.contains(QLatin1String("must be between")) ||
         t.contains(QLatin1String("at least")) || t.contains(QLatin1String("characters"));
}

// Drops up to two leading labels that end in ": ". "BadRequest: Subject: must be at least 5
// characters" becomes "must be at least 5 characters", and with a single label the text after it
// is kept. Without a separator there is nothing fit to show, and the caller uses its general
// message.
std::optional<QString> validationMessageFromError(const QString& text) {
  const QString separator = QStringLiteral(": ");
  const qsizetype first = text.indexOf(separator);
  if (first < 0) return std::nullopt;
  QString rest = text.mid(first + separator.size());
  const qsizetype second = rest.indexOf(separator);
  if (second >= 0) rest = rest.mid(second + separator.size());
  return rest;
}

QString submitErrorMessage(const AppLocalizations& l10n, const QString& text) {
  // Tried before validation because a text can match both: "wait at least 5 minutes" also contains
  // "at least".
  if (isRateLimitError(text)) return rateLimitMessage(l10n, text);
  if (isValidationError(text))
    return validationMessageFromError(text).value_or(l10n.somethingWentWrong());
  return l10n.somethingWentWrong();
}

TicketStatusStyle ticketStatusStyle(const QString& status) {
  const QString s = status.isEmpty() ? QStringLiteral("unknown") : status.toLower();
  if (s == QLatin1String("open")) return {QColor(0xFF4CAF50), 0xF192};
  if (s == QLatin1String("admin_responded")) return {QColor(0xFF2196F3), 0xF590};
  if (s == QLatin1String("user_responded")) return {QColor(0xFFFF9800), 0xF252};
  if (s == QLatin1String("closed")) return {QColor(0xFFE57373), 0xF00D};
  return {QColor(0xFF9E9E9E), 0xF059};
}

// A status without a translation is shown in capitals, so "on_hold" reads "ON_HOLD" and an empty
// one "UNKNOWN".
QString ticketStatusLabel(const AppLocalizations& l10n, const QString& status) {
  const QString s = status.toLower();
  if (s == QLatin1String("open")) return l10n.ticketStatusOpen();
  if (s == QLatin1String("admin_responded")) return l10n.ticketStatusResponded();
  if (s == QLatin1String("user_responded")) return l10n.ticketStatusPending();
  if (s == QLatin1String("closed")) return l10n.ticketStatusClosed();
  return (status.isEmpty() ? QStringLiteral("unknown") : status).toUpper();
}

QString ticketListTime(const AppLocalizations& l10n, const std::optional<QString>& text,
                       const common::DateTime& now) {
  if (!text) return {};
  const auto at = common::parseUtcTimestamp(*text);
  if (!at) return *text;
  const Age age = ageOf(*at, now);
  // Up to 7 full days the age is shown; from 8 on it is the local date without padding, such as
  // 5/3/2024 for 5 March.
  if (age.days < 8) return relative(l10n, age);
  const QDate local = at->toLocal().toQDateTime().toLocalTime().date();
  if (!local.isValid()) return *text;
  return QStringLiteral("%1/%2/%3").arg(local.day()).arg(local.month()).arg(local.year());
}

QString chatMessageTime(const AppLocalizations& l10n, const std::optional<QString>& text,
                        const common::DateTime& now) {
  if (!text) return {};
  // Cuts a fraction of seven or more digits to six before parsing: ".123456789" becomes ".123456".
  // If parsing still fails, the untouched text is returned.
  static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
  QString trimmed = *text;
  trimmed.replace(longFraction, QStringLiteral(".\\1"));
  const auto at = common::parseUtcTimestamp(trimmed);
  if (!at) return *text;
  return relative(l10n, ageOf(*at, now));
}

QString stripDeviceFooter(const QString& text) {
  // Matches only at the end of the text, so the same lines quoted in the middle of a message stay.
  static const QRegularExpression footer(QStringLiteral("\\n\\n---\\nDevice: [^\\n]*$"));
  const auto match = footer.match(text);
  // "$" also matches before a final line break; a footer followed by one stays.
  if (!match.hasMatch() || match.capturedEnd() != text.size()) return text;
  QString out = text;
  out.remove(match.capturedStart(), match.capturedLength());
  return out;
}

Json responsesOf(const Json& ticket) {
  Json out = Json::array();
  if (!ticket.is_object()) return out;
  auto it = ticket.find("responses");
  if (it == ticket.end()) return out;
  Json list;
  if (it->is_array()) {
    list = *it;
  } else if (it->is_string() && !it->get<std::string>().empty()) {
    // With exceptions turned off, broken JSON gives a discarded value, which is not an array and
    // ends in the empty list.
    list = Json::parse(it->get<std::string>(), nullptr, false);
    if (!list.is_array()) return out;
  } else {
    return out;
  }
  for (const Json& m : list)
    if (m.is_object()) out.push_back(m);
  return out;
}

// Puts the ticket's own content first as a user message and the responses after it, so the result
// always has at least one entry. Entries that are not objects are skipped. `log` is set when a
// ticket is opened and left off for the repeated refreshes, which would otherwise fill the log.
Json buildConversation(const Json& ticket, bool log) {
  Json messages = Json::array();
  Json own = Json::object();
  own["from"] = "user";
  if (ticket.is_object() && ticket.contains("created_at")) own["time"] = ticket["created_at"];
  own["txt"] = stripDeviceFooter(textOf(ticket, "content")).toStdString();
  messages.push_back(std::move(own));
  if (ticket.is_object()) {
    auto it = ticket.find("responses");
    if (it != ticket.end() && it->is_string() && !it->get<std::string>().empty()) {
      Json parsed = Json::parse(it->get<std::string>(), nullptr, false);
      if (parsed.is_array()) {
        if (log)
          qDebug().noquote() << "[SUPPORT DEBUG] parsed from string, count:" << parsed.size();
        for (const Json& m : parsed)
          if (m.is_object()) messages.push_back(m);
      } else if (log) {
        qDebug().noquote() << "[SUPPORT DEBUG] parse error:"
                           << (parsed.is_discarded() ? "not JSON" : "not a list");
      }
    } else if (it != ticket.end() && it->is_array()) {
      if (log) qDebug().noquote() << "[SUPPORT DEBUG] is List, count:" << it->size();
      for (const Json& m : *it)
        if (m.is_object()) messages.push_back(m);
    }
  }
  if (log) qDebug().noquote() << "[SUPPORT DEBUG] total messages:" << messages.size();
  return messages;
}

CounterLevel subjectCounterLevel(int length) {
  // 19 characters left give a warning and 20 do not; past the limit the difference is negative and
  // still warns.
  return kSubjectLimit - length < 20 ? CounterLevel::Warning : CounterLevel::Muted;
}

CounterLevel messageCounterLevel(int length) {
  // 49 left is Danger, 50 to 99 is Warning, and 100 or more is Muted. The smaller bound has to be
  // tested first.
  const int left = kMessageLimit - length;
  if (left < 50) return CounterLevel::Danger;
  if (left < 100) return CounterLevel::Warning;
  return CounterLevel::Muted;
}

CounterLevel replyCounterLevel(int length) {
  const int left = kReplyLimit - length;
  if (left < 20) return CounterLevel::Danger;
  if (left < 50) return CounterLevel::Warning;
  return CounterLevel::Muted;
}

}  // namespace velmora::community
