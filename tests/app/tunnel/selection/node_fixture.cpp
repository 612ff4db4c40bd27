#include "tests/app/tunnel/selection/node_fixture.h"

namespace velmora::selection::testing {
namespace {

// Stops the stand-in and removes its folder once every test has run.
class NodeEnvironmentCleanup : public ::testing::Environment {
 public:
  void TearDown() override { NodeEnvironment::release(); }
};

[[maybe_unused]] ::testing::Environment* const kCleanup =
    ::testing::AddGlobalTestEnvironment(new NodeEnvironmentCleanup);

}  // namespace
}  // namespace velmora::selection::testing
