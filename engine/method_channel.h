// Method calls over a named channel, encoded with the standard method codec. The same class
// serves both ends: the side that answers installs a handler, the side that asks invokes.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

namespace velmora::engine {

// Answers one call exactly once, from any thread. Destroyed unanswered, it answers
// "not implemented" so that the caller never waits forever.
class MethodResult {
 public:
  explicit MethodResult(BinaryReply reply);
  ~MethodResult();
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;

  void success(const EncodableValue& value = {});
  void error(const std::string& code, const std::string& message = {},
             const EncodableValue& details = {});
  void notImplemented();
  bool answered() const { return answered_; }

 private:
  void reply(Bytes bytes);
  BinaryReply reply_;
  bool answered_ = false;
};

using MethodCallHandler =
    std::function<void(const MethodCall& call, std::unique_ptr<MethodResult> result)>;
using MethodResponseCallback = std::function<void(const MethodResponse& response)>;

class MethodChannel {
 public:
  MethodChannel(BinaryMessenger* messenger, std::string name);
  ~MethodChannel();

  const std::string& name() const { return name_; }
  // A call that cannot be decoded is answered with the error "BAD_CALL"; the handler is not run.
  void setMethodCallHandler(MethodCallHandler handler);
  // The callback (may be empty) runs on the main thread. No answer at all (no handler on the
  // other end) and an unreadable answer both arrive as not implemented / "BAD_REPLY".
  void invokeMethod(const std::string& method, const EncodableValue& arguments = {},
                    MethodResponseCallback onResponse = {});

 private:
  BinaryMessenger* messenger_;
  std::string name_;
};

}  // namespace velmora::engine
