/*
 * Keeps one process-wide hook pointer without owning it; install overwrites it and current returns
 * it as is.
 */
#include "app/tunnel/config/connect_decision_hook.h"

namespace velmora::tunnel {
namespace {
ConnectDecisionHook* installed = nullptr;
}  // namespace

ConnectDecisionHook* ConnectDecisionHook::current() { return installed; }
void ConnectDecisionHook::install(ConnectDecisionHook* hook) { installed = hook; }

}  // namespace velmora::tunnel
