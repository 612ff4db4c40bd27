/*
 * Turns probe outcomes into a plan of which nodes go first and which last. It ranks the nodes that
 * the entry reaches through unlocked groups and takes as many of the best as the stage allows.
 * When there is nothing to do, the answer is a refusal with its reason, and only an accepted plan
 * carries the locked groups. Nothing is moved here.
 */
#include "app/tunnel/selection/reorder_plan.h"

#include <algorithm>

namespace velmora::selection {

namespace {
// Replaces a missing latency in sorting, which puts such a node behind reachable ones measured
// below this value.
constexpr int64_t kUnknownLatencyMs = 1'073'741'824;
}

QString ConnectDecision::text() const {
  return QStringLiteral("reordered=%1 reason=%2 stage=%3 promoted=%4 failed-last=%5 nodes=%6")
      .arg(reordered ? QStringLiteral("true") : QStringLiteral("false"), reason)
      .arg(stage)
      .arg(promoted)
      .arg(failedLast)
      .arg(nodes);
}

int promotedAtStage(int stage) {
  if (stage <= 0) return 3;
  if (stage == 1) return 6;
  return 0;
}

ReorderPlan planReorder(const QString& entry, const std::function<bool(const QString&)>& isLocked,
                        int stage, const CoreConfigGraph& model, const ProbeOutcomes& outcomes) {
  if (!model.isGroup(entry))
    return ReorderPlan::refused(QStringLiteral("entry-not-a-group"), stage);
  std::set<QString> locked;
  for (const auto& [tag, group] : model.groupsByTag)
    if (isLocked && isLocked(tag)) locked.insert(tag);
  if (locked.count(entry)) return ReorderPlan::refused(QStringLiteral("entry-locked"), stage);

  // A node inside a locked group still counts if an unlocked path also leads to it.
  std::vector<ProbeNode> candidates =
      nodesReachableFrom(model, entry, [&](const QString& tag) { return locked.count(tag) != 0; });
  if (candidates.empty()) return ReorderPlan::refused(QStringLiteral("no-candidates"), stage);

  auto outcomeOf = [&](const ProbeNode& node) -> const ProbeOutcome* {
    auto it = outcomes.find(node.key());
    return it == outcomes.end() ? nullptr : &it->second;
  };
  // ok first, then unknown, then failed; ok ones by latency; then document order.
  auto rank = [&](const ProbeNode& node) {
    const ProbeOutcome* o = outcomeOf(node);
    if (!o) return 1;
    return o->ok ? 0 : 2;
  };
  // With A ok at 80 ms, B ok at 40 ms, C without an outcome and D failed, the order is B, A, C, D.
  // Rank 0 implies an outcome exists, so the latency lookups never follow a null pointer.
  std::stable_sort(candidates.begin(), candidates.end(),
                   [&](const ProbeNode& a, const ProbeNode& b) {
                     const int ra = rank(a), rb = rank(b);
                     if (ra != rb) return ra < rb;
                     if (ra == 0) {
                       const int64_t la = outcomeOf(a)->latency.value_or(kUnknownLatencyMs);
                       const int64_t lb = outcomeOf(b)->latency.value_or(kUnknownLatencyMs);
                       if (la != lb) return la < lb;
                     }
                     return a.index < b.index;
                   });

  QStringList reachable;
  for (const ProbeNode& node : candidates)
    if (rank(node) == 0) reachable.push_back(node.tag);
  if (reachable.isEmpty()) return ReorderPlan::refused(QStringLiteral("nothing-reachable"), stage);

  ReorderPlan plan;
  plan.stage = stage;
  // Of four reachable nodes, stage 0 takes the best three and stage 1 all four; from stage 2 on
  // the list is empty.
  plan.promoted = reachable.mid(0, promotedAtStage(stage));
  // Failures come from the whole model, so they include nodes that `entry` does not reach.
  for (const ProbeNode& node : model.nodes) {
    const ProbeOutcome* o = outcomeOf(node);
    if (o && !o->ok) plan.failed.insert(node.tag);
  }
  // Reached from stage 2 on when no node has failed.
  if (plan.promoted.isEmpty() && plan.failed.empty())
    return ReorderPlan::refused(QStringLiteral("nothing-to-reorder"), stage);
  plan.ok = true;
  plan.reason = QStringLiteral("ok");
  plan.locked = std::move(locked);
  return plan;
}

}  // namespace velmora::selection
