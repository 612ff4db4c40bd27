// The process-wide slot for the shell's session-expired prompt: the root view fills it when it
// starts, and the API service's unauthorised callback calls it when it is filled.
#pragma once

#include <functional>

namespace velmora::api {

void setSessionPromptHook(std::function<void()> hook);  // an empty function clears the slot
const std::function<void()>& sessionPromptHook();

}  // namespace velmora::api
