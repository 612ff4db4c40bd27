/*
 * Keeps one Ed25519 key pair in a folder, signs messages with it and checks signatures against a
 * bare public key. loadOrCreate() reads the private key or generates one, then derives the public
 * forms and the key id from it, so the private file is the one source of the rest. Keys and
 * signatures pass through the base64 helpers as padded text. Failures in loading and signing throw
 * through check(), while verify() and base64Decode() report bad input as false.
 */
#include "tools/operator-standin/signing_key.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/sha.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace velmora::standin {
namespace {

void check(bool ok, const std::string& what) {
  if (!ok) throw std::runtime_error("signing key: " + what);
}

struct BioFree {
  void operator()(BIO* b) const { BIO_free(b); }
};
using Bio = std::unique_ptr<BIO, BioFree>;

// The data pointer belongs to the BIO, so the bytes are copied out by length before the BIO is
// freed.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  const long n = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(n));
}

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  check(in.good(), "cannot read " + path.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::filesystem::path& path, const std::string& text, mode_t mode) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    // The inner block closes and flushes the stream before the rename; the .tmp file sits in the
    // same folder because a rename cannot cross file systems.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    check(out.good(), "cannot write " + tmp.string());
    out << text;
    check(out.good(), "cannot write " + tmp.string());
  }
  ::chmod(tmp.c_str(), mode);
  std::filesystem::rename(tmp, path);
}

}  // namespace

std::string base64Encode(std::string_view bytes) {
  if (bytes.empty()) return {};
  // Each started group of three bytes gives four characters: a 32-byte key gives 4 * (34 / 3) =
  // 44, a 64-byte signature 88. OpenSSL also writes a closing NUL, which lands on the string's own
  // terminator.
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                reinterpret_cast<const unsigned char*>(bytes.data()),
                                static_cast<int>(bytes.size()));
  out.resize(static_cast<size_t>(n));
  return out;
}

bool base64Decode(std::string_view text, std::string* out) {
  if (text.size() % 4 != 0) return false;
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Checked here because EVP_DecodeBlock() itself skips white space at the ends and takes padding
  // as zero bits.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '=') {
      // Padding only at the end, at most two.
      if (i + 2 < text.size() || (i + 1 < text.size() && text[i + 1] != '=')) return false;
    } else if (kAlphabet.find(c) == std::string_view::npos) {
      return false;
    }
  }
  std::string buf(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(buf.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return false;
  // EVP_DecodeBlock() counts padding as zero bytes: "TQ==" returns 3, and its two pad characters
  // cut that to the single byte "M". Empty text passes with an empty result.
  size_t pad = 0;
  if (!text.empty() && text.back() == '=')
    pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : 1;
  buf.resize(static_cast<size_t>(n) - pad);
  *out = std::move(buf);
  return true;
}

SigningKey SigningKey::loadOrCreate(const std::string& folder) {
  const std::filesystem::path privPath = std::filesystem::path(folder) / "ed25519.key";
  const std::filesystem::path pubPath = std::filesystem::path(folder) / "ed25519.pub";
  SigningKey k;
  EVP_PKEY* pkey = nullptr;
  if (std::filesystem::exists(privPath)) {
    const std::string pem = readFile(privPath);
    // The BIO reads pem in place, so pem is declared first and outlives it.
    Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    pkey = PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
    check(pkey != nullptr && EVP_PKEY_get_id(pkey) == EVP_PKEY_ED25519,
          privPath.string() + " is not an Ed25519 private key");
  } else {
    pkey = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    check(pkey != nullptr, "key generation failed");
    Bio bio(BIO_new(BIO_s_mem()));
    check(PEM_write_bio_PrivateKey(bio.get(), pkey, nullptr, nullptr, 0, nullptr, nullptr) == 1,
          "cannot encode the private key");
    writeFile(privPath, bioText(bio.get()), 0600);
  }
  // k owns the key from here, so a check that throws below still frees it through the destructor.
  k.key_ = pkey;

  unsigned char raw[32];
  size_t rawLen = sizeof raw;
  check(EVP_PKEY_get_raw_public_key(pkey, raw, &rawLen) == 1 && rawLen == 32,
        "cannot read the public key");
  const std::string rawText(reinterpret_cast<char*>(raw), rawLen);
  k.publicBase64_ = base64Encode(rawText);

  Bio pub(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_PUBKEY(pub.get(), pkey) == 1, "cannot encode the public key");
  k.publicPem_ = bioText(pub.get());
  // Written on each load too, so ed25519.pub follows the private key even if it was missing or
  // edited.
  writeFile(pubPath, k.publicPem_, 0644);

  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(raw, rawLen, digest);
  char hex[17];
  // Each pass writes two digits and a NUL that the next pass overwrites; eight bytes give 16
  // digits and the last NUL fills hex[16].
  for (int i = 0; i < 8; ++i) std::snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  k.keyId_ = std::string("vk-") + hex;
  return k;
}

SigningKey::SigningKey(SigningKey&& o) noexcept
    : key_(o.key_),
      publicBase64_(std::move(o.publicBase64_)),
      publicPem_(std::move(o.publicPem_)),
      keyId_(std::move(o.keyId_)) {
  // The source keeps null, which EVP_PKEY_free() ignores, so just one object frees the key.
  o.key_ = nullptr;
}

SigningKey& SigningKey::operator=(SigningKey&& o) noexcept {
  if (this != &o) {
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
    key_ = o.key_;
    o.key_ = nullptr;
    publicBase64_ = std::move(o.publicBase64_);
    publicPem_ = std::move(o.publicPem_);
    keyId_ = std::move(o.keyId_);
  }
  return *this;
}

SigningKey::~SigningKey() { EVP_PKEY_free(static_cast<EVP_PKEY*>(key_)); }

std::string SigningKey::signBase64(std::string_view message) const {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // The digest argument is null because Ed25519 does its own hashing; the message also has to go
  // in whole, through one EVP_DigestSign() call.
  check(ctx && EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr,
                                  static_cast<EVP_PKEY*>(key_)) == 1,
        "cannot start signing");
  unsigned char sig[64];
  size_t sigLen = sizeof sig;
  check(EVP_DigestSign(ctx.get(), sig, &sigLen,
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1,
        "signing failed");
  return base64Encode(std::string_view(reinterpret_cast<char*>(sig), sigLen));
}

bool SigningKey::verify(std::string_view publicKeyBase64, std::string_view message,
                        std::string_view signatureBase64) {
  std::string raw, sig;
  if (!base64Decode(publicKeyBase64, &raw) || raw.size() != 32) return false;
  if (!base64Decode(signatureBase64, &sig) || sig.size() != 64) return false;
  EVP_PKEY* pkey = EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.data()), raw.size());
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  // A result of 1 means a valid signature; a mismatch and an internal error both end as false.
  bool ok =
      ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey) == 1 &&
      EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                       reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
  EVP_PKEY_free(pkey);
  return ok;
}

}  // namespace velmora::standin
