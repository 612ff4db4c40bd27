/*
 * Sends the card fields once as a form and sorts whatever comes back into a CardTokenOutcome.
 * createToken checks the origin, builds the body, empties its fields and then waits for the
 * transport. The answer goes through three gates in order: transport error, JSON parsing, HTTP
 * status. Each way out sets exactly one member of the outcome, so the caller can test them in any
 * order.
 */
#include "app/screens/shop/card_token_client.h"

#include <QDebug>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "app/api/http/http_client.h"
#include "app/screens/shop/shop_build_settings.h"

namespace velmora::shop {

// The fills have to come before the clears, since an emptied string has no characters left to
// overwrite.
void CardFields::clear() {
  number.fill(QLatin1Char('0'));
  cvc.fill(QLatin1Char('0'));
  number.clear();
  month.clear();
  year.clear();
  cvc.clear();
}

CardTokenClient::CardTokenClient(QString origin)
    : origin_(origin.isEmpty() ? compiledOrigin() : std::move(origin)),
      http_(std::make_unique<api::HttpClient>()) {}

CardTokenClient::~CardTokenClient() = default;

QString CardTokenClient::compiledOrigin() { return QString::fromLatin1(build::kCardProcessorUrl); }

// At least one letter or digit must follow the second underscore, so "pk_test_" alone is refused.
bool CardTokenClient::isValidPublishableKey(const QString& key) {
  static const QRegularExpression form(QStringLiteral("^pk_(live|test)_[A-Za-z0-9]+$"));
  return form.match(key).hasMatch();
}

// createToken appends its path directly to the origin, which is why a query or fragment is refused
// here: the path would become part of it.
bool CardTokenClient::isValidOrigin(const QString& origin) {
  const QUrl url(origin, QUrl::StrictMode);
  return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty() &&
         url.userInfo().isEmpty() && (url.path().isEmpty() || url.path() == QLatin1String("/")) &&
         !url.hasQuery() && !url.hasFragment();
}

namespace {

// Encoding keeps a character such as & or = inside a value from being read as a form separator.
QByteArray formValue(const QString& v) { return QUrl::toPercentEncoding(v); }

}  // namespace

// Both parameters are taken by value because a coroutine can outlive the caller's arguments; its
// frame holds its own copies. The key goes into the header as given, so the caller has to run
// isValidPublishableKey first.
QCoro::Task<CardTokenOutcome> CardTokenClient::createToken(QString publishableKey,
                                                           CardFields fields) {
  CardTokenOutcome out;
  if (!isValidOrigin(origin_)) {
    // A build whose processor origin is not https sends nothing.
    out.transportFailure = QStringLiteral("the card processor's address is not https");
    fields.clear();
    co_return out;
  }
  api::HttpRequest request;
  request.method = "POST";
  request.url = origin_ + QStringLiteral("/v1/tokens");
  request.headers = {{"Authorization", "Bearer " + publishableKey.toUtf8()},
                     {"Content-Type", "application/x-www-form-urlencoded"}};
  request.body =
      "card[number]=" + formValue(fields.number) + "&card[exp_month]=" + formValue(fields.month) +
      "&card[exp_year]=" + formValue(fields.year) + "&card[cvc]=" + formValue(fields.cvc);
  request.timeoutMs = kTimeoutMs;
  // This must follow the building of the body, which reads all four fields.
  fields.clear();

  auto sending = http_->send(std::move(request));
  api::HttpResult result = co_await sending;
  if (auto* error = std::get_if<api::HttpError>(&result)) {
    qDebug().noquote() << "[Payment] createStripeToken error: " + error->message;
    out.transportFailure = error->message;
    co_return out;
  }
  const auto& response = std::get<api::HttpResponse>(result);
  qDebug().noquote() << "[Payment] createStripeToken response: statusCode=" +
                            QString::number(response.status);
  nlohmann::json body;
  try {
    // Parsing comes before the status test, so an answer that is not JSON, such as an HTML page
    // with status 502, ends as a transport failure and not as a refusal.
    body = nlohmann::json::parse(response.body.toStdString());
  } catch (const std::exception& e) {
    qDebug().noquote() << "[Payment] createStripeToken error: " + QString::fromUtf8(e.what());
    out.transportFailure = QString::fromUtf8(e.what());
    co_return out;
  }
  // Only 200 can yield a token; any other status, even another 2xx, is handled as a refusal below.
  if (response.status == 200) {
    if (body.is_object() && body.contains("id") && body["id"].is_string() &&
        !body["id"].get<std::string>().empty()) {
      out.token = QString::fromStdString(body["id"].get<std::string>());
    } else {
      // An answer without an id would leave the sheet waiting: it counts as a refusal.
      qDebug().noquote() << "[Payment] createStripeToken error: no token id in the answer";
      out.refusedWithoutMessage = true;
    }
    co_return out;
  }
  if (body.is_object() && body.contains("error") && body["error"].is_object() &&
      body["error"].contains("message")) {
    const auto& m = body["error"]["message"];
    // A message that is present but null or a number lands here, whereas an error object with no
    // message at all goes to the last branch.
    if (!m.is_string()) {
      qDebug().noquote() << "[Payment] createStripeToken error: the error message is not text";
      out.transportFailure = QStringLiteral("the error message is not text");
      co_return out;
    }
    out.processorMessage = QString::fromStdString(m.get<std::string>());
    qDebug().noquote() << "[Payment] createStripeToken error: " + *out.processorMessage;
    co_return out;
  }
  qDebug().noquote() << "[Payment] createStripeToken error: Failed to process card";
  out.refusedWithoutMessage = true;
  co_return out;
}

}  // namespace velmora::shop
