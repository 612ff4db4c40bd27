/*
 * Keeps one callback in a function-local static, created on first use and empty until the setter
 * fills it.
 */
#include "app/api/service/session_prompt_hook.h"

namespace velmora::api {
namespace {
std::function<void()>& slot() {
  static std::function<void()> hook;
  return hook;
}
}  // namespace

void setSessionPromptHook(std::function<void()> hook) { slot() = std::move(hook); }
const std::function<void()>& sessionPromptHook() { return slot(); }

}  // namespace velmora::api
