// The operator's Ed25519 key pair as the stand-in holds it: made once and kept in the state
// folder (ed25519.key, PKCS#8 PEM, mode 0600; ed25519.pub, public key PEM), so that a client
// configured with the public key keeps trusting it across restarts.
#pragma once

#include <string>
#include <string_view>

namespace velmora::standin {

class SigningKey {
 public:
  // Loads the pair from `folder`, or makes a new one and writes it there. Throws
  // std::runtime_error when the files cannot be read or written.
  static SigningKey loadOrCreate(const std::string& folder);

  SigningKey(SigningKey&&) noexcept;
  SigningKey& operator=(SigningKey&&) noexcept;
  ~SigningKey();

  // Raw 32-byte public key, base64 (RFC 4648, padded).
  const std::string& publicKeyBase64() const { return publicBase64_; }
  const std::string& publicKeyPem() const { return publicPem_; }
  // "vk-" and the first 16 hex digits of the SHA-256 of the raw public key.
  const std::string& keyId() const { return keyId_; }

  // Ed25519 signature of `message`, base64.
  std::string signBase64(std::string_view message) const;

  // Checks a base64 signature against a base64 raw public key (for tests and tools).
  static bool verify(std::string_view publicKeyBase64, std::string_view message,
                     std::string_view signatureBase64);

 private:
  SigningKey() = default;
  void* key_ = nullptr;  // EVP_PKEY*
  std::string publicBase64_;
  std::string publicPem_;
  std::string keyId_;
};

std::string base64Encode(std::string_view bytes);
// Strict RFC 4648 decoding with padding; false on any bad input.
bool base64Decode(std::string_view text, std::string* out);

}  // namespace velmora::standin
