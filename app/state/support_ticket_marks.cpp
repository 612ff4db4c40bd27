/*
 * Decides whether a support ticket carries a staff answer newer than the time the user last saw.
 * The ticket is loosely typed JSON, so each helper turns a missing or wrongly typed member into an
 * empty result; the final rule then combines the ticket's status, its id, the seen time under that
 * id and the latest staff reply.
 */
#include "app/state/support_ticket_marks.h"

#include "app/common/format/relative_time.h"

namespace velmora::state {

using common::Json;

namespace {

// A value of another kind reads as empty text, so callers can compare the result without testing
// the type first.
QString textOf(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return {};
}

// The messages of a ticket: a list of records, or a non-empty JSON text of such a list.
Json messagesOf(const Json& ticket) {
  if (!ticket.is_object()) return Json::array();
  auto it = ticket.find("responses");
  if (it == ticket.end()) return Json::array();
  if (it->is_array()) return *it;
  if (it->is_string() && !it->get<std::string>().empty()) {
    // With exceptions switched off, bad JSON gives a discarded value; that is not an array, so it
    // ends in the empty list below.
    Json parsed = Json::parse(it->get<std::string>(), nullptr, false);
    if (parsed.is_array()) return parsed;
  }
  return Json::array();
}

}  // namespace

QString supportTicketId(const Json& ticket) {
  if (!ticket.is_object()) return {};
  auto it = ticket.find("id");
  if (it == ticket.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer()) return QString::number(it->get<int64_t>());
  // 17 significant digits tell any two different doubles apart, so different ids keep different
  // texts.
  if (it->is_number()) return QString::number(it->get<double>(), 'g', 17);
  return QString::fromStdString(it->dump());
}

std::optional<common::DateTime> latestAdminReplyTime(const Json& ticket) {
  std::optional<common::DateTime> latest;
  for (const Json& m : messagesOf(ticket)) {
    if (!m.is_object()) continue;
    const auto from = m.find("from");
    // A message without a sender counts as the user's own and cannot raise a marker.
    QString sender = QStringLiteral("user");
    if (from != m.end() && !from->is_null())
      sender = from->is_string() ? textOf(*from).toLower() : QString::fromStdString(from->dump());
    if (sender == QLatin1String("user")) continue;
    const auto time = m.find("time");
    if (time == m.end() || !time->is_string()) continue;
    const auto at = common::parseUtcTimestamp(textOf(*time));
    if (!at) continue;
    // Messages may come in any order, so the maximum is kept instead of the last one.
    if (!latest || *latest < *at) latest = at;
  }
  return latest;
}

bool hasUnseenAdminReply(const Json& ticket, const QMap<QString, QString>& seenMap) {
  if (!ticket.is_object()) return false;
  const auto status = ticket.find("status");
  if (status == ticket.end() || textOf(*status).toLower() != QLatin1String("admin_responded"))
    return false;
  const QString id = supportTicketId(ticket);
  if (id.isEmpty()) return false;
  // Never seen (or nothing readable seen): unseen, whatever the conversation holds.
  const auto seen = common::parseUtcTimestamp(seenMap.value(id));
  if (!seen) return true;
  const auto latest = latestAdminReplyTime(ticket);
  // Strictly later: a reply at 10:00 with 10:00 seen is not new, one at 10:01 is. Without a
  // readable staff time the answer is false.
  return latest && *seen < *latest;
}

}  // namespace velmora::state
