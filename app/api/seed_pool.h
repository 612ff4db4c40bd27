// Seeds and seed pools: a seed is the base64 form of one DNS label that names an API host; the
// pool is a short text of seeds, one a line, published by the operator. Pure functions, no I/O.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app/api/api_settings.h"

namespace velmora::api {

inline constexpr int kSeedPoolMaxLines = 64;
inline constexpr int kSeedPoolMaxChars = 4096;

struct SeedCandidate {
  QString seed;     // as listed
  QString baseUrl;  // the API base URL it names
};

// The label a seed names: strict base64, strict UTF-8, "^[A-Za-z0-9-]{1,63}$".
std::optional<QString> seedLabel(const QString& seed);
bool isValidSeedLine(const QString& line);
// "https://" + first label + "." + label + "." + suffix + "/v1", or nothing for a bad seed.
std::optional<QString> endpointFromSeed(const QString& seed, const ApiSettings& settings);

// Lines split at line feeds (a carriage return before one is accepted), each trimmed.
QStringList seedPoolLines(const QString& text);
// At least one valid seed line.
bool isSeedPoolBody(const QString& body);
// The longest run of valid lines at the end that fits 64 lines and 4096 characters (one
// separator counted per line), joined by line feeds; nothing when no line is valid.
std::optional<QString> normaliseSeedPool(const QString& text);

// The display name of a mirror proxy host.
QString mirrorDisplayName(const QString& host, const ApiSettings& settings);

// "1.2.3.*" for an IPv4 address, "2001:*" for an IPv6 one, "***" otherwise.
QString maskHostForLog(const QString& address);

}  // namespace velmora::api
