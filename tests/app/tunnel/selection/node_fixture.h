// The operator stand-in with its tunnel nodes on loopback listeners, started once per test
// program, and a probe connector routed to them that trusts the stand-in's CA.
#pragma once

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>

#include "app/tunnel/selection/routing/routed_probe_connector.h"
#include "tests/support/event_loop.h"
#include "tools/operator-standin/standin.h"

namespace velmora::selection::testing {

using velmora::testing::drainEvents;
using velmora::testing::processEventsUntil;
namespace si = velmora::standin;

// Tokyo, Singapore and Frankfurt, as the stand-in's servers name them.
inline const QString kTokyo = QStringLiteral("tyo1.nodes.velmora.test");
inline const QString kSingapore = QStringLiteral("sin1.nodes.velmora.test");
inline const QString kFrankfurt = QStringLiteral("fra1.nodes.velmora.test");

class NodeEnvironment {
 public:
  static NodeEnvironment& get() {
    if (!instance()) instance().reset(new NodeEnvironment());
    return *instance();
  }
  // Stops the stand-in and removes its folder; the program's test environment calls it last.
  static void release() { instance().reset(); }

  si::OperatorStandin& standin() { return *standin_; }
  si::NodeListeners& nodes() { return standin_->nodes(); }
  RoutedProbeConnector& connector() { return *connector_; }

  void set(const QString& host, si::NodeMode mode, int delayMs = 0) {
    ASSERT_TRUE(nodes().set(host.toStdString(), {mode, delayMs})) << host.toStdString();
  }
  si::NodeStats stats(const QString& host) { return nodes().stats(host.toStdString()); }
  // Waits until the node has no open connection left.
  bool allClosed(const QString& host) {
    return processEventsUntil([&] { return stats(host).open == 0; }, 5000);
  }

 private:
  NodeEnvironment() {
    dir_ = std::make_unique<QTemporaryDir>();
    standin_ = std::make_unique<si::OperatorStandin>(
        si::StandinOptions{dir_->path().toStdString() + "/state", 0});
    standin_->start();
    std::vector<QString> entries;
    for (const auto& e : standin_->probeConnectTo()) entries.push_back(QString::fromStdString(e));
    connector_ =
        std::make_unique<RoutedProbeConnector>(entries, QString::fromStdString(standin_->caPath()));
  }
  static std::unique_ptr<NodeEnvironment>& instance() {
    static std::unique_ptr<NodeEnvironment> env;
    return env;
  }
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<si::OperatorStandin> standin_;
  std::unique_ptr<RoutedProbeConnector> connector_;
};

}  // namespace velmora::selection::testing
