// Event streams over a named channel.
//
// The listening end sends the method calls "listen" and "cancel" (standard method codec) on the
// channel; the producing end answers them and then sends each event as a success envelope, an
// error as an error envelope, and the end of the stream as an empty message, on the same channel
// name back to the listener. A second "listen" while a stream is active cancels the first stream
// (onCancel) before it listens again.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

namespace velmora::engine {

// The producer's handle on one listening stream. Events may be sent from any thread; they reach
// the listener in the order sent. After endOfStream, or once the stream was cancelled, further
// events are dropped.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void success(const EncodableValue& event = {}) = 0;
  virtual void error(const std::string& code, const std::string& message = {},
                     const EncodableValue& details = {}) = 0;
  virtual void endOfStream() = 0;
};

struct StreamHandlerError {
  std::string code;
  std::string message;
  EncodableValue details;
};

struct StreamHandler {
  // Returning an error answers "listen" with it and the stream does not start.
  std::function<std::optional<StreamHandlerError>(const EncodableValue& arguments,
                                                  std::unique_ptr<EventSink> sink)>
      onListen;
  std::function<std::optional<StreamHandlerError>(const EncodableValue& arguments)> onCancel;
};

// What a listener receives.
struct StreamCallbacks {
  std::function<void(const EncodableValue& event)> onEvent;
  std::function<void(const MethodResponse& error)> onError;
  std::function<void()> onDone;
};

class EventChannel {
 public:
  EventChannel(BinaryMessenger* messenger, std::string name);
  ~EventChannel();

  const std::string& name() const { return name_; }

  // Producer side. An empty handler removes it.
  void setStreamHandler(StreamHandler handler);

  // Listener side: starts listening; events arrive on the main thread until cancel() or the end
  // of the stream. Listening again replaces the previous subscription.
  void listen(const EncodableValue& arguments, StreamCallbacks callbacks,
              std::function<void(const MethodResponse&)> onListenAnswer = {});
  void cancel(const EncodableValue& arguments = {});
  bool listening() const;

 private:
  struct Producer;
  struct Listener;
  BinaryMessenger* messenger_;
  std::string name_;
  std::shared_ptr<Producer> producer_;
  std::shared_ptr<Listener> listener_;
};

}  // namespace velmora::engine
