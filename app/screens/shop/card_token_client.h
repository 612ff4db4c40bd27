// Turns the card form into the payment processor's one-time token: one form-encoded POST to
// "/v1/tokens" on the processor's origin, through a second instance of the HTTP transport (not
// the API client). The origin is fixed at build time and must be https; redirects are never
// followed; only a publishable key of the processor's own form goes into the header. Card
// fields are never logged and not kept after the request.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

namespace velmora::api {
class HttpClient;
}

namespace velmora::shop {

struct CardFields {
  QString number;  // digits only
  QString month;   // as typed ("03")
  QString year;    // four digits ("2030")
  QString cvc;
  void clear();
};

// What a token request ended with: a token, or the failure. `failure` is the processor's own
// message (already a user text) or the failure's technical text (`transportFailure` set), which
// the sheet puts after its "Failed to process card" text.
struct CardTokenOutcome {
  std::optional<QString> token;
  std::optional<QString> processorMessage;  // a refusal with the processor's message
  std::optional<QString> transportFailure;  // a network fault, time-out or unreadable answer
  bool refusedWithoutMessage = false;       // a refusal without a message, or no token id
};

class CardTokenClient {
 public:
  // How long a token request may take before the sheet gives up on it.
  static constexpr int64_t kTimeoutMs = 30000;

  // `origin` e.g. "https://api.processor.example"; empty = the build's setting.
  explicit CardTokenClient(QString origin = {});
  ~CardTokenClient();

  static QString compiledOrigin();
  // ^pk_(live|test)_[A-Za-z0-9]+$
  static bool isValidPublishableKey(const QString& key);
  // An https origin without user info, path, query or fragment.
  static bool isValidOrigin(const QString& origin);

  // `fields` is emptied before the request goes out (the body holds the only copy).
  QCoro::Task<CardTokenOutcome> createToken(QString publishableKey, CardFields fields);

  const QString& origin() const { return origin_; }

 private:
  QString origin_;
  std::unique_ptr<api::HttpClient> http_;
};

}  // namespace velmora::shop
