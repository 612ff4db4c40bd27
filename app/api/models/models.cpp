/*
 * Turns the service's JSON answers into plain records and turns records and request bodies back
 * into JSON. A reader works through its keys with the json_rules readers, and the choice of reader
 * per key decides whether an odd value is converted, replaced by a default or raised as an error.
 * Nested records and lists go through the inner record's own reader, so an error there fails the
 * outer record unless it is caught on the way, as for ticket messages. The records hold no shared
 * state; only the shop's display prices live in one program-wide slot, which is replaced whole and
 * read by reference.
 */
#include "app/api/models/models.h"

#include <QRegularExpression>

#include "app/common/json/json_parse.h"
#include "app/common/time/clock.h"

namespace velmora::api {

using namespace rules;

namespace {

// An unset value becomes a JSON null, so the key stays in the output; putWhenSet below leaves the
// key out instead. The readers treat null and absent alike, so both forms read back as unset.
template <typename T>
Json optJson(const std::optional<T>& v) {
  if (!v) return nullptr;
  if constexpr (std::is_same_v<T, QString>)
    return v->toStdString();
  else
    return *v;
}

// An unset text adds no key at all, while a set but empty text is written as "". The two therefore
// stay distinct in the output.
void putWhenSet(Json& out, const char* key, const std::optional<QString>& v) {
  if (v) out[key] = v->toStdString();
}

}  // namespace

// ---- accounts ----

UserDevice UserDevice::fromJson(const Json& j) {
  // Only the id is taken leniently: a numeric id 5 becomes the text "5", while a number under
  // "name" or "user_id" raises a TypeError and fails the whole record.
  UserDevice d;
  d.id = lenientText(j, "id");
  d.name = strictText(j, "name");
  d.serial = strictText(j, "serial");
  d.system = strictText(j, "system");
  d.status = strictText(j, "status");
  d.address = strictText(j, "address");
  d.userId = strictText(j, "user_id");
  // A missing time reads as the moment of reading, so two reads of the same answer can give
  // different times. A text without a zone counts as local time here, unlike in Device, where it
  // counts as UTC.
  d.createdAt = plainTime(j, "created_at");
  d.updatedAt = plainTime(j, "updated_at");
  return d;
}

Json UserDevice::toJson() const {
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["name"] = name.toStdString();
  o["serial"] = serial.toStdString();
  o["system"] = system.toStdString();
  o["status"] = status.toStdString();
  o["address"] = address.toStdString();
  o["user_id"] = userId.toStdString();
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

User User::fromJson(const Json& j) {
  User u;
  u.id = lenientText(j, "id");
  u.email = strictText(j, "email");
  u.username = strictTextOpt(j, "username");
  u.code = strictTextOpt(j, "code");
  // The default must match the member's initial value in the header, because this assignment
  // replaces it whether or not the key is present.
  u.status = strictText(j, "status", "active");
  u.role = lenientTextOpt(j, "role");
  // An absent or null device leaves the member unset. A value of another type than object raises a
  // TypeError that fails the whole user, not just the device.
  if (const Json* d = at(j, "device"))
    u.device = UserDevice::fromJson(requireObject(*d, "\"device\""));
  u.createdAt = plainTime(j, "created_at");
  u.updatedAt = plainTime(j, "updated_at");
  return u;
}

Json User::toJson() const {
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["email"] = email.toStdString();
  // Optional members that are unset leave no key, so a user written and read again has the same
  // members set as before.
  putWhenSet(o, "username", username);
  putWhenSet(o, "code", code);
  o["status"] = status.toStdString();
  putWhenSet(o, "role", role);
  if (device) o["device"] = device->toJson();
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

Device Device::fromJson(const Json& j) {
  Device d;
  d.id = lenientText(j, "id");
  // Taken leniently, so a numeric user id is accepted here, although UserDevice refuses one under
  // the same key.
  d.userId = lenientText(j, "user_id");
  d.name = strictText(j, "name");
  d.serial = strictText(j, "serial");
  d.system = strictText(j, "system");
  // A time text without "Z" gets one appended and so counts as UTC; a text that still does not
  // parse raises a FormatError.
  d.createdAt = utcTime(j, "created_at");
  d.updatedAt = utcTime(j, "updated_at");
  return d;
}

Json Device::toJson() const {
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["user_id"] = userId.toStdString();
  o["name"] = name.toStdString();
  o["serial"] = serial.toStdString();
  o["system"] = system.toStdString();
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

// Accepts a bare list of devices or an object with "devices" and an optional "device_limit". JSON
// of another kind gives an empty list without a limit and raises no error.
DeviceList DeviceList::fromJson(const Json& j) {
  DeviceList list;
  // Shared by both answer forms. One element that is no object, or one device that fails to read,
  // fails the whole list instead of being skipped.
  auto readDevices = [&](const Json& arr) {
    for (const auto& item : arr)
      list.devices.push_back(Device::fromJson(requireObject(item, "a device")));
  };
  if (j.is_array()) {
    readDevices(j);
  } else if (j.is_object()) {
    if (const Json* d = at(j, "devices")) {
      if (!d->is_array()) throw TypeError("\"devices\" should be a list");
      readDevices(*d);
    }
    // The limit may come as a number or as text: 3, "3" and "0x3" all give 3, and 2.9 is cut to 2.
    if (const Json* lim = at(j, "device_limit")) {
      std::optional<int64_t> v;
      // A number outside the 64-bit range is no limit (its conversion would be undefined).
      if (lim->is_number())
        v = integerOf(*lim);
      else
        v = parseIntLoose(textForm(*lim));
      // Only limits of at least 1 are kept. 0, -1 and 0.5 (cut to 0) leave deviceLimit unset, so
      // code that uses it need not handle a zero or negative limit.
      if (v && *v >= 1) list.deviceLimit = v;
    }
    strictIntOpt(j, "total");  // must be an integer when present; not kept
  }
  return list;
}

Membership Membership::fromJson(const Json& j) {
  Membership m;
  m.id = lenientText(j, "id");
  m.status = strictText(j, "status", "inactive");
  // The times of a membership stay as texts and are not parsed, so a badly formed one cannot fail
  // the record and is written back as it came.
  m.expiredAt = lenientText(j, "expired_at");
  m.updatedAt = lenientText(j, "updated_at");
  m.paid = strictFlag(j, "paid");
  // A "usage" that is missing or no object is passed over, and the usage members keep their
  // defaults of zero, false and empty. Inside a real usage object the strict flags can still raise
  // a TypeError.
  const Json* usage = at(j, "usage");
  if (usage && usage->is_object()) {
    m.monthBytes = numberAsInt(*usage, "month_bytes");
    m.capBytes = numberAsInt(*usage, "cap_bytes");
    m.showWarning = strictFlag(*usage, "show_warning");
    m.overQuota = strictFlag(*usage, "over_quota");
    m.allowedCountries = textList(*usage, "allowed_countries");
    m.resetsAt = lenientText(*usage, "resets_at");
  }
  return m;
}

Json Membership::toJson() const {
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["status"] = status.toStdString();
  o["expired_at"] = expiredAt.toStdString();
  o["updated_at"] = updatedAt.toStdString();
  o["paid"] = paid;
  // The usage object is written even if none was read; it then holds the defaults, and reading it
  // back gives the same members.
  Json usage = Json::object();
  usage["month_bytes"] = monthBytes;
  usage["cap_bytes"] = capBytes;
  usage["show_warning"] = showWarning;
  usage["over_quota"] = overQuota;
  Json countries = Json::array();
  for (const auto& c : allowedCountries) countries.push_back(c.toStdString());
  usage["allowed_countries"] = countries;
  usage["resets_at"] = resetsAt.toStdString();
  o["usage"] = usage;
  return o;
}

// ---- catalogue ----

Bonus Bonus::fromJson(const Json& j) {
  Bonus b;
  b.name = strictText(j, "name");
  b.days = numberAsReal(j, "days");
  // Kept as optional flags so that "not stated" differs from false; toJson writes them only when
  // they are set, which preserves that difference.
  b.available = strictFlagOpt(j, "available");
  b.claimed = strictFlagOpt(j, "claimed");
  b.reason = strictTextOpt(j, "reason");
  return b;
}

Json Bonus::toJson() const {
  Json o = Json::object();
  o["name"] = name.toStdString();
  o["days"] = days;
  if (available) o["available"] = *available;
  if (claimed) o["claimed"] = *claimed;
  putWhenSet(o, "reason", reason);
  return o;
}

Product Product::fromJson(const Json& j) {
  Product p;
  p.id = lenientText(j, "id");
  p.name = strictText(j, "name");
  // The price must come as an integer, while the original price goes through the looser number
  // reader and stays unset when absent, so a product without one differs from a product with an
  // original price of 0.
  p.price = strictInt(j, "price");
  p.originalPrice = numberAsIntOpt(j, "original_price");
  p.period = numberAsReal(j, "period");
  p.status = strictText(j, "status", "active");
  p.createdAt = utcTime(j, "created_at");
  p.updatedAt = utcTime(j, "updated_at");
  return p;
}

Json Product::toJson() const {
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["name"] = name.toStdString();
  o["price"] = price;
  // Written as null when unset, unlike the optional members of User and Bonus, whose keys are left
  // out.
  o["original_price"] = optJson(originalPrice);
  o["period"] = period;
  o["status"] = status.toStdString();
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

ProductList ProductList::fromJson(const Json& j) {
  ProductList list;
  // Points into the caller's JSON, so nothing is copied before the products are read. It stays
  // null when no list is found, which gives an empty result and not an error.
  const Json* arr = nullptr;
  if (j.is_array()) {
    arr = &j;
  } else if (j.is_object()) {
    // "products" is tried before "data", and the first one that is present and not null decides.
    // With {"products": null, "data": [...]} the second is used, but {"products": 5, "data":
    // [...]} raises a TypeError without looking at "data".
    for (const char* key : {"products", "data"}) {
      if (const Json* v = at(j, key)) {
        if (!v->is_array()) throw TypeError(std::string("\"") + key + "\" should be a list");
        arr = v;
        break;
      }
    }
    // Checked for its type only: a total that is no integer raises a TypeError, and a good one is
    // dropped without being compared to the list's length.
    strictIntOpt(j, "total");
  }
  if (arr)
    for (const auto& item : *arr)
      list.products.push_back(Product::fromJson(requireObject(item, "a product")));
  return list;
}

ServerNode ServerNode::fromJson(const Json& j) {
  ServerNode s;
  s.id = strictInt(j, "id");
  s.zone = strictText(j, "zone");
  // The JSON key is "addr", not "address"; toJson uses the same key, and the two must change
  // together.
  s.address = strictText(j, "addr");
  s.city = strictText(j, "city");
  s.country = strictText(j, "country");
  s.status = strictText(j, "status", "active");
  s.premium = strictFlag(j, "premium");
  s.createdAt = utcTime(j, "created_at");
  s.updatedAt = utcTime(j, "updated_at");
  return s;
}

Json ServerNode::toJson() const {
  Json o = Json::object();
  o["id"] = id;
  o["zone"] = zone.toStdString();
  o["addr"] = address.toStdString();
  o["city"] = city.toStdString();
  o["country"] = country.toStdString();
  o["status"] = status.toStdString();
  o["premium"] = premium;
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

// ---- orders, notices, documents ----

QString toString(OrderStatus s) {
  // Indexed by the enum's numeric value, so the names must stay in the enum's order and a new
  // status needs an entry here. For example completed is 1 and gives "OrderStatus.completed".
  static const char* names[] = {"pending", "completed", "refunded"};
  return QStringLiteral("OrderStatus.") + names[static_cast<int>(s)];
}

QString toString(PaymentMethod m) {
  // The same rule as above: auBecsDebit is the seventh enumerator, value 6, and picks names[6]. A
  // value without an entry would read past the array.
  static const char* names[] = {"balance",  "card",        "alipay", "wechat", "klarna",
                                "afterpay", "auBecsDebit", "link",   "zip"};
  return QStringLiteral("PaymentMethod.") + names[static_cast<int>(m)];
}

Order Order::fromJson(const Json& j) {
  Order o;
  o.id = lenientText(j, "id");
  o.productId = lenientText(j, "product_id");
  o.amount = strictInt(j, "amount", 1);
  // Kept as text and not turned into OrderStatus, so a status the enum does not know passes
  // through and is written back unchanged.
  o.status = lenientText(j, "status", "pending");
  o.paymentMethods = textList(j, "payment_methods");
  o.pk = lenientTextOpt(j, "pk");
  // Order times are optional: a missing or unparseable one is left unset and does not fail the
  // order, and toJson then leaves out its key.
  o.createdAt = serverTime(j, "created_at");
  o.updatedAt = serverTime(j, "updated_at");
  return o;
}

Json Order::toJson() const {
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["product_id"] = productId.toStdString();
  o["amount"] = amount;
  o["status"] = status.toStdString();
  Json methods = Json::array();
  for (const auto& m : paymentMethods) methods.push_back(m.toStdString());
  o["payment_methods"] = methods;
  putWhenSet(o, "pk", pk);
  if (createdAt) o["created_at"] = timeJson(*createdAt);
  if (updatedAt) o["updated_at"] = timeJson(*updatedAt);
  return o;
}

QString Order::toString() const {
  // All four texts go into one arg call, which replaces the markers in a single pass. With chained
  // calls, a "%2" inside an id would be taken as a marker by the next call.
  return QStringLiteral("Order(id: %1, productId: %2, amount: %3, status: %4)")
      .arg(id, productId, QString::number(amount), status);
}

Notice Notice::fromJson(const Json& j) {
  Notice n;
  n.id = lenientText(j, "id");
  n.title = lenientText(j, "title");
  n.content = lenientText(j, "content");
  n.status = lenientText(j, "status", "published");
  // A missing or unparseable creation time becomes time zero and not the current time, so such a
  // notice sorts as very old instead of newest.
  n.createdAt = optionalTime(j, "created_at", true).value_or(DateTime::fromMicros(0, true));
  n.updatedAt = optionalTime(j, "updated_at", true);
  // Only the JSON value true counts as read. A 1, the text "true", null or a missing key all give
  // false, and none of them raises an error.
  const Json* read = at(j, "is_read");
  n.read = read && read->is_boolean() && read->get<bool>();
  return n;
}

Json Notice::toJson() const {
  Json o = Json::object();
  o["id"] = id.toStdString();
  o["title"] = title.toStdString();
  o["content"] = content.toStdString();
  o["status"] = status.toStdString();
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = optTimeJson(updatedAt);
  o["is_read"] = read;
  return o;
}

LegalDocument LegalDocument::fromJson(const Json& j) {
  LegalDocument d;
  // The id keeps its JSON type, so the text "5" and the integer 5 stay different and are written
  // back as they came. An absent id becomes null.
  auto it = j.find("id");
  d.id = it == j.end() ? Json(nullptr) : *it;
  d.hash = strictText(j, "hash");
  d.userAgreement = strictText(j, "user_agreement");
  d.privacyPolicy = strictText(j, "privacy_policy");
  d.createdAt = utcTime(j, "created_at");
  d.updatedAt = utcTime(j, "updated_at");
  return d;
}

Json LegalDocument::toJson() const {
  Json o = Json::object();
  o["id"] = id;
  o["hash"] = hash.toStdString();
  o["user_agreement"] = userAgreement.toStdString();
  o["privacy_policy"] = privacyPolicy.toStdString();
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

Rating Rating::fromJson(const Json& j) {
  Rating r;
  r.stars = numberAsIntOpt(j, "stars");
  // A time that is present but not text raises a TypeError here, while a text that does not parse
  // just leaves the time unset.
  r.createdAt = optionalTime(j, "created_at", false);
  r.updatedAt = optionalTime(j, "updated_at", false);
  return r;
}

Json Rating::toJson() const {
  Json o = Json::object();
  if (stars) o["stars"] = *stars;
  if (createdAt) o["created_at"] = timeJson(*createdAt);
  if (updatedAt) o["updated_at"] = timeJson(*updatedAt);
  return o;
}

// The inner braces form one key and value pair, so the result is an object with the single key
// "name" and not a list.
Json BonusClaimRequest::toJson() const { return Json{{"name", name.toStdString()}}; }
Json OrderCreateRequest::toJson() const {
  Json o = Json::object();
  o["product_id"] = productId.toStdString();
  o["amount"] = amount;
  return o;
}
Json RatingRequest::toJson() const { return Json{{"stars", stars}}; }

// ---- referral, commission, support, wallet ----

ReferralCode ReferralCode::fromJson(const Json& j) {
  // All required keys are checked before any is read, so a missing one is reported by name and the
  // default values of the readers below do not come into play. Null counts as missing, but 0 and
  // "" count as present: {"id": 1, "code": null} raises "API missing required field: code".
  for (const char* key :
       {"id", "code", "tier", "total_count", "total_commission", "status", "created_at"}) {
    if (!at(j, key)) throw PlainException(std::string("API missing required field: ") + key);
  }
  ReferralCode r;
  r.id = strictInt(j, "id");
  r.code = strictText(j, "code");
  r.tier = strictInt(j, "tier");
  r.totalCount = strictInt(j, "total_count");
  r.totalCommission = strictInt(j, "total_commission");
  r.status = strictText(j, "status");
  // The value must be text, or strictText raises a TypeError. An empty text passes the check above
  // and gives the current time.
  r.createdAt = parseUtcTimestamp(strictText(j, "created_at"));
  return r;
}

Json ReferralCode::toJson() const {
  Json o = Json::object();
  o["id"] = id;
  o["code"] = code.toStdString();
  o["tier"] = tier;
  o["total_count"] = totalCount;
  o["total_commission"] = totalCommission;
  o["status"] = status.toStdString();
  o["created_at"] = timeJson(createdAt);
  return o;
}

ReferralRecord ReferralRecord::fromJson(const Json& j) {
  ReferralRecord r;
  r.id = strictInt(j, "id");
  r.code = strictText(j, "code");
  r.userId = lenientText(j, "user_id");
  // Stays unset when the record names no referrer, and toJson then writes no key for it.
  r.referrerId = lenientTextOpt(j, "referrer_id");
  r.count = strictInt(j, "count");
  r.commission = strictInt(j, "commission");
  r.status = strictText(j, "status", "active");
  r.createdAt = utcTime(j, "created_at");
  r.updatedAt = utcTime(j, "updated_at");
  return r;
}

Json ReferralRecord::toJson() const {
  Json o = Json::object();
  o["id"] = id;
  o["code"] = code.toStdString();
  o["user_id"] = userId.toStdString();
  putWhenSet(o, "referrer_id", referrerId);
  o["count"] = count;
  o["commission"] = commission;
  o["status"] = status.toStdString();
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

Downline Downline::fromJson(const Json& j) {
  Downline d;
  // Taken as the service states it and not compared to the number of lists read below.
  d.levels = strictInt(j, "levels");
  if (const Json* levels = at(j, "downline")) {
    if (!levels->is_array()) throw TypeError("\"downline\" should be a list");
    for (const auto& level : *levels) {
      std::vector<ReferralRecord> members;
      // A null level is kept as an empty one, so that the levels after it hold their position:
      // [[a], null, [b]] gives three levels of sizes 1, 0 and 1. toJson writes the empty level as
      // [].
      if (!level.is_null()) {
        if (!level.is_array()) throw TypeError("a downline level should be a list");
        for (const auto& m : level)
          members.push_back(ReferralRecord::fromJson(requireObject(m, "a member")));
      }
      d.downline.push_back(std::move(members));
    }
  }
  return d;
}

Json Downline::toJson() const {
  Json levelsJson = Json::array();
  for (const auto& level : downline) {
    Json members = Json::array();
    for (const auto& m : level) members.push_back(m.toJson());
    levelsJson.push_back(members);
  }
  Json o = Json::object();
  o["levels"] = levels;
  o["downline"] = levelsJson;
  return o;
}

Json DownlineRequest::toJson() const {
  Json o = Json::object();
  // An unset depth sends an empty object and does not put a depth into the request.
  if (depth) o["depth"] = *depth;
  return o;
}

CommissionStats CommissionStats::fromJson(const Json& j) {
  CommissionStats s;
  s.totalEarned = strictInt(j, "total_earned");
  s.thisMonth = strictInt(j, "this_month");
  s.totalCount = strictInt(j, "total_count");
  s.totalCommission = strictInt(j, "total_commission");
  if (const Json* by = at(j, "by_distance")) {
    requireObject(*by, "\"by_distance\"");
    for (auto it = by->begin(); it != by->end(); ++it) {
      // JSON keys are texts, so each is parsed to the number that keys the map. One bad key, such
      // as "abc", fails the whole record, and if two spellings give the same number ("1" and
      // "0x1"), the later one replaces the earlier.
      auto distance = parseIntLoose(QString::fromStdString(it.key()));
      if (!distance) throw FormatError("Invalid distance " + it.key());
      s.byDistance[*distance] = it->is_null() ? 0 : strictInt(*by, it.key().c_str());
    }
  }
  return s;
}

Json CommissionStats::toJson() const {
  Json o = Json::object();
  o["total_earned"] = totalEarned;
  o["this_month"] = thisMonth;
  o["total_count"] = totalCount;
  o["total_commission"] = totalCommission;
  Json by = Json::object();
  // The map is walked in numeric order, so 2 comes before 10, and keys are written in decimal: a
  // key read as "0x2" goes out as "2".
  for (const auto& [k, v] : byDistance) by[std::to_string(k)] = v;
  o["by_distance"] = by;
  return o;
}

CommissionRecord CommissionRecord::fromJson(const Json& j) {
  CommissionRecord r;
  r.id = strictInt(j, "id");
  r.affId = strictInt(j, "aff_id");
  r.srcId = strictInt(j, "src_id");
  r.amount = strictInt(j, "amount");
  r.distance = strictInt(j, "distance");
  r.createdAt = utcTime(j, "created_at");
  return r;
}

Json CommissionRecord::toJson() const {
  Json o = Json::object();
  o["id"] = id;
  o["aff_id"] = affId;
  o["src_id"] = srcId;
  o["amount"] = amount;
  o["distance"] = distance;
  o["created_at"] = timeJson(createdAt);
  return o;
}

CommissionList CommissionList::fromJson(const Json& j) {
  CommissionList l;
  // The service's own count, which is not checked against the entries below, so it can differ from
  // the size of the list.
  l.total = strictInt(j, "total");
  if (const Json* list = at(j, "commissions")) {
    if (!list->is_array()) throw TypeError("\"commissions\" should be a list");
    for (const auto& item : *list)
      l.commissions.push_back(CommissionRecord::fromJson(requireObject(item, "a commission")));
  }
  return l;
}

Json CommissionList::toJson() const {
  Json list = Json::array();
  for (const auto& c : commissions) list.push_back(c.toJson());
  Json o = Json::object();
  o["total"] = total;
  o["commissions"] = list;
  return o;
}

TicketResponse TicketResponse::fromJson(const Json& j) {
  TicketResponse r;
  r.from = strictText(j, "from", "user");
  r.text = strictText(j, "txt");
  const Json* t = at(j, "time");
  const QString text = t ? textForm(*t) : QString();
  // The current time is set first as the fallback. A missing, empty or unparseable time keeps it,
  // so a bad time does not fail the message.
  r.time = common::TimeSource::clock().nowUtc();
  if (!text.isEmpty()) {
    // Fractions beyond microseconds are cut, not refused.
    static const QRegularExpression longFraction(QStringLiteral("\\.(\\d{6})\\d+"));
    // The pattern needs at least seven digits after the point, so "12:00:00.123456789Z" becomes
    // "12:00:00.123456Z", and a fraction of six digits or fewer stays as it is. A zone after the
    // digits is kept, since only digits are matched.
    QString cut = text;
    cut.replace(longFraction, QStringLiteral(".\\1"));
    if (auto parsed = DateTime::parseIso8601(cut, DateTime::NoZone::Local)) r.time = *parsed;
  }
  return r;
}

Json TicketResponse::toJson() const {
  Json o = Json::object();
  o["from"] = from.toStdString();
  o["time"] = timeJson(time);
  o["txt"] = text.toStdString();
  return o;
}

SupportTicket SupportTicket::fromJson(const Json& j) {
  SupportTicket t;
  t.id = strictInt(j, "id");
  t.userId = lenientText(j, "user_id");
  t.subject = strictText(j, "subject");
  t.content = strictText(j, "content");
  t.status = strictText(j, "status", "open");
  const Json* r = at(j, "responses");
  // The responses come in several forms. Absent or null gives an empty list, a non-empty text is
  // decoded as JSON, and an array is read directly. An empty text, a number, a flag or an object
  // matches no branch and leaves the member unset.
  if (!r) {
    t.responses = std::vector<TicketResponse>{};
  } else if (r->is_string() && !r->get<std::string>().empty()) {
    std::vector<TicketResponse> list;
    // Errors are caught here so that unreadable messages cost only the messages and not the
    // ticket. One bad element empties the whole list, as no partly read conversation is kept.
    try {
      const Json decoded = common::parseJson(r->get<std::string>());
      if (!decoded.is_array()) throw TypeError("responses");
      for (const auto& item : decoded)
        list.push_back(TicketResponse::fromJson(requireObject(item, "a message")));
    } catch (const std::exception&) {
      list.clear();
    }
    t.responses = std::move(list);
  } else if (r->is_array()) {
    std::vector<TicketResponse> list;
    try {
      // Elements that are no objects are skipped here, while in the text form above they empty the
      // list: the array [1, {...}] can give one message, the text "[1, {...}]" gives none. An
      // object that fails to read, for example with a number under "from", still empties the list.
      for (const auto& item : *r)
        if (item.is_object()) list.push_back(TicketResponse::fromJson(item));
    } catch (const std::exception&) {
      list.clear();
    }
    t.responses = std::move(list);
  }
  t.createdAt = utcTime(j, "created_at");
  t.updatedAt = utcTime(j, "updated_at");
  return t;
}

Json SupportTicket::toJson() const {
  Json list = Json::array();
  // Unset responses are written as [], so after writing and reading back they are an empty list
  // and no longer unset.
  if (responses)
    for (const auto& r : *responses) list.push_back(r.toJson());
  Json o = Json::object();
  o["id"] = id;
  o["user_id"] = userId.toStdString();
  o["subject"] = subject.toStdString();
  o["content"] = content.toStdString();
  o["status"] = status.toStdString();
  o["responses"] = list;
  o["created_at"] = timeJson(createdAt);
  o["updated_at"] = timeJson(updatedAt);
  return o;
}

WalletInfo WalletInfo::fromJson(const Json& j) {
  WalletInfo w;
  w.id = requiredText(j, "id");
  w.balance = requiredInt(j, "balance");
  // "clearing_balance" wins over "held_balance" when both are present. A null one counts as absent
  // and falls through to the other, and with neither the held balance is 0.
  if (at(j, "clearing_balance"))
    w.heldBalance = strictInt(j, "clearing_balance");
  else
    w.heldBalance = strictInt(j, "held_balance");
  const auto available = strictIntOpt(j, "available_balance");
  // Tells a stated amount from the fallback on the next line. With a balance of 500 and no
  // "available_balance", the amount is 500 and this flag false; with "available_balance": 0, the
  // amount is 0 and the flag true.
  w.availableGiven = available.has_value();
  w.availableBalance = available.value_or(w.balance);
  w.nextAvailableAt = optionalTime(j, "next_available_at", false);
  w.currency = requiredText(j, "currency");
  w.status = requiredText(j, "status");
  return w;
}

WalletTransactions WalletTransactions::fromJson(const Json& j) {
  WalletTransactions w;
  w.walletId = requiredText(j, "wallet_id");
  w.balance = requiredInt(j, "balance");
  w.currency = requiredText(j, "currency");
  if (const Json* list = at(j, "transactions")) {
    if (!list->is_array()) throw TypeError("\"transactions\" should be a list");
    // Transactions are kept as JSON objects with all their fields, not read into a type of their
    // own. An entry that is no object raises a TypeError and fails the whole answer.
    for (const auto& item : *list) w.transactions.push_back(copyObject(item));
  }
  return w;
}

Json TicketCreateRequest::toJson() const {
  Json o = Json::object();
  o["subject"] = subject.toStdString();
  o["content"] = content.toStdString();
  return o;
}
Json TicketReplyRequest::toJson() const { return Json{{"response", response.toStdString()}}; }
Json WithdrawalRequest::toJson() const {
  Json o = Json::object();
  o["name"] = name.toStdString();
  o["account"] = account.toStdString();
  o["address"] = address.toStdString();
  o["city"] = city.toStdString();
  o["post"] = post.toStdString();
  o["target_currency"] = targetCurrency.toStdString();
  return o;
}

// ---- readers ----

Json copyObject(const Json& data) { return requireObject(data, "the data"); }

// A record without an "id" does not match even when the wanted id is null; a record whose "id" is
// itself null does. A record that is no object gives false and raises no error.
bool hasId(const Json& record, const Json& id) {
  if (!record.is_object()) return false;
  auto it = record.find("id");
  return it != record.end() && *it == id;
}

namespace {
// Returns a reference into `data`, not a copy, so `data` must outlive its use. The `single` key
// comes first, then the first element of the `plural` list; further elements are ignored.
const Json& findOne(const Json& data, const char* single, const char* plural, const char* missing) {
  requireObject(data, "the data");
  // The presence check must come before the access, since indexing a const object by a missing key
  // is not defined. A null counts as present here, so {"rule": null, "rules": [...]} raises a
  // TypeError and does not go on to the list.
  if (data.contains(single)) return requireObject(data[single], single);
  if (data.contains(plural)) {
    const Json& list = data[plural];
    if (!list.is_array()) throw TypeError(std::string("\"") + plural + "\" should be a list");
    if (!list.empty()) return requireObject(list[0], plural);
  }
  // Reached when neither key is there or the list is empty; `missing` becomes the message for
  // people.
  throw PlainException(missing);
}
}  // namespace

// Returned by value, so the rule is copied out and stays usable after the answer is gone.
Json parseRuleResponse(const Json& data) { return findOne(data, "rule", "rules", "No rule found"); }

LegalDocument parseLegalResponse(const Json& data) {
  return LegalDocument::fromJson(findOne(data, "legal", "legals", "No legal document found"));
}

namespace {
// One object for the whole program, created as an empty object on first use, so displayPrices
// gives {} before any prices are set.
Json& displayPricesSlot() {
  static Json prices = Json::object();
  return prices;
}
}  // namespace

// Replaces the prices as a whole and merges nothing. No value, or one that is not an object,
// clears the earlier prices, so readers can rely on getting an object.
void ProductHelper::setDisplayPrices(const std::optional<Json>& value) {
  displayPricesSlot() = (value && value->is_object()) ? *value : Json::object();
}
// The reference is to the slot itself, so its content changes with the next setDisplayPrices; copy
// it to keep a fixed state.
const Json& ProductHelper::displayPrices() { return displayPricesSlot(); }

}  // namespace velmora::api
