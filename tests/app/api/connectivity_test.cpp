// The app's network watcher is the host's connectivity plug-in, reached over a real messenger.
#include "app/api/connectivity.h"

#include <gtest/gtest.h>

#include <QCoro/QCoroTask>
#include <optional>
#include <string>
#include <vector>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/platform/connectivity_plugin.h"
#include "tests/support/event_loop.h"

namespace velmora::api {
namespace {

using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;
using Kinds = std::vector<ConnectivityKind>;

// The kinds of a watcher's currentKinds(), or nothing when it failed.
std::optional<Kinds> readKinds(Connectivity& watcher) {
  std::optional<Kinds> out;
  bool done = false;
  // Takes all it needs as parameters, which are copied into the coroutine's frame; captures would
  // stay in the lambda object. A failure leaves the result empty, and the flag is set on both
  // paths so that the wait below ends either way.
  auto read = [](Connectivity* w, std::optional<Kinds>* into, bool* finished) -> QCoro::Task<> {
    try {
      auto reading = w->currentKinds();
      *into = co_await reading;
    } catch (...) {
    }
    *finished = true;
  };
  auto task = read(&watcher, &out, &done);
  EXPECT_TRUE(processEventsUntil([&] { return done; }));
  return out;
}

// Keeps the order and any repeats of the names, so comparing with the watcher's answer covers
// those as well.
Kinds mapped(const std::vector<std::string>& names) {
  Kinds out;
  for (const auto& n : names) out.push_back(HostConnectivity::kindNamed(n));
  return out;
}

TEST(HostConnectivityTest, ReadsThePluginsNames) {
  // A name outside the known ones, like the last row, becomes Other instead of an error or None,
  // so it still counts as a connection.
  const struct {
    const char* name;
    ConnectivityKind kind;
  } cases[] = {
      {"wifi", ConnectivityKind::Wifi}, {"ethernet", ConnectivityKind::Ethernet},
      {"vpn", ConnectivityKind::Vpn},   {"other", ConnectivityKind::Other},
      {"none", ConnectivityKind::None}, {"carrier-pigeon", ConnectivityKind::Other},
  };
  for (const auto& c : cases) EXPECT_EQ(HostConnectivity::kindNamed(c.name), c.kind) << c.name;
}

TEST(HostConnectivityTest, AnswersWhatThePluginSeesAndReportsItsStream) {
  engine::Messenger messenger;
  engine::PluginRegistrar registrar(host::kConnectivityPluginName, messenger.hostEnd(), nullptr);
  auto plugin = host::RegisterConnectivityPlugin(&registrar);
  // Worked out from the machine the test runs on, so it holds with whatever network is there,
  // provided that does not change during the test.
  const Kinds expected =
      mapped(host::ConnectionKinds(host::CurrentReachability(), host::CurrentInterfaces()));
  {
    // The inner scope ends the watcher while messenger and plug-in still exist; the drain after it
    // lets the messages of its going away be handled.
    HostConnectivity watcher(messenger.appEnd());
    std::vector<Kinds> reported;
    QObject::connect(&watcher, &Connectivity::changed,
                     [&](const Kinds& kinds) { reported.push_back(kinds); });
    EXPECT_EQ(readKinds(watcher), expected);
    // Listening starts at construction; the plug-in sends the kinds it sees at once.
    ASSERT_TRUE(processEventsUntil([&] { return !reported.empty(); }));
    EXPECT_EQ(reported.front(), expected);
  }
  drainEvents();
}

TEST(HostConnectivityTest, ReportsEveryChangeTheHostSends) {
  engine::Messenger messenger;
  // A host end that streams what the test tells it to.
  engine::EventChannel events(messenger.hostEnd(), "tarnwick/connectivity_status");
  // Filled when the watcher starts to listen and emptied when it cancels, so a null sink means
  // that nobody listens. Both waits below rely on that.
  std::unique_ptr<engine::EventSink> sink;
  engine::StreamHandler handler;
  handler.onListen =
      [&](const engine::EncodableValue&,
          std::unique_ptr<engine::EventSink> s) -> std::optional<engine::StreamHandlerError> {
    sink = std::move(s);
    return std::nullopt;
  };
  handler.onCancel =
      [&](const engine::EncodableValue&) -> std::optional<engine::StreamHandlerError> {
    sink.reset();
    return std::nullopt;
  };
  events.setStreamHandler(std::move(handler));
  {
    HostConnectivity watcher(messenger.appEnd());
    std::vector<Kinds> reported;
    QObject::connect(&watcher, &Connectivity::changed,
                     [&](const Kinds& kinds) { reported.push_back(kinds); });
    // The request to listen travels through the messenger and arrives only as events are
    // processed; sending earlier would use a null sink.
    ASSERT_TRUE(processEventsUntil([&] { return sink != nullptr; }));
    sink->success(engine::EncodableList{engine::EncodableValue(std::string("wifi"))});
    sink->success(engine::EncodableList{engine::EncodableValue(std::string("ethernet")),
                                        engine::EncodableValue(std::string("vpn"))});
    sink->success(engine::EncodableValue(std::string("not a list")));  // dropped with a warning
    sink->success(engine::EncodableList{engine::EncodableValue(std::string("none"))});
    // Four events went out and three reports are expected. With "none" as the third, the malformed
    // event in between has produced no report at all, not even an empty one.
    ASSERT_TRUE(processEventsUntil([&] { return reported.size() == 3; }));
    EXPECT_EQ(reported[0], (Kinds{ConnectivityKind::Wifi}));
    EXPECT_EQ(reported[1], (Kinds{ConnectivityKind::Ethernet, ConnectivityKind::Vpn}));
    EXPECT_EQ(reported[2], (Kinds{ConnectivityKind::None}));
  }
  // The watcher stops listening as it goes.
  EXPECT_TRUE(processEventsUntil([&] { return sink == nullptr; }));
  // The handler's lambdas refer to sink, a local that is destroyed before the channel, so the
  // handler is taken off first.
  events.setStreamHandler({});
  drainEvents();
}

TEST(HostConnectivityTest, FailsWhenNoPluginAnswers) {
  engine::Messenger messenger;
  HostConnectivity watcher(messenger.appEnd());
  // currentKinds() has to end with an exception here. If it stayed pending, readKinds() would
  // record a failure of its own when its wait gives up.
  EXPECT_EQ(readKinds(watcher), std::nullopt);
  drainEvents();
}

}  // namespace
}  // namespace velmora::api
