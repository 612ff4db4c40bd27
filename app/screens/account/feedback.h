// Haptic feedback before a tap's action. A desktop has none; the call stays so that the order of
// the steps reads as on a device with it.
#pragma once

namespace velmora::account {

inline void clickFeedback() {}

}  // namespace velmora::account
