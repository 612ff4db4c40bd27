/*
 * Makes a self-signed CA and one server certificate under it with OpenSSL, and writes them out as
 * PEM files. makeCertificates builds both the same way: newCert fills in the common fields, then
 * the issuer and the extensions are set, and the signature comes last because it covers all of
 * them. The helpers report failure through check, which throws.
 */
#include "tools/testca/test_ca.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <memory>
#include <set>
#include <stdexcept>

namespace velmora::testca {
namespace {

// Turns an OpenSSL free function into a stateless unique_ptr deleter, so keys and certificates are
// also released when check throws.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;

void check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("test CA: ") + what);
}

Key newKey() {
  Key k(EVP_EC_gen("P-256"));
  check(k != nullptr, "key generation failed");
  return k;
}

// Parses value in OpenSSL's configuration syntax. The context supplies what the text leaves open:
// "hash" is computed from the key of cert, and "keyid" is copied from the subject key identifier
// of issuer, so those must already be set.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  check(ext != nullptr, "bad extension");
  // Adds a copy, so ext still has to be freed here.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate with no issuer; the caller sets the issuer and the extensions
// and then signs.
Cert newCert(EVP_PKEY* key, const std::string& cn) {
  Cert c(X509_new());
  check(c != nullptr, "certificate allocation failed");
  // The version field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(c.get(), 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clears the top bit so that the DER integer needs no leading zero byte and stays within 16
  // bytes; a first byte of 0xff becomes 0x7f.
  serial[0] &= 0x7f;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  // Valid from an hour ago, so a client whose clock runs slightly behind accepts it, and for 30
  // days from now.
  X509_gmtime_adj(X509_getm_notBefore(c.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(c.get()), 60L * 60 * 24 * 30);
  X509_set_pubkey(c.get(), key);
  X509_NAME* name = X509_get_subject_name(c.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
  return c;
}

std::string pem(X509* cert) {
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* data;
  long n = BIO_get_mem_data(bio, &data);
  // data points into the BIO's own memory, so the text is copied before BIO_free.
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

std::string pem(EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  // No cipher is given, so the key is written unencrypted.
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data;
  long n = BIO_get_mem_data(bio, &data);
  std::string out(data, static_cast<size_t>(n));
  BIO_free(bio);
  return out;
}

}  // namespace

Certificates makeCertificates(const std::vector<std::string>& dnsNames,
                              const std::string& commonName) {
  Key caKey = newKey();
  Cert ca = newCert(caKey.get(), commonName);
  // Issuer and subject are the same name, which makes this the self-signed root.
  X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  check(X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0, "CA signing failed");

  Key serverKey = newKey();
  const std::string cn = dnsNames.empty() ? std::string("localhost") : dnsNames.front();
  Cert server = newCert(serverKey.get(), cn);
  // Clients find the issuer by name, so this must equal the CA's subject exactly.
  X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
  // Each name once: a server list names the same node address many times, and a certificate
  // that repeats them grows past what a client accepts in a handshake.
  std::string san = "IP:127.0.0.1";
  std::set<std::string> seen{"127.0.0.1"};
  for (const auto& n : dnsNames) {
    std::string key = n;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (key.empty() || !seen.insert(key).second) continue;
    // Large enough for an IPv4 or an IPv6 address; only whether the parse succeeds is used,
    // because clients match addresses against IP entries and not DNS ones.
    in6_addr any{};
    const bool literal =
        ::inet_pton(AF_INET, n.c_str(), &any) == 1 || ::inet_pton(AF_INET6, n.c_str(), &any) == 1;
    san += (literal ? ",IP:" : ",DNS:") + n;
  }
  addExtension(server.get(), ca.get(), NID_subject_alt_name, san);
  addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid");
  check(X509_sign(server.get(), caKey.get(), EVP_sha256()) > 0, "server signing failed");

  // The CA key is not handed out and is freed on return, so no further certificate can be signed
  // under this CA.
  return Certificates{pem(ca.get()), pem(server.get()), pem(serverKey.get())};
}

// Replaces the files of an earlier run; when the folder is missing the first open fails and check
// throws.
void writeCertificates(const Certificates& certs, const std::string& folder) {
  auto write = [&](const std::string& name, const std::string& text, mode_t mode) {
    const std::string path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    check(out.good(), "cannot write certificate file");
    out << text;
    out.close();
    ::chmod(path.c_str(), mode);
  };
  write("ca.pem", certs.caPem, 0644);
  write("server.pem", certs.serverCertPem, 0644);
  write("server.key", certs.serverKeyPem, 0600);
}

}  // namespace velmora::testca
