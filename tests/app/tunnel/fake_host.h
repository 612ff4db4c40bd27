// A scripted host end of the two tunnel channels: each core method answers as the test says
// (default: not handled), every call is recorded, and the status stream can be opened, fed and
// closed at will. Plus a helper that runs a coroutine to its end on the event loop.
#pragma once

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "tests/support/event_loop.h"

namespace velmora::tunnel::testing {

using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodResult;

// How the host answers one method.
struct Answer {
  // An Answer built without arguments refuses the call as not implemented, the same as a method
  // that has no entry.
  enum class Kind { Success, Error, NotImplemented, Never } kind = Kind::NotImplemented;
  EncodableValue value;
  std::string code;
  static Answer ok(EncodableValue v) { return {Kind::Success, std::move(v), {}}; }
  static Answer error(std::string code) { return {Kind::Error, {}, std::move(code)}; }
  static Answer none() { return {Kind::NotImplemented, {}, {}}; }
  // Holds the result until the test answers it through pending().
  static Answer never() { return {Kind::Never, {}, {}}; }
};

class FakeHost {
 public:
  // With withStatus false the status channel has no handler until the test calls openStatus(),
  // which lets a test begin without the stream.
  explicit FakeHost(engine::BinaryMessenger* hostEnd, bool withStatus = true)
      : core_(hostEnd, "com.tarnwick.velmora/core"),
        status_(hostEnd, "com.tarnwick.velmora/status") {
    // Each call is recorded before it is answered, so count() includes refused and held calls too.
    // The answers are looked up at call time, so a test may change one between two calls.
    core_.setMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> r) {
      calls.push_back(call.method);
      arguments.push_back(call.arguments);
      auto it = answers.find(call.method);
      const Answer answer = it == answers.end() ? Answer::none() : it->second;
      switch (answer.kind) {
        case Answer::Kind::Success:
          r->success(answer.value);
          break;
        case Answer::Kind::Error:
          // The message is fixed; tests tell errors apart by their code.
          r->error(answer.code, "refused");
          break;
        case Answer::Kind::NotImplemented:
          r->notImplemented();
          break;
        case Answer::Kind::Never:
          // Ownership of the result moves to the list, so it outlives this handler and the test
          // can complete it later.
          pending.emplace_back(call.method, std::move(r));
          break;
      }
    });
    if (withStatus) openStatus();
  }

  // Both handlers capture this, so they are taken off the channels before the members they use are
  // destroyed.
  ~FakeHost() {
    core_.setMethodCallHandler({});
    status_.setStreamHandler({});
  }
  // A copy's handlers would still point at the first object, so copying is ruled out.
  FakeHost(const FakeHost&) = delete;
  FakeHost& operator=(const FakeHost&) = delete;

  void openStatus() {
    engine::StreamHandler handler;
    handler.onListen = [this](const EncodableValue&, std::unique_ptr<engine::EventSink> sink)
        -> std::optional<engine::StreamHandlerError> {
      ++listens;
      // The sink must be stored before the first state goes out, because sendEvent() asserts that
      // it is there. An empty initialState leaves the new listener without a first event.
      sink_ = std::move(sink);
      if (!initialState.empty()) sendState(initialState);
      return std::nullopt;
    };
    handler.onCancel = [this](const EncodableValue&) -> std::optional<engine::StreamHandlerError> {
      ++cancels;
      // Dropping the sink makes listening() false, and sending fails the test until someone
      // listens again.
      sink_.reset();
      return std::nullopt;
    };
    status_.setStreamHandler(std::move(handler));
  }

  void sendState(const std::string& state) {
    sendEvent(EncodableValue(EncodableMap{{EncodableValue("type"), EncodableValue("status")},
                                          {EncodableValue("data"), EncodableValue(state)}}));
  }
  void sendEvent(const EncodableValue& event) {
    // ASSERT_TRUE leaves only this function, which is why it returns void; the calling test
    // carries on with the failure recorded.
    ASSERT_TRUE(sink_) << "nobody listens";
    sink_->success(event);
  }
  bool listening() const { return sink_ != nullptr; }
  int count(const std::string& method) const {
    int n = 0;
    for (const auto& c : calls) n += c == method;
    return n;
  }

  std::map<std::string, Answer> answers;
  std::vector<std::string> calls;
  std::vector<EncodableValue> arguments;
  std::vector<std::pair<std::string, std::unique_ptr<MethodResult>>> pending;
  // Read when a listener arrives, so a change affects the next listen and not a stream already
  // open.
  std::string initialState = "STOPPED";
  int listens = 0;
  int cancels = 0;

 private:
  engine::MethodChannel core_;
  engine::EventChannel status_;
  std::unique_ptr<engine::EventSink> sink_;
};

// Runs `task` on the event loop until it completes.
template <typename T>
T run(QCoro::Task<T> task) {
  // The optional lets T be a type without a default constructor.
  std::optional<T> result;
  bool done = false;
  // The callback refers to locals of this function, so the event loop has to run it before the
  // function returns.
  task.then([&](T value) {
    result.emplace(std::move(value));
    done = true;
  });
  EXPECT_TRUE(velmora::testing::processEventsUntil([&] { return done; }));
  return std::move(*result);
}

// A task without a value has nothing to hand back, so the flag alone marks its end.
inline void run(QCoro::Task<> task) {
  bool done = false;
  task.then([&] { done = true; });
  EXPECT_TRUE(velmora::testing::processEventsUntil([&] { return done; }));
}

}  // namespace velmora::tunnel::testing
