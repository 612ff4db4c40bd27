// The API's key document (GET "/ed25519.pub"): the liveness and identity answer of an endpoint.
#pragma once

#include <QString>

#include "app/api/api_response.h"

namespace velmora::api {

// Status 200, a JSON object with "code" 0, a present non-null "message", and a "data" object
// holding non-null "id" and "key". When `trustedKey` is set (base64 of a raw Ed25519 public key),
// "key" must also be that same Ed25519 key, as base64 of its raw bytes or as a PEM public key.
bool isKeyDocument(int status, const Json& body, const QString& trustedKey = {});

// The raw 32 bytes of an Ed25519 public key given as base64 of the raw bytes or as PEM; empty
// when the text is neither (checked with OpenSSL).
QByteArray ed25519RawPublicKey(const QString& text);

// Whether `signatureBase64` is an Ed25519 signature of `message` by `publicKey` (as above).
bool verifyEd25519Signature(const QString& publicKey, const QByteArray& message,
                            const QByteArray& signatureBase64);

}  // namespace velmora::api
