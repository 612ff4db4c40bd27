// Named channels between the host and the app, carrying encoded messages.
//
// One Messenger has two ends, the host's and the app's. A message sent from one end is delivered to
// the handler that the other end registered for that channel name, asynchronously through the Qt
// event loop of the main thread, in the order sent. A reply may be given from any thread: it hops
// to the main thread and reaches the sender's callback there. A message whose channel has no
// handler when it is delivered is dropped and its sender gets "no reply" (std::nullopt). Once the
// Messenger is destroyed, replies and messages still in flight are dropped.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/standard_codec.h"

namespace velmora::engine {

// The callback that answers one message; call it once, from any thread.
using BinaryReply = std::function<void(std::optional<Bytes> reply)>;
using BinaryMessageHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

class BinaryMessenger {
 public:
  virtual ~BinaryMessenger() = default;
  // Sends to the other end. `onReply` (may be empty) runs on the main thread; std::nullopt when
  // nobody answered (no handler, or the handler gave no reply).
  virtual void send(const std::string& channel, Bytes message,
                    std::function<void(std::optional<Bytes>)> onReply = {}) = 0;
  // Installs or (with an empty handler) removes this end's handler for a channel.
  virtual void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) = 0;
  // A handle that stays safe to call after the Messenger is gone (calls then do nothing); for
  // objects such as event sinks that worker threads may hold past shutdown.
  virtual std::shared_ptr<BinaryMessenger> shared() = 0;
  // True until the owning Messenger is destroyed.
  virtual bool alive() const = 0;
};

class Messenger {
 public:
  Messenger();
  ~Messenger();
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  BinaryMessenger* hostEnd();
  BinaryMessenger* appEnd();

 private:
  struct State;
  class End;
  std::shared_ptr<State> state_;
  std::shared_ptr<End> host_;
  std::shared_ptr<End> app_;
};

}  // namespace velmora::engine
