/*
 * Runs both ends of an event stream over one channel name. On the producing end, the installed
 * message handler decodes "listen" and "cancel" and gives each listen a Sink that shares an atomic
 * flag with the Producer, so lowering the flag silences that Sink. On the listening end, listen()
 * installs a handler that turns incoming envelopes into callbacks until an empty message arrives,
 * then sends "listen". The handlers capture shared state instead of the EventChannel itself.
 */
#include "engine/event_channel.h"

#include <QDebug>
#include <atomic>
#include <mutex>

#include "engine/method_channel.h"

namespace velmora::engine {
namespace {

// Owns a shared messenger handle, so worker threads may keep the sink after the Messenger is
// destroyed.
class Sink : public EventSink {
 public:
  Sink(std::shared_ptr<BinaryMessenger> messenger, std::string name,
       std::shared_ptr<std::atomic<bool>> open)
      : messenger_(std::move(messenger)), name_(std::move(name)), open_(std::move(open)) {}

  void success(const EncodableValue& event) override {
    send(StandardMethodCodec::encodeSuccessEnvelope(event));
  }
  void error(const std::string& code, const std::string& message,
             const EncodableValue& details) override {
    send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
  }
  void endOfStream() override {
    std::lock_guard lock(sendMutex_);
    // The exchange lets the end message go out once. Holding sendMutex_ means a concurrent event
    // is either sent before it or sees the lowered flag and is dropped.
    if (!open_->exchange(false)) return;
    messenger_->send(name_, {});
  }

 private:
  void send(Bytes bytes) {
    // One lock per sink keeps events of one stream in the order they were sent, whichever threads
    // send them.
    std::lock_guard lock(sendMutex_);
    if (!open_->load()) return;
    messenger_->send(name_, std::move(bytes));
  }

  std::shared_ptr<BinaryMessenger> messenger_;
  std::string name_;
  std::shared_ptr<std::atomic<bool>> open_;
  std::mutex sendMutex_;
};

}  // namespace

struct EventChannel::Producer {
  StreamHandler handler;
  // endOfStream lowers the flag but leaves this pointer set, so a later "listen" or "cancel" still
  // calls onCancel for the ended stream.
  std::shared_ptr<std::atomic<bool>> active;  // the open stream's flag, null when none
};

struct EventChannel::Listener {
  StreamCallbacks callbacks;
  bool active = true;
};

EventChannel::EventChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(messenger), name_(std::move(name)) {}

EventChannel::~EventChannel() = default;

void EventChannel::setStreamHandler(StreamHandler handler) {
  if (!handler.onListen) {
    // Silences a sink the old handler may still hold; onCancel is not called here.
    if (producer_ && producer_->active) producer_->active->store(false);
    producer_.reset();
    messenger_->setMessageHandler(name_, {});
    return;
  }
  producer_ = std::make_shared<Producer>();
  producer_->handler = std::move(handler);
  auto producer = producer_;
  BinaryMessenger* messenger = messenger_;
  std::string name = name_;
  messenger_->setMessageHandler(
      name_, [producer, messenger, name](const Bytes& message, BinaryReply reply) {
        MethodResult result(std::move(reply));
        auto call = StandardMethodCodec::decodeMethodCall(message);
        if (!call) {
          result.error("BAD_CALL", "Unreadable method call");
          return;
        }
        auto& h = producer->handler;
        if (call->method == "listen") {
          if (producer->active) {
            // A new listener replaces the old stream.
            producer->active->store(false);
            producer->active.reset();
            // The old stream gets null arguments, since those of this call belong to the new one,
            // and an error it returns is ignored.
            if (h.onCancel) h.onCancel(EncodableValue());
          }
          auto open = std::make_shared<std::atomic<bool>>(true);
          // The flag is already up when onListen runs, so the handler may send events from inside
          // it; those are sent ahead of the answer to "listen".
          producer->active = open;
          auto error =
              h.onListen(call->arguments, std::make_unique<Sink>(messenger->shared(), name, open));
          if (error) {
            // A handler that failed may have kept its sink; the lowered flag makes it drop
            // everything.
            open->store(false);
            producer->active.reset();
            result.error(error->code, error->message, error->details);
            return;
          }
          result.success();
        } else if (call->method == "cancel") {
          if (!producer->active) {
            result.error("error", "No active stream to cancel");
            return;
          }
          // Lowered before onCancel runs, so events sent during the cancellation are dropped.
          producer->active->store(false);
          producer->active.reset();
          // A missing onCancel counts as success.
          auto error = h.onCancel ? h.onCancel(call->arguments) : std::nullopt;
          if (error) {
            result.error(error->code, error->message, error->details);
            return;
          }
          result.success();
        } else {
          result.notImplemented();
        }
      });
}

void EventChannel::listen(const EncodableValue& arguments, StreamCallbacks callbacks,
                          std::function<void(const MethodResponse&)> onListenAnswer) {
  // Deliveries that already hold the old listener see this flag and skip its callbacks.
  if (listener_) listener_->active = false;
  listener_ = std::make_shared<Listener>();
  listener_->callbacks = std::move(callbacks);
  auto listener = listener_;
  // Installed before "listen" is sent, because an event that finds no handler is dropped.
  messenger_->setMessageHandler(name_, [listener](const Bytes& message, BinaryReply reply) {
    // Events carry no answer, so the sender is released at once, even when the listener is
    // inactive.
    reply(std::nullopt);
    if (!listener->active) return;
    if (message.empty()) {
      listener->active = false;
      if (listener->callbacks.onDone) listener->callbacks.onDone();
      return;
    }
    DecodeError error;
    auto envelope = StandardMethodCodec::decodeEnvelope(message, &error);
    // An unreadable event is logged and skipped; the stream stays active.
    if (!envelope) {
      qWarning().noquote() << "Unreadable event:" << QString::fromStdString(error.what);
      return;
    }
    if (envelope->kind == MethodResponse::Kind::Success) {
      if (listener->callbacks.onEvent) listener->callbacks.onEvent(envelope->value);
    } else if (listener->callbacks.onError) {
      listener->callbacks.onError(*envelope);
    }
  });
  MethodChannel(messenger_, name_)
      .invokeMethod("listen", arguments, [listener, onListenAnswer](const MethodResponse& r) {
        if (r.kind != MethodResponse::Kind::Success) {
          // A refused "listen" also reaches onError, unless the subscription was cancelled or
          // replaced meanwhile; onListenAnswer gets the answer in either case.
          if (listener->active && listener->callbacks.onError) listener->callbacks.onError(r);
        }
        if (onListenAnswer) onListenAnswer(r);
      });
}

// Does nothing without a subscription. Otherwise the listener is shut off before "cancel" is sent,
// so events still in flight no longer reach its callbacks.
void EventChannel::cancel(const EncodableValue& arguments) {
  if (!listener_) return;
  listener_->active = false;
  listener_.reset();
  messenger_->setMessageHandler(name_, {});
  MethodChannel(messenger_, name_).invokeMethod("cancel", arguments);
}

// Turns false at the end of the stream too, although listener_ stays set until cancel() or the
// next listen().
bool EventChannel::listening() const { return listener_ && listener_->active; }

}  // namespace velmora::engine
