/*
 * Runs method calls and event streams between the two ends of one messenger, both held by the same
 * test. A call or a listen is only queued, so a test sends, pumps the event loop with
 * processEventsUntil, and then checks what its callbacks collected. The handlers often keep the
 * result or sink they are given, and the test answers through it later: from a worker thread,
 * after a cancel, or once the messenger is destroyed. Replies and events are expected in sending
 * order.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <thread>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "tests/support/event_loop.h"

namespace velmora::engine {
namespace {

using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;

// Needs a QCoreApplication to exist, since the main thread is taken to be the one that object
// lives in.
bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

// The messenger is declared first so that it is built before the channels using its ends and
// destroyed after them. Both channels carry the same name, which is what pairs a call with its
// handler.
struct Fixture : ::testing::Test {
  Messenger messenger;
  MethodChannel host{messenger.hostEnd(), "test/methods"};
  MethodChannel app{messenger.appEnd(), "test/methods"};
};

TEST_F(Fixture, MethodCallRoundTripIsAsynchronous) {
  host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    EXPECT_TRUE(onMainThread());
    // One branch for each kind of response, so the three calls below cover success, error and not
    // implemented.
    if (call.method == "echo")
      result->success(call.arguments);
    else if (call.method == "fail")
      result->error("BAD", "went wrong", EncodableValue(int32_t{3}));
    else
      result->notImplemented();
  });

  std::vector<MethodResponse> answers;
  app.invokeMethod("echo", EncodableValue("hello"),
                   [&](const MethodResponse& r) { answers.push_back(r); });
  app.invokeMethod("fail", {}, [&](const MethodResponse& r) { answers.push_back(r); });
  app.invokeMethod("other", {}, [&](const MethodResponse& r) { answers.push_back(r); });
  // Nothing is delivered inside the call itself.
  EXPECT_TRUE(answers.empty());

  // Stops the test if a reply is missing, because the indexed reads below need all three. They
  // also rely on replies arriving in call order.
  ASSERT_TRUE(processEventsUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers[0].kind, MethodResponse::Kind::Success);
  EXPECT_EQ(answers[0].value.as<std::string>(), "hello");
  EXPECT_EQ(answers[1].kind, MethodResponse::Kind::Error);
  EXPECT_EQ(answers[1].errorCode, "BAD");
  EXPECT_EQ(answers[1].errorMessage, "went wrong");
  EXPECT_TRUE(answers[1].errorDetails == EncodableValue(int32_t{3}));
  EXPECT_EQ(answers[2].kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(Fixture, NoHandlerOrRemovedHandlerMeansNotImplemented) {
  std::vector<MethodResponse::Kind> kinds;
  app.invokeMethod("x", {}, [&](const MethodResponse& r) { kinds.push_back(r.kind); });
  // Waits for the first answer before a handler exists, so kinds[0] can only come from the call
  // without one.
  ASSERT_TRUE(processEventsUntil([&] { return kinds.size() == 1; }));

  bool ran = false;
  host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> r) {
    ran = true;
    r->success();
  });
  // The handler is looked up on delivery, not on sending. No event may be processed between this
  // call and the removal, or the handler would run.
  app.invokeMethod("x", {}, [&](const MethodResponse& r) { kinds.push_back(r.kind); });
  host.setMethodCallHandler({});  // removed while the message is in flight: it is dropped
  ASSERT_TRUE(processEventsUntil([&] { return kinds.size() == 2; }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(kinds[0], MethodResponse::Kind::NotImplemented);
  EXPECT_EQ(kinds[1], MethodResponse::Kind::NotImplemented);
}

TEST_F(Fixture, UnansweredResultAnswersNotImplemented) {
  // The result is owned by the handler's parameter and dies when the handler returns, so the
  // answer has to come from its destruction. Without that the caller would wait for a reply that
  // no one can send any more.
  host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
  std::optional<MethodResponse::Kind> kind;
  app.invokeMethod("x", {}, [&](const MethodResponse& r) { kind = r.kind; });
  ASSERT_TRUE(processEventsUntil([&] { return kind.has_value(); }));
  EXPECT_EQ(*kind, MethodResponse::Kind::NotImplemented);
}

TEST_F(Fixture, UnreadableCallIsAnsweredWithAnError) {
  bool ran = false;
  host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult>) { ran = true; });
  std::optional<MethodResponse> answer;
  // Goes below MethodChannel, which would encode a proper call, to send a single byte that is no
  // known value tag.
  messenger.appEnd()->send("test/methods", Bytes{0x0f}, [&](std::optional<Bytes> reply) {
    // A failed assertion leaves only this callback; answer then stays empty and the wait below
    // fails the test.
    ASSERT_TRUE(reply);
    answer = StandardMethodCodec::decodeEnvelope(*reply);
  });
  ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
  EXPECT_FALSE(ran);
  EXPECT_EQ(answer->errorCode, "BAD_CALL");
}

TEST_F(Fixture, AnswersFromAWorkerThreadArriveInOrderOnTheMainThread) {
  constexpr int kCalls = 200;
  std::vector<std::unique_ptr<MethodResult>> pending;
  // Keeps each result unanswered so that another thread can answer it later.
  host.setMethodCallHandler(
      [&](const MethodCall&, std::unique_ptr<MethodResult> r) { pending.push_back(std::move(r)); });
  std::vector<int> order;
  bool allOnMain = true;
  for (int i = 0; i < kCalls; ++i)
    app.invokeMethod("n", EncodableValue(int32_t{i}), [&](const MethodResponse& r) {
      allOnMain = allOnMain && onMainThread();
      order.push_back(r.value.as<int32_t>());
    });
  // All results must be in before the worker starts: the vector no longer grows while the worker
  // reads it, and pending[i] belongs to call i.
  ASSERT_TRUE(processEventsUntil([&] { return pending.size() == kCalls; }));

  std::thread worker([&] {
    for (int i = 0; i < kCalls; ++i) pending[i]->success(EncodableValue(int32_t{i}));
  });
  // Joined before the loop is pumped again, so success() has to queue its answer and return. If it
  // waited for the main thread, this join would deadlock.
  worker.join();
  ASSERT_TRUE(processEventsUntil([&] { return order.size() == kCalls; }));
  EXPECT_TRUE(allOnMain);
  for (int i = 0; i < kCalls; ++i) EXPECT_EQ(order[i], i);
}

TEST(Messenger, RepliesAfterTheMessengerIsGoneAreDropped) {
  // Declared outside the block so that the result outlives the messenger it came from.
  std::unique_ptr<MethodResult> kept;
  int answered = 0;
  {
    Messenger messenger;
    // The channel is a temporary, yet its handler must stay registered with the messenger for the
    // wait below to succeed.
    MethodChannel(messenger.hostEnd(), "c")
        .setMethodCallHandler(
            [&](const MethodCall&, std::unique_ptr<MethodResult> r) { kept = std::move(r); });
    MethodChannel(messenger.appEnd(), "c").invokeMethod("x", {}, [&](const MethodResponse&) {
      ++answered;
    });
    ASSERT_TRUE(processEventsUntil([&] { return kept != nullptr; }));
  }
  std::thread([&] { kept->success(); }).join();
  // Gives a wrongly queued reply the chance to run; checking the count without this could pass too
  // early.
  drainEvents();
  EXPECT_EQ(answered, 0);
}

// The producer's stream handler records what the host side sees (listens, cancels, the current
// sink), while callbacks() records what the listening side receives.
struct EventFixture : ::testing::Test {
  Messenger messenger;
  EventChannel producer{messenger.hostEnd(), "test/events"};
  EventChannel listener{messenger.appEnd(), "test/events"};
  std::unique_ptr<EventSink> sink;
  int listens = 0;
  int cancels = 0;
  std::vector<std::string> events;
  std::vector<std::string> errors;
  int done = 0;

  void SetUp() override {
    StreamHandler handler;
    handler.onListen = [this](const EncodableValue&,
                              std::unique_ptr<EventSink> s) -> std::optional<StreamHandlerError> {
      ++listens;
      // Sent before onListen has returned, so each stream must deliver an event emitted while it
      // is still being opened.
      s->success(EncodableValue("at-listen"));
      // Replaces the sink of an earlier listen and destroys it, unless the test has moved it away
      // first.
      sink = std::move(s);
      // No error means the stream is accepted.
      return std::nullopt;
    };
    handler.onCancel = [this](const EncodableValue&) -> std::optional<StreamHandlerError> {
      ++cancels;
      return std::nullopt;
    };
    producer.setStreamHandler(std::move(handler));
  }

  // The vector is held by pointer and must outlive the stream. Errors and the end of the stream go
  // to the fixture's own fields, whichever vector is passed.
  StreamCallbacks callbacks(std::vector<std::string>* into) {
    return StreamCallbacks{
        [into](const EncodableValue& e) { into->push_back(e.as<std::string>()); },
        [this](const MethodResponse& r) { errors.push_back(r.errorCode); }, [this] { ++done; }};
  }
};

TEST_F(EventFixture, ListenDeliversEventsInOrderFromAnyThread) {
  listener.listen({}, callbacks(&events));
  ASSERT_TRUE(processEventsUntil([&] { return sink != nullptr; }));
  std::thread worker([&] {
    for (int i = 0; i < 50; ++i) sink->success(EncodableValue(std::to_string(i)));
    // An error does not close the stream: the end that follows must still arrive.
    sink->error("CORE", "bad");
    sink->endOfStream();
    sink->success(EncodableValue("after-end"));
  });
  worker.join();
  ASSERT_TRUE(processEventsUntil([&] { return done == 1; }));
  // One event from onListen plus the worker's 50, so number i is found at index i + 1.
  ASSERT_EQ(events.size(), 51u);
  EXPECT_EQ(events[0], "at-listen");
  for (int i = 0; i < 50; ++i) EXPECT_EQ(events[i + 1], std::to_string(i));
  EXPECT_EQ(errors, std::vector<std::string>{"CORE"});
  // Lets "after-end" arrive if it was queued, then counts again.
  drainEvents();
  EXPECT_EQ(events.size(), 51u);
}

TEST_F(EventFixture, SecondListenReplacesTheFirstStream) {
  std::vector<std::string> first, second;
  listener.listen({}, callbacks(&first));
  // Waits for both conditions, because the handler counts the listen before its first event
  // reaches the listener.
  ASSERT_TRUE(processEventsUntil([&] { return listens == 1 && !first.empty(); }));
  EventSink* oldSink = sink.get();
  // Moved out so that the next onListen does not destroy the old sink; the raw pointer stays valid
  // because only the ownership changes.
  auto keepOld = std::move(sink);

  listener.listen({}, callbacks(&second));
  ASSERT_TRUE(processEventsUntil([&] { return listens == 2 && !second.empty(); }));
  // The second listen alone makes the host cancel the first stream; the test does not call
  // cancel().
  EXPECT_EQ(cancels, 1);
  // Sent before "fresh", so once that has arrived a leaked "stale" would already show in one of
  // the vectors.
  oldSink->success(EncodableValue("stale"));
  sink->success(EncodableValue("fresh"));
  ASSERT_TRUE(processEventsUntil([&] { return second.size() == 2; }));
  EXPECT_EQ(first, std::vector<std::string>{"at-listen"});
  EXPECT_EQ(second, (std::vector<std::string>{"at-listen", "fresh"}));
}

TEST_F(EventFixture, CancelStopsTheStream) {
  listener.listen({}, callbacks(&events));
  ASSERT_TRUE(processEventsUntil([&] { return sink != nullptr; }));
  listener.cancel();
  // The listening side stops at once, before the host has been told.
  EXPECT_FALSE(listener.listening());
  ASSERT_TRUE(processEventsUntil([&] { return cancels == 1; }));
  // The fixture still owns the sink after the cancel, but what is sent through it must no longer
  // reach the listener.
  sink->success(EncodableValue("late"));
  drainEvents();
  EXPECT_EQ(events, std::vector<std::string>{"at-listen"});
}

TEST_F(EventFixture, CancelWithoutAStreamIsAnError) {
  std::optional<MethodResponse> answer;
  // Stream control travels as ordinary method calls on the channel's name, so a plain
  // MethodChannel can send a cancel that no listen came before.
  MethodChannel(messenger.appEnd(), "test/events")
      .invokeMethod("cancel", {}, [&](const MethodResponse& r) { answer = r; });
  ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(answer->kind, MethodResponse::Kind::Error);
  EXPECT_EQ(cancels, 0);
}

TEST(EventChannelLifetime, SinkOutlivingTheMessengerIsHarmless) {
  std::unique_ptr<EventSink> sink;
  {
    Messenger messenger;
    EventChannel producer(messenger.hostEnd(), "e");
    EventChannel listener(messenger.appEnd(), "e");
    StreamHandler handler;
    handler.onListen = [&](const EncodableValue&,
                           std::unique_ptr<EventSink> s) -> std::optional<StreamHandlerError> {
      sink = std::move(s);
      return std::nullopt;
    };
    producer.setStreamHandler(std::move(handler));
    // No callbacks are given: the listen serves only to obtain a sink.
    listener.listen({}, {});
    ASSERT_TRUE(processEventsUntil([&] { return sink != nullptr; }));
  }
  // There is nothing to compare afterwards: the test passes if neither the calls from another
  // thread nor the pumped events crash.
  std::thread([&] {
    sink->success(EncodableValue("late"));
    sink->endOfStream();
  }).join();
  drainEvents();
}

}  // namespace
}  // namespace velmora::engine
