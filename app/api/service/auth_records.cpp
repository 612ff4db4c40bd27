/*
 * Builds the JSON bodies of the account requests and reads the sign-in answer. A request struct is
 * filled by its caller, with DeviceFields::from() supplying the device part, and toJson() then
 * writes it out. Required members are written even when empty, while optional ones appear only
 * when set.
 */
#include "app/api/service/auth_records.h"

#include "app/api/models/json_rules.h"

namespace velmora::api {
namespace {

Json text(const QString& s) { return s.toStdString(); }

// An unset value leaves the key out instead of sending null; a value that is set but empty is
// still sent as "".
void putIfSet(Json& j, const char* key, const std::optional<QString>& v) {
  if (v) j[key] = text(*v);
}

void putDevice(Json& j, const DeviceFields& d) {
  j["name"] = text(d.name);
  j["serial"] = text(d.serial);
  j["system"] = text(d.system);
}

}  // namespace

DeviceFields DeviceFields::from(const std::optional<Json>& info) {
  DeviceFields d;
  if (!info || !info->is_object()) return d;
  auto field = [&](const char* key) {
    const Json* v = rules::at(*info, key);
    // Values that are not strings are accepted too and turned into text.
    return v ? rules::textForm(*v) : QString();
  };
  d.name = field("name");
  d.serial = field("serial");
  d.system = field("system");
  return d;
}

Json LoginRequest::toJson() const {
  Json j = Json::object();
  putIfSet(j, "email", email);
  putIfSet(j, "username", username);
  j["password"] = text(password);
  putDevice(j, device);
  return j;
}

// With no optional member set, as for a guest, the body holds the device members alone.
Json RegisterRequest::toJson() const {
  Json j = Json::object();
  putIfSet(j, "email", email);
  putIfSet(j, "username", username);
  putIfSet(j, "password", password);
  putDevice(j, device);
  putIfSet(j, "code", code);
  putIfSet(j, "referrer", referrer);
  return j;
}

Json PasswordResetRequest::toJson() const {
  Json j = Json::object();
  j["email"] = text(email);
  j["password"] = text(password);
  putDevice(j, device);
  putIfSet(j, "code", code);
  return j;
}

Json AccountDeletionRequest::toJson() const {
  Json j = Json::object();
  putIfSet(j, "email", email);
  putIfSet(j, "username", username);
  j["password"] = text(password);
  putDevice(j, device);
  putIfSet(j, "code", code);
  return j;
}

AuthResult AuthResult::fromJson(const Json& j) {
  const Json& o = rules::requireObject(j, "the sign-in answer");
  AuthResult r;
  // A missing "id" or "token" leaves the empty text and raises nothing, so a successful read does
  // not prove that a token came.
  if (const Json* id = rules::at(o, "id")) r.id = rules::textForm(*id);
  if (const Json* token = rules::at(o, "token")) r.token = rules::textForm(*token);
  return r;
}

Json AuthResult::toJson() const { return Json{{"id", text(id)}, {"token", text(token)}}; }

}  // namespace velmora::api
