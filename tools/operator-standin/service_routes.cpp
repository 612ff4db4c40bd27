/*
 * Supplies the building blocks of the service routes: tolerant readers for path segments and JSON
 * bodies, writers that shape records for the client, and the two state changes for devices and
 * memberships. Bad input becomes an empty value or none instead of an exception, so a route
 * decides itself what to answer. registerDevice and extendMembership alter the state without
 * locking it, and both draw new ids from s.nextId.
 */
#include "tools/operator-standin/service_routes.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace velmora::standin::svc {

// Decodes one pass only, so "%2541" becomes "%41". A "%" without two hex digits after it stays as
// it is, and "+" is not turned into a space.
std::string decodeSegment(const std::string& segment) {
  std::string out;
  for (size_t i = 0; i < segment.size(); ++i) {
    const char c = segment[i];
    if (c == '%' && i + 2 < segment.size() &&
        std::isxdigit(static_cast<unsigned char>(segment[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(segment[i + 2]))) {
      out += static_cast<char>(std::stoi(segment.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// None covers a missing key, a value of another type (a number is not converted) and a body that
// is no object. An empty string counts as present; nonEmptyField is the stricter form.
std::optional<std::string> textField(const Json& body, const char* key) {
  if (!body.is_object()) return std::nullopt;
  auto it = body.find(key);
  if (it == body.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::optional<std::string> nonEmptyField(const Json& body, const char* key) {
  auto v = textField(body, key);
  if (!v) return std::nullopt;
  const auto begin = v->find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return std::nullopt;
  const auto end = v->find_last_not_of(" \t\r\n");
  return v->substr(begin, end - begin + 1);
}

std::string lowerCase(std::string s) {
  // The unsigned char parameter matters: passing a negative char to std::tolower is undefined, and
  // bytes of UTF-8 text can be negative.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

std::string nowIso() { return isoUtc(std::chrono::system_clock::now()); }
std::string nowIsoMicros() { return isoUtcMicros(std::chrono::system_clock::now()); }

// A missing, malformed or non-object body becomes {}, so the field readers simply find nothing in
// it.
Json bodyObject(const Request& req) {
  std::optional<Json> body = req.jsonBody();
  if (!body || !body->is_object()) return Json::object();
  return *body;
}

Json deviceJson(const DeviceRecord& d) {
  return Json{{"id", std::to_string(d.id)},
              {"user_id", std::to_string(d.userId)},
              {"name", d.name},
              {"serial", d.serial},
              {"system", d.system},
              {"address", d.address},
              {"created_at", d.createdAt},
              {"updated_at", d.updatedAt}};
}

// Ids go out as strings, while amounts stay numbers. The total is the one before a promo discount,
// so the payment for the order can be lower.
Json orderJson(const OrderRecord& o) {
  return Json{{"id", std::to_string(o.id)},
              {"product_id", std::to_string(o.productId)},
              {"amount", o.amount},
              {"total", o.total},
              {"currency", "USD"},
              {"status", o.status},
              {"payment_methods", o.paymentMethods},
              {"created_at", o.createdAt},
              {"updated_at", o.updatedAt}};
}

Json ticketJson(const TicketRecord& t) {
  // The conversation is kept as one JSON text, the way the operator's database column holds it.
  Json messages = Json::array();
  for (const TicketMessage& m : t.responses)
    messages.push_back(Json{{"from", m.from}, {"time", m.time}, {"txt", m.txt}});
  // Unlike the device and order ids, the ticket's own id is sent as a number.
  return Json{{"id", t.id},
              {"user_id", std::to_string(t.userId)},
              {"subject", t.subject},
              {"content", t.content},
              {"status", t.status},
              {"responses", messages.dump()},
              {"created_at", t.createdAt},
              {"updated_at", t.updatedAt}};
}

// `error` must not be null, as a refusal writes to it; `deviceId` may be. Without a serial the
// call succeeds and leaves `deviceId` untouched, so the caller has to initialise it.
bool registerDevice(OperatorState& s, int64_t userId, const Json& body, std::string* error,
                    int64_t* deviceId) {
  const std::string serial = textField(body, "serial").value_or("");
  if (serial.empty()) return true;  // nothing to register
  const std::string name = textField(body, "name").value_or("");
  const std::string system = textField(body, "system").value_or("");
  const std::string now = nowIso();
  DeviceRecord* device = nullptr;
  int count = 0;
  for (DeviceRecord& d : s.service.devices) {
    if (d.userId != userId) continue;
    ++count;
    if (d.serial == serial) device = &d;
  }
  // A known serial skips the limit, so a user whose plan has shrunk can still use devices already
  // registered. With a limit of 2, a third serial is refused.
  if (!device) {
    const int64_t limit = deviceLimitOf(s, userId);
    if (count >= limit) {
      *error = "Device limit reached: this plan allows " + std::to_string(limit) +
               " devices. Remove one on the devices page first.";
      return false;
    }
    DeviceRecord d;
    d.id = s.nextId++;
    d.userId = userId;
    d.serial = serial;
    // The remainder keeps the last part between 10 and 209: id 20001 gives 1, hence 11.
    d.address = "203.0.113." + std::to_string(10 + d.id % 200);
    d.createdAt = now;
    s.service.devices.push_back(d);
    // Taken after the push, which may have moved the vector's elements.
    device = &s.service.devices.back();
  }
  if (!name.empty()) device->name = name;
  if (!system.empty()) device->system = system;
  device->updatedAt = now;
  // The user record mirrors the device registered last, so it is refreshed for a known device too.
  if (User* u = findUser(s, userId)) {
    u->device = UserDevice{std::to_string(device->id),
                           device->name,
                           device->serial,
                           device->system,
                           "active",
                           device->address,
                           std::to_string(userId),
                           device->createdAt,
                           device->updatedAt};
    u->updatedAt = now;
  }
  if (deviceId) *deviceId = device->id;
  return true;
}

void extendMembership(OperatorState& s, int64_t userId, double days, bool paid) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  Membership* m = nullptr;
  for (Membership& x : s.memberships)
    if (x.userId == userId) m = &x;
  if (!m) {
    Membership fresh;
    fresh.id = s.nextId++;
    fresh.userId = userId;
    fresh.capBytes = 10LL * 1024 * 1024 * 1024;
    s.memberships.push_back(fresh);
    m = &s.memberships.back();
  }
  auto from = now;
  // Remaining time is kept: 10 days left plus 30 new ones end 40 days from now, while an expired
  // or unreadable date counts from now. This must run before the status changes below, or an
  // inactive membership would have its old date extended.
  if (auto until = parseIsoUtc(m->expiredAt);
      until && *until > now && (m->status == "active" || m->status == "trial"))
    from = *until;
  m->expiredAt = isoUtc(from + seconds(static_cast<int64_t>(std::llround(days * 86400))));
  m->updatedAt = isoUtc(now);
  if (paid) {
    m->paid = true;
    m->status = "active";
    // Raises the allowance to at least 200 GiB without lowering a larger one.
    m->capBytes = std::max<int64_t>(m->capBytes, 200LL * 1024 * 1024 * 1024);
    m->allowedCountries.clear();
    m->showWarning = false;
    m->overQuota = false;
  } else if (m->status == "inactive") {
    m->status = "trial";
  }
}

}  // namespace velmora::standin::svc
