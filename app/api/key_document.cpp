/*
 * Reduces Ed25519 public keys, written as PEM or as base64, to their 32 raw bytes, checks
 * signatures with them, and judges whether an endpoint's answer is a key document. Signature
 * checks and key comparisons both start from that reduction, so one key written in two ways still
 * matches itself. Unreadable input gives an empty result or false.
 */
#include "app/api/key_document.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "app/common/text/strict_text.h"

namespace velmora::api {

QByteArray ed25519RawPublicKey(const QString& text) {
  const QByteArray utf8 = text.trimmed().toUtf8();
  EVP_PKEY* key = nullptr;
  if (utf8.startsWith("-----BEGIN")) {
    // The BIO reads straight from utf8 without copying it, so utf8 has to outlive the BIO.
    BIO* bio = BIO_new_mem_buf(utf8.constData(), static_cast<int>(utf8.size()));
    if (bio) {
      key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
      BIO_free(bio);
    }
  } else {
    auto raw = common::decodeBase64Strict(std::string_view(utf8.constData(), utf8.size()));
    if (raw && raw->size() == 32)
      key = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                        reinterpret_cast<const unsigned char*>(raw->constData()),
                                        static_cast<size_t>(raw->size()));
  }
  if (!key) return {};
  QByteArray out;
  // PEM can carry other kinds of public key, such as RSA; those leave the result empty but still
  // reach the free below.
  if (EVP_PKEY_get_id(key) == EVP_PKEY_ED25519) {
    size_t len = 32;
    out.resize(32);
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(out.data()), &len) != 1 ||
        len != 32)
      out.clear();
  }
  EVP_PKEY_free(key);
  return out;
}

bool verifyEd25519Signature(const QString& publicKey, const QByteArray& message,
                            const QByteArray& signatureBase64) {
  const QByteArray raw = ed25519RawPublicKey(publicKey);
  const QByteArray sigText = signatureBase64.trimmed();
  auto signature =
      common::decodeBase64Strict(std::string_view(sigText.constData(), sigText.size()));
  if (raw.isEmpty() || !signature || signature->size() != 64) return false;
  EVP_PKEY* key = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.constData()), 32);
  if (!key) return false;
  bool ok = false;
  if (EVP_MD_CTX* ctx = EVP_MD_CTX_new()) {
    // Ed25519 takes the whole message in one call and hashes it itself, hence the null digest.
    ok = EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, key) == 1 &&
         EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->constData()),
                          static_cast<size_t>(signature->size()),
                          reinterpret_cast<const unsigned char*>(message.constData()),
                          static_cast<size_t>(message.size())) == 1;
    EVP_MD_CTX_free(ctx);
  }
  EVP_PKEY_free(key);
  return ok;
}

bool isKeyDocument(int status, const Json& body, const QString& trustedKey) {
  if (status != 200 || !body.is_object()) return false;
  auto code = body.find("code");
  if (code == body.end() || !code->is_number_integer() || code->get<qint64>() != 0) return false;
  auto message = body.find("message");
  if (message == body.end() || message->is_null()) return false;
  auto data = body.find("data");
  if (data == body.end() || !data->is_object()) return false;
  auto id = data->find("id");
  auto key = data->find("key");
  if (id == data->end() || id->is_null() || key == data->end() || key->is_null()) return false;
  // Without a trusted key the shape alone decides, and "key" may then be of any non-null type.
  if (trustedKey.isEmpty()) return true;
  if (!key->is_string()) return false;
  const QByteArray trusted = ed25519RawPublicKey(trustedKey);
  // An unreadable key also reduces to empty, so without the emptiness test two unreadable keys
  // would count as equal.
  return !trusted.isEmpty() &&
         ed25519RawPublicKey(QString::fromStdString(key->get<std::string>())) == trusted;
}

}  // namespace velmora::api
