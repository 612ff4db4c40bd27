/*
 * Hands out one client holder through a function-local static slot and counts the requests running
 * on it. Dropping the holder empties the slot first, then closes the client at once if idle;
 * otherwise the last request to finish closes it. Both paths meet in one check, so retiring and
 * finishing may come in either order.
 */
#include "app/api/shared_http_client.h"

#include <QUrl>

#include "app/common/startup/startup_trace.h"

namespace velmora::api {

namespace {
std::shared_ptr<SharedHttpClient>& slot() {
  static std::shared_ptr<SharedHttpClient> s;
  return s;
}
}  // namespace

SharedHttpClient::SharedHttpClient() : client_(std::make_unique<HttpClient>()) {
  closeAction_ = [this] { client_->close(); };
}

SharedHttpClient::~SharedHttpClient() = default;

QCoro::Task<HttpResult> SharedHttpClient::send(HttpRequest request) {
  auto self = shared_from_this();  // a retired holder lives until its last request ends
  const QUrl url(request.url);
  common::StartupTrace::mark(
      QStringLiteral("first request sent"),
      QString::fromLatin1(request.method) + QLatin1Char(' ') + url.host() + url.path());
  ++inFlight_;
  auto task = client_->send(std::move(request));
  HttpResult result = co_await task;
  --inFlight_;
  if (auto* response = std::get_if<HttpResponse>(&result))
    common::StartupTrace::mark(QStringLiteral("first response"),
                               QStringLiteral("HTTP ") + QString::number(response->status));
  closeIfRetiredAndIdle();
  co_return result;
}

void SharedHttpClient::closeIfRetiredAndIdle() {
  if (!retired_ || closed_ || inFlight_ > 0) return;
  // Set before the action runs, so a close that throws or calls back in here is not repeated.
  closed_ = true;
  try {
    if (closeAction_) closeAction_();
  } catch (...) {
    // A failed close leaves the holder marked closed; nothing else to do.
  }
}

std::shared_ptr<SharedHttpClient> sharedHttpClient() {
  if (!slot()) slot() = std::make_shared<SharedHttpClient>();
  return slot();
}

void dropPooledHttpClient(const std::shared_ptr<SharedHttpClient>& only) {
  // A caller naming an already replaced holder changes nothing, so the newer one stays in use;
  // null skips this test.
  if (only && only != slot()) return;
  std::shared_ptr<SharedHttpClient> old = std::move(slot());
  slot().reset();
  if (!old) return;
  old->retired_ = true;
  old->closeIfRetiredAndIdle();
}

bool hasSharedHttpClient() { return slot() != nullptr; }

}  // namespace velmora::api
