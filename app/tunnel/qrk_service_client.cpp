/*
 * Sends requests to the host over the core channel, turns each reply into a plain bool, text or
 * optional path, and passes the host's status events on as a signal. Requests go through call(),
 * which makes the channel's callback awaitable; flag(), path() and textAnswer() reduce a failed or
 * mistyped reply to a fallback. The status side starts in the constructor, listens again after a
 * pause while the host has no handler, and ends for good once closed_ is set. A client keeps the
 * messenger it was made with, so attaching another one takes effect at the next instance().
 */
#include "app/tunnel/qrk_service_client.h"

#include <vector>

#include "app/common/async/shared_future.h"
#include "app/common/time/clock.h"
#include "app/tunnel/config/config_document.h"
#include "app/tunnel/config/rule_set_files.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

namespace velmora::tunnel {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;

// Re-subscriptions after the host's end had no handler, and the pause before each.
constexpr int kMaxStatusAttempt = 10;
// Ten pauses of 300 ms give the host about 3 s to register its handler before the client stops
// trying.
constexpr int64_t kResubscribeDelayMs = 300;

// The core channel's methods (named pointers: GCC 12 mishandles array literals in co_await).
constexpr const char* kMethodGetQrkStatus = "getQrkStatus";
constexpr const char* kMethodStartQrk = "startQrk";
constexpr const char* kMethodStopQrk = "stopQrk";
constexpr const char* kMethodCheckQrkPermission = "checkQrkPermission";
constexpr const char* kMethodRequestQrkPermission = "requestQrkPermission";
constexpr const char* kMethodIsUACEnabled = "isUACEnabled";
constexpr const char* kMethodGetLogFilePath = "getLogFilePath";
constexpr const char* kMethodGetRuleSetDir = "getRuleSetDir";
constexpr const char* kMethodSelectOutbound = "selectOutbound";

// Returned by reference so that attach() can assign through it; null until then.
engine::BinaryMessenger*& attachedMessenger() {
  static engine::BinaryMessenger* messenger = nullptr;
  return messenger;
}

// An error reply and a success that carries something other than text both give none; an empty
// text still counts as an answer.
std::optional<QString> textAnswer(const MethodResponse& response) {
  if (response.kind != MethodResponse::Kind::Success) return std::nullopt;
  const std::string* text = response.value.getIf<std::string>();
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

}  // namespace

QrkServiceClient::QrkServiceClient(engine::BinaryMessenger* messenger, QObject* parent)
    : QObject(parent), messenger_(messenger ? messenger->shared() : nullptr) {
  // Without a messenger both channels stay null, which is what call() and subscribe() test for.
  if (messenger_) {
    core_ = std::make_unique<engine::MethodChannel>(messenger_.get(), kCoreChannel);
    status_ = std::make_unique<engine::EventChannel>(messenger_.get(), kStatusChannel);
  }
  subscribe(0);
}

QrkServiceClient::~QrkServiceClient() {
  *alive_ = false;
  if (status_ && messenger_->alive()) status_->cancel();
}

QrkServiceClient& QrkServiceClient::instance() {
  // Lives as long as the process and talks through the attached engine's messenger. A process
  // that runs a later engine (the host's window tests) gets a client over that engine's
  // messenger; the earlier clients stay, as work of theirs may still be under way, and answer
  // nothing once their messenger is gone.
  static auto* clients = new std::vector<QrkServiceClient*>();  // never destroyed, as they
  static engine::BinaryMessenger* clientMessenger = nullptr;
  // The empty test covers a call before any attach(), when both pointers are null and compare
  // equal.
  if (clients->empty() || clientMessenger != attachedMessenger()) {
    clientMessenger = attachedMessenger();
    clients->push_back(new QrkServiceClient(clientMessenger));
  }
  return *clients->back();
}

void QrkServiceClient::attach(engine::BinaryMessenger* messenger) {
  // Only the pointer changes here; the look-up below calls instance() each time it runs, so it
  // follows a later attach().
  attachedMessenger() = messenger;
  // The rule-set files live in the folder the host names.
  RuleSetFiles::environment().ruleSetDir = [] { return instance().cachedRuleSetDir(); };
}

void QrkServiceClient::subscribe(int attempt) {
  attempt_ = attempt;
  // Also stops a re-subscription whose timer fires after closeStatusStream().
  if (!status_ || closed_) return;
  std::weak_ptr<bool> alive = alive_;
  engine::StreamCallbacks callbacks;
  // Type "status" with data "STARTED" emits statusChanged("STARTED"); an event with a missing key,
  // another type or data that is not text is dropped.
  callbacks.onEvent = [this, alive](const EncodableValue& event) {
    if (alive.expired() || closed_) return;
    const EncodableValue* type = event.find("type");
    const EncodableValue* data = event.find("data");
    if (!type || !data || !type->is<std::string>() || type->as<std::string>() != "status") return;
    if (const std::string* state = data->getIf<std::string>())
      emit statusChanged(QString::fromStdString(*state));
  };
  callbacks.onError = [this, alive, attempt](const MethodResponse& error) {
    if (alive.expired() || closed_) return;
    // No handler on the host's end yet: listen again a little later, a bounded number of times.
    // Every other error leaves the subscription as it is.
    if (error.kind != MethodResponse::Kind::NotImplemented || attempt >= kMaxStatusAttempt) return;
    status_->cancel();
    auto timer = common::TimeSource::timers().createTimer(this);
    timer->setSingleShot(true);
    // Taken out of the unique_ptr, which would delete the timer as this callback returns, before
    // it could fire; the timeout handler deletes it instead.
    common::Timer* raw = timer.release();
    connect(raw, &common::Timer::timeout, this, [this, raw, attempt] {
      raw->deleteLater();
      subscribe(attempt + 1);
    });
    raw->start(kResubscribeDelayMs);
  };
  status_->listen(EncodableValue(), std::move(callbacks));
}

void QrkServiceClient::closeStatusStream() {
  if (closed_) return;
  // Set before cancel(), so a callback that runs during it already finds the stream closed. Method
  // calls do not look at closed_ and go on working.
  closed_ = true;
  if (status_ && messenger_->alive()) status_->cancel();
  emit statusStreamClosed();
}

QCoro::Task<MethodResponse> QrkServiceClient::call(const char* method, EncodableValue args) {
  // Callers treat this like a host without the method, so they give their fallback value instead
  // of waiting for a reply that cannot come.
  if (!core_ || !messenger_->alive()) co_return MethodResponse::notImplemented();
  common::Completer<MethodResponse> answer;
  core_->invokeMethod(method, args,
                      [answer](const MethodResponse& r) mutable { answer.complete(r); });
  co_return co_await answer.future().wait();
}

QCoro::Task<bool> QrkServiceClient::flag(const char* method, bool safe) {
  const MethodResponse response = co_await call(method);
  if (response.kind == MethodResponse::Kind::Success) {
    if (const bool* value = response.value.getIf<bool>()) co_return *value;
  }
  co_return safe;
}

QCoro::Task<std::optional<QString>> QrkServiceClient::path(const char* method) {
  const MethodResponse response = co_await call(method);
  co_return textAnswer(response);
}

QCoro::Task<QString> QrkServiceClient::getQrkStatus() {
  // A failed question reads the same as a stopped tunnel; the caller cannot tell the two apart.
  const MethodResponse response = co_await call(kMethodGetQrkStatus);
  co_return textAnswer(response).value_or(QStringLiteral("STOPPED"));
}

QCoro::Task<bool> QrkServiceClient::startQrk(QString config) {
  std::optional<std::string> text = decodeConfigText(config);
  if (!text) co_return false;
  EncodableMap args;
  args.emplace(EncodableValue(std::string("config")), EncodableValue(std::move(*text)));
  // The reply is checked here because flag() sends no arguments.
  const MethodResponse response = co_await call(kMethodStartQrk, EncodableValue(std::move(args)));
  if (response.kind == MethodResponse::Kind::Success) {
    if (const bool* value = response.value.getIf<bool>()) co_return *value;
  }
  co_return false;
}

QCoro::Task<bool> QrkServiceClient::stopQrk() { return flag(kMethodStopQrk, false); }
QCoro::Task<bool> QrkServiceClient::checkQrkPermission() {
  return flag(kMethodCheckQrkPermission, false);
}
QCoro::Task<bool> QrkServiceClient::requestQrkPermission() {
  return flag(kMethodRequestQrkPermission, false);
}
// Unlike the other flags, an unanswered question counts as true here, so UAC is taken to be on.
QCoro::Task<bool> QrkServiceClient::isUacEnabled() { return flag(kMethodIsUACEnabled, true); }
QCoro::Task<std::optional<QString>> QrkServiceClient::getLogFilePath() {
  return path(kMethodGetLogFilePath);
}
QCoro::Task<std::optional<QString>> QrkServiceClient::getRuleSetDir() {
  return path(kMethodGetRuleSetDir);
}

QCoro::Task<bool> QrkServiceClient::selectOutbound(QString groupTag, QString outboundTag) {
  EncodableMap args;
  args.emplace(EncodableValue(std::string("groupTag")), EncodableValue(groupTag.toStdString()));
  args.emplace(EncodableValue(std::string("outboundTag")),
               EncodableValue(outboundTag.toStdString()));
  const MethodResponse response =
      co_await call(kMethodSelectOutbound, EncodableValue(std::move(args)));
  if (response.kind == MethodResponse::Kind::Success) {
    if (const bool* value = response.value.getIf<bool>()) co_return *value;
  }
  co_return false;
}

QCoro::Task<std::optional<QString>> QrkServiceClient::cachedRuleSetDir() {
  // A flag of its own, since a none answer is kept too and would otherwise look like not having
  // asked.
  if (ruleSetDirAsked_) co_return ruleSetDir_;
  std::weak_ptr<bool> alive = alive_;
  std::optional<QString> answer = co_await getRuleSetDir();
  // The client can be destroyed while the answer is awaited; its members must not be touched then,
  // but the caller still gets the answer.
  if (alive.expired()) co_return answer;
  ruleSetDir_ = answer;
  ruleSetDirAsked_ = true;
  co_return answer;
}

}  // namespace velmora::tunnel
