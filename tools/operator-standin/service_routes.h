// Helpers shared by the account, resource and commerce route groups.
#pragma once

#include <optional>
#include <string>

#include "tools/operator-standin/route_sets.h"

namespace velmora::standin::svc {

// A path segment percent-decoded ("+" stays a plus sign).
std::string decodeSegment(const std::string& segment);

// A text member of a JSON body; none when absent, null or not a text.
std::optional<std::string> textField(const Json& body, const char* key);
// The same, trimmed; none when empty after trimming.
std::optional<std::string> nonEmptyField(const Json& body, const char* key);

std::string lowerCase(std::string s);
std::string nowIso();
std::string nowIsoMicros();

// The JSON body of a request, or an empty object when it has none or it is not an object.
Json bodyObject(const Request& req);

// API forms of the service records.
Json deviceJson(const DeviceRecord& d);
Json orderJson(const OrderRecord& o);
Json ticketJson(const TicketRecord& t);

// Registers (or refreshes) the device of a sign-in body for a user and makes it the user's
// device. False with `error` set when the device limit is reached.
bool registerDevice(OperatorState& s, int64_t userId, const Json& body, std::string* error,
                    int64_t* deviceId = nullptr);

// Extends (or starts) a user's membership by `days`.
void extendMembership(OperatorState& s, int64_t userId, double days, bool paid);

}  // namespace velmora::standin::svc
