// The request bodies of the account calls and the answer of sign-in and registration. Every body
// carries the device information ("name", "serial", "system") taken from a device-information map
// by those keys; a missing key or a missing map gives the empty text.
#pragma once

#include <QString>
#include <optional>

#include "app/common/json/json_variant.h"

namespace velmora::api {

using Json = common::Json;

// The three device members of every account body, read from a device-information object.
struct DeviceFields {
  QString name, serial, system;
  static DeviceFields from(const std::optional<Json>& deviceInfo);
};

struct LoginRequest {
  std::optional<QString> email, username;
  QString password;
  DeviceFields device;
  Json toJson() const;
};

struct RegisterRequest {
  std::optional<QString> email, username, password;
  DeviceFields device;
  std::optional<QString> code, referrer;
  Json toJson() const;
};

struct PasswordResetRequest {
  QString email, password;
  DeviceFields device;
  std::optional<QString> code;
  Json toJson() const;
};

struct AccountDeletionRequest {
  std::optional<QString> email, username;
  QString password;
  DeviceFields device;
  std::optional<QString> code;
  Json toJson() const;
};

// The answer of sign-in and registration: "id" (any value, as text) and "token".
struct AuthResult {
  QString id;
  QString token;
  static AuthResult fromJson(const Json& j);
  Json toJson() const;
};

}  // namespace velmora::api
