// A throw-away certificate authority for tests and the demo build: made at start, it signs one
// server certificate for the given host names (and 127.0.0.1), so that clients verify TLS against
// it exactly as they would against a real CA.
#pragma once

#include <string>
#include <vector>

namespace velmora::testca {

struct Certificates {
  std::string caPem;          // the CA certificate clients trust
  std::string serverCertPem;  // the server's certificate, signed by the CA
  std::string serverKeyPem;   // its private key
};

// Throws std::runtime_error when OpenSSL fails.
Certificates makeCertificates(const std::vector<std::string>& dnsNames,
                              const std::string& commonName = "Velmora Test CA");

// Writes ca.pem, server.pem and server.key (0600) into `folder`, which must exist.
void writeCertificates(const Certificates& certs, const std::string& folder);

}  // namespace velmora::testca
