// Loads the signed-in user's notices once any load the sign-in started in the background has
// ended (a load asked for while one runs answers false at once).
#pragma once

#include "tests/app/state/provider_fixture.h"

namespace velmora::community::testing {

inline bool loadNoticesAfterSignIn(state::testing::ProviderTest& t) {
  if (!t.driveUntil([&] { return !t.provider->isLoadingNotices(); })) return false;
  return t.drive(t.provider->loadNotices());
}

}  // namespace velmora::community::testing
