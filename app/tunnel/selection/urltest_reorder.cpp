/*
 * Each urltest group's members are sorted by a rank taken from the plan, and only groups whose
 * order really changes are written into a copy of the document. That copy is then compared with
 * the original and validated before it is handed out. The result starts as Refused, so every early
 * return is a refusal.
 */
#include "app/tunnel/selection/urltest_reorder.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/tunnel/config/config_validation.h"

namespace velmora::selection {

using common::Json;

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

// The copy may differ from the document only in the order of urltest members.
bool onlyUrltestOrderChanged(const Json& original, const Json& copy) {
  // Equal sizes, with every original key found in the copy, mean that no key was added.
  if (original.size() != copy.size()) return false;
  for (auto it = original.begin(); it != original.end(); ++it) {
    auto other = copy.find(it.key());
    if (other == copy.end()) return false;
    if (it.key() != "outbounds" && it->dump() != other->dump()) return false;
  }
  const Json& a = original["outbounds"];
  const Json& b = copy["outbounds"];
  if (!a.is_array() || !b.is_array() || a.size() != b.size()) return false;
  // Outbounds are compared by position, so a moved outbound fails as well.
  for (size_t i = 0; i < a.size(); ++i) {
    const Json& x = a[i];
    const Json& y = b[i];
    if (!x.is_object() || !y.is_object()) return false;
    if (x.value("tag", Json()) != y.value("tag", Json()) || x.size() != y.size()) return false;
    const bool urltest = x.contains("type") && x["type"] == "urltest";
    for (auto it = x.begin(); it != x.end(); ++it) {
      auto other = y.find(it.key());
      if (other == y.end()) return false;
      if (urltest && it.key() == "outbounds") {
        if (!it->is_array() || !other->is_array()) return false;
        std::vector<std::string> p, q;
        for (const Json& m : *it) p.push_back(m.dump());
        for (const Json& m : *other) q.push_back(m.dump());
        // Sorting both lists compares them with duplicates counted: a, b, b matches b, a, b but
        // not a, a, b.
        std::sort(p.begin(), p.end());
        std::sort(q.begin(), q.end());
        if (p != q) return false;
      } else if (it->dump() != other->dump()) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

UrltestReorder applyUrltestReorder(const Json& document, const ReorderPlan& plan) {
  UrltestReorder out;
  if (!plan.ok) return out;
  const auto model = parseCoreConfig(document);
  if (!model) return out;

  std::map<QString, int> priority;
  // The index in the plan is the priority, and a smaller one wins. Tags that are not nodes here
  // leave gaps, which do no harm: x, gone, y gives x 0 and y 2.
  for (int i = 0; i < plan.promoted.size(); ++i)
    if (model->node(plan.promoted[i])) priority[plan.promoted[i]] = i;
  const bool groupPriorities = plan.stage < 2 && !priority.empty();

  // Smallest priority reachable through a group; none compares larger than every priority.
  std::map<QString, std::optional<int>> memo;
  // Groups on the current descent; without it, groups that contain each other would recurse
  // without end.
  std::set<QString> path;
  std::function<std::optional<int>(const QString&)> groupPriority =
      [&](const QString& tag) -> std::optional<int> {
    if (model->node(tag)) {
      auto p = priority.find(tag);
      return p == priority.end() ? std::nullopt : std::optional<int>(p->second);
    }
    auto group = model->groupsByTag.find(tag);
    // A locked group yields no priority, so the promoted nodes inside it do not pull it forward in
    // other groups.
    if (group == model->groupsByTag.end() || plan.locked.count(tag)) return std::nullopt;
    if (auto m = memo.find(tag); m != memo.end()) return m->second;
    if (path.count(tag)) return std::nullopt;
    path.insert(tag);
    std::optional<int> best;
    for (const QString& member : group->second.members) {
      const auto p = groupPriority(member);
      if (p && (!best || *p < *best)) best = p;
    }
    path.erase(tag);
    memo[tag] = best;
    return best;
  };

  std::map<QString, QStringList> newMembers;
  // Other group types are only walked through for their priority; their own order stays.
  for (const auto& [tag, group] : model->groupsByTag) {
    if (group.type != QStringLiteral("urltest")) continue;
    struct Slot {
      // cls is 0 for the front, 1 for the middle and 2 for the back; key orders the front; j is
      // the old position.
      int cls, key, j;
    };
    std::vector<Slot> order;
    for (int j = 0; j < group.members.size(); ++j) {
      const QString& m = group.members[j];
      // Tested before the failed set, so a node in both counts as promoted.
      if (model->node(m) && priority.count(m)) {
        order.push_back({0, priority[m], j});
      } else if (model->node(m) && plan.failed.count(m)) {
        order.push_back({2, 0, j});
      } else if (!model->node(m) && groupPriorities && model->isGroup(m)) {
        const auto p = groupPriority(m);
        order.push_back(p ? Slot{0, *p, j} : Slot{1, 0, j});
      } else {
        order.push_back({1, 0, j});
      }
    }
    // With members a, b, c, d, c promoted and a failed, the slots are a(2,0,0), b(1,0,1),
    // c(0,0,2), d(1,0,3), which sort to c, b, d, a. A group and its best node have equal keys, so
    // the one listed earlier stays ahead.
    std::stable_sort(order.begin(), order.end(), [](const Slot& a, const Slot& b) {
      if (a.cls != b.cls) return a.cls < b.cls;
      if (a.key != b.key) return a.key < b.key;
      return a.j < b.j;
    });
    bool moved = false;
    QStringList sorted;
    for (size_t i = 0; i < order.size(); ++i) {
      sorted.push_back(group.members[order[i].j]);
      if (order[i].j != int(i)) moved = true;
    }
    if (moved) newMembers[tag] = sorted;
  }
  if (newMembers.empty()) {
    out.kind = UrltestReorder::Kind::Unchanged;
    return out;
  }

  // The original must stay untouched, as both checks below compare against it.
  Json copy = Json::parse(document.dump());
  for (Json& outbound : copy["outbounds"]) {
    if (!outbound.is_object() || !outbound.contains("tag") || !outbound["tag"].is_string())
      continue;
    auto list = newMembers.find(QString::fromStdString(outbound["tag"].get<std::string>()));
    if (list == newMembers.end()) continue;
    Json members = Json::array();
    for (const QString& m : list->second) members.push_back(utf8(m));
    outbound["outbounds"] = members;
  }

  if (!onlyUrltestOrderChanged(document, copy)) return out;
  const auto before = tunnel::validateCoreConfig(document);
  // Problems the original already had do not block the rewrite; a message with a different text
  // counts as new.
  const std::set<std::string> known(before.begin(), before.end());
  for (const std::string& problem : tunnel::validateCoreConfig(copy))
    if (!known.count(problem)) return out;
  out.kind = UrltestReorder::Kind::Rewritten;
  out.document = std::move(copy);
  return out;
}

}  // namespace velmora::selection
