// Applies a reorder plan to the automatic ("urltest") groups of a configuration: promoted nodes
// move to the front in promotion order, groups that hold a promoted node follow them at the
// priority of their best node (stages 0 and 1), failed nodes move to the back, and every other
// member keeps its place in between. The rewrite is refused unless it changed nothing but the
// order of urltest members and brought no new validation problem.
#pragma once

#include "app/common/json/json_variant.h"
#include "app/tunnel/selection/reorder_plan.h"

namespace velmora::selection {

struct UrltestReorder {
  enum class Kind { Refused, Unchanged, Rewritten };
  Kind kind = Kind::Refused;
  common::Json document;  // the rewritten copy, for Rewritten
};

UrltestReorder applyUrltestReorder(const common::Json& document, const ReorderPlan& plan);

}  // namespace velmora::selection
