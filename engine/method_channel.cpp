/*
 * Turns method calls and their answers into bytes for a messenger, and back. Incoming bytes are
 * decoded and passed to the handler with a MethodResult that owns the reply callback; outgoing
 * calls are encoded, and the raw reply becomes a MethodResponse before the caller's callback sees
 * it. Answers given through a MethodResult meet in its private reply(), which lets the first one
 * through. The channel borrows the messenger, which must still exist whenever a handler is set or
 * a call is made.
 */
#include "engine/method_channel.h"

#include <QDebug>

namespace velmora::engine {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult() {
  if (!answered_) notImplemented();
}

void MethodResult::reply(Bytes bytes) {
  if (answered_) {
    qWarning() << "MethodResult answered twice; the second answer is dropped";
    return;
  }
  // Set before the callback runs, so that an answer made from inside the callback is already
  // dropped as the second one.
  answered_ = true;
  if (reply_) reply_(std::move(bytes));
}

void MethodResult::success(const EncodableValue& value) {
  reply(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string& code, const std::string& message,
                         const EncodableValue& details) {
  reply(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() { reply(StandardMethodCodec::encodeNotImplemented()); }

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() = default;

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) {
  // An empty handler is passed on as an empty function. Wrapped in the lambda below it would look
  // like a real handler and throw std::bad_function_call on the first call.
  if (!handler) {
    messenger_->setMessageHandler(name_, {});
    return;
  }
  messenger_->setMessageHandler(
      name_, [handler = std::move(handler), name = name_](const Bytes& message, BinaryReply reply) {
        DecodeError error;
        auto call = StandardMethodCodec::decodeMethodCall(message, &error);
        if (!call) {
          qWarning().noquote() << "Unreadable method call on" << QString::fromStdString(name) << ":"
                               << QString::fromStdString(error.what);
          reply(StandardMethodCodec::encodeErrorEnvelope("BAD_CALL", "Unreadable method call", {}));
          return;
        }
        handler(*call, std::make_unique<MethodResult>(std::move(reply)));
      });
}

void MethodChannel::invokeMethod(const std::string& method, const EncodableValue& arguments,
                                 MethodResponseCallback onResponse) {
  auto bytes = StandardMethodCodec::encodeMethodCall(MethodCall{method, arguments});
  if (!onResponse) {
    messenger_->send(name_, std::move(bytes));
    return;
  }
  messenger_->send(name_, std::move(bytes),
                   [onResponse = std::move(onResponse)](std::optional<Bytes> reply) {
                     // A missing reply is handled here because there is nothing to decode; an
                     // empty one gets the same result from decodeEnvelope.
                     if (!reply) {
                       onResponse(MethodResponse::notImplemented());
                       return;
                     }
                     DecodeError error;
                     auto response = StandardMethodCodec::decodeEnvelope(*reply, &error);
                     if (!response) {
                       onResponse(MethodResponse::error("BAD_REPLY", error.what));
                       return;
                     }
                     onResponse(*response);
                   });
}

}  // namespace velmora::engine
