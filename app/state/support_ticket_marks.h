// Whether a support ticket holds an answer of the support staff that the user has not seen: the
// rule behind the support page's unread markers and the profile's support badge.
#pragma once

#include <QMap>
#include <QString>
#include <optional>

#include "app/common/json/json_variant.h"
#include "app/common/time/date_time.h"

namespace velmora::state {

// The ticket's "id" as text; "" when it has none.
QString supportTicketId(const common::Json& ticket);
// The latest readable time among the ticket's messages (its "responses": a list of records, or a
// JSON text of one) that were not written by the user; none when no such message has a time.
std::optional<common::DateTime> latestAdminReplyTime(const common::Json& ticket);
// True when the ticket's status is "admin_responded" and nothing readable was seen for it, or
// its latest staff answer is later than the time seen for it.
bool hasUnseenAdminReply(const common::Json& ticket, const QMap<QString, QString>& seenMap);

}  // namespace velmora::state
