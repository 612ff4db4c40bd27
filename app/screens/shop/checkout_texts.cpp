/*
 * Picks a localized text for a failure by searching the lower-cased message for known words.
 * apiFailureText and promoFailureText ask paymentBusinessErrorText first, then the network test,
 * and end in a generic text; checkoutErrorText has no status code and starts at the network test.
 * The order of the tests carries the meaning, since one message can contain several of the words.
 */
#include "app/screens/shop/checkout_texts.h"

#include "app/l10n/app_localizations.h"

namespace velmora::shop {

// Removes at most one prefix, in any letter case: "NotFound: promo code expired" becomes "promo
// code expired".
QString stripServerErrorPrefix(const QString& text) {
  QString t = text.trimmed();
  for (const char* p : {"BadRequest:", "Unauthorized:", "Forbidden:", "NotFound:",
                        "TooManyRequests:", "ServiceUnavailable:", "InternalServerError"}) {
    const QLatin1String prefix(p);
    if (t.startsWith(prefix, Qt::CaseInsensitive)) return t.mid(prefix.size()).trimmed();
  }
  return t;
}

// Returns nullopt when the message is not about a promo code or the wallet, which tells the
// callers to go on with their own tests.
std::optional<QString> paymentBusinessErrorText(const AppLocalizations& l, int code,
                                                const QString& message) {
  if (code == 401 || code == 403 || code == 429) return std::nullopt;
  const QString s = stripServerErrorPrefix(message).toLower();
  if (s.isEmpty()) return std::nullopt;
  const bool wallet = s.contains(QLatin1String("balance")) || s.contains(QLatin1String("wallet"));
  // The combined case must precede the single ones. A message naming both a promo code and the
  // balance would otherwise be reported as an invalid code or as too little money.
  if (s.contains(QLatin1String("promo")) && wallet) return l.promoCodesNotWithBalance();
  if (s.contains(QLatin1String("insufficient")) && wallet) return l.insufficientBalance();
  if (s.contains(QLatin1String("no wallet available"))) return l.insufficientBalance();
  if (s.contains(QLatin1String("promo"))) return l.promoCodeInvalid();
  return std::nullopt;
}

bool looksLikeNetworkError(const QString& text) {
  const QString s = text.toLower();
  for (const char* w : {"timeout", "unable to connect", "connection", "network", "handshake", "ssl",
                        "tls", "empty response", "invalid response"})
    if (s.contains(QLatin1String(w))) return true;
  return s.contains(QLatin1String("server")) && s.contains(QLatin1String("unavailable"));
}

// Specific causes are tested before general words: "connection refused" and "secure connection
// failed" both contain "connection" and would otherwise end in the advice to check the internet
// connection.
QString networkErrorText(const AppLocalizations& l, const QString& text) {
  const QString s = text.toLower();
  auto has = [&](const char* w) { return s.contains(QLatin1String(w)); };
  if (has("timeout")) return l.requestTimedOut();
  if (has("unable to connect") || has("connection refused")) return l.unableToConnectServer();
  if (has("secure connection") || has("handshake") || has("ssl") || has("tls"))
    return l.secureConnectionFailed();
  if (has("empty response")) return l.emptyServerResponse();
  if (has("invalid response") || has("format")) return l.invalidServerResponse();
  if (has("network") || has("connection")) return l.checkInternetConnection();
  if (has("server") && (has("unavailable") || has("may be"))) return l.serverMayBeUnavailable();
  // Each word that looksLikeNetworkError accepts has a branch above, so this text appears only
  // when the function is called without that test.
  return l.connectionFailed();
}

QString checkoutErrorText(const AppLocalizations& l, const QString& errorText) {
  if (looksLikeNetworkError(errorText)) return networkErrorText(l, errorText);
  return l.paymentNotCompleted();
}

QString apiFailureText(const AppLocalizations& l, int code, const QString& message) {
  if (auto t = paymentBusinessErrorText(l, code, message)) return *t;
  if (looksLikeNetworkError(message)) return networkErrorText(l, message);
  return l.paymentNotCompleted();
}

QString promoFailureText(const AppLocalizations& l, int code, const QString& message) {
  if (auto t = paymentBusinessErrorText(l, code, message)) return *t;
  if (looksLikeNetworkError(message)) return networkErrorText(l, message);
  // Without known words in the message, the status decides: a 404 saying "no such code" reads as
  // an invalid promo code here, but as a payment not completed in apiFailureText.
  if (code == 400 || code == 404) return l.promoCodeInvalid();
  return l.paymentNotCompleted();
}

// Distinct from the function of the same name and signature in velmora::community; the namespace
// selects the word list.
bool isValidationError(const QString& text) {
  const QString s = text.toLower();
  for (const char* w :
       {"invalid payment_method", "payment_method_data", "must be one of", "validation error"})
    if (s.contains(QLatin1String(w))) return true;
  return s.contains(QLatin1String("method")) && s.contains(QLatin1String("min"));
}

}  // namespace velmora::shop
