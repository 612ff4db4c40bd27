// What a pre-start decision works with: the outcome kept of one probe, the plan that says which
// nodes to move to the front and the back of the automatic groups, and the logged record of one
// decision.
#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>

#include "app/tunnel/selection/probe_model.h"

namespace velmora::selection {

struct ProbeOutcome {
  bool ok = false;
  std::optional<int64_t> latency;

  static ProbeOutcome failure() { return {}; }
  friend bool operator==(const ProbeOutcome&, const ProbeOutcome&) = default;
};

using ProbeOutcomes = std::map<QString, ProbeOutcome>;  // by node key

struct ReorderPlan {
  bool ok = false;
  QString reason;
  int stage = 0;
  QStringList promoted;      // node tags, best first
  std::set<QString> failed;  // node tags
  std::set<QString> locked;  // group tags

  static ReorderPlan refused(const QString& reason, int stage = 0) {
    ReorderPlan plan;
    plan.reason = reason;
    plan.stage = stage;
    return plan;
  }
};

struct ConnectDecision {
  bool reordered = false;
  QString reason;
  int stage = 0;
  int promoted = 0;
  int failedLast = 0;
  int nodes = 0;

  // "reordered=false reason=no-nodes stage=0 promoted=0 failed-last=0 nodes=0"
  QString text() const;
};

// How many reachable nodes a plan promotes at a stage: 3, 6, then none.
int promotedAtStage(int stage);

// The plan for `entry` from the fresh outcomes. Pure.
ReorderPlan planReorder(const QString& entry, const std::function<bool(const QString&)>& isLocked,
                        int stage, const CoreConfigGraph& model, const ProbeOutcomes& outcomes);

}  // namespace velmora::selection
