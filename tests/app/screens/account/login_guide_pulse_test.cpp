/*
 * Checks the pulse's arcs as plain data, without painting: their turn, their shimmer and the
 * circle they lie on follow from the width, the height and one value, tried at 0, 0.5 and 1.
 */
#include "app/screens/account/profile/login_guide_pulse.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::account {
namespace {

TEST(LoginGuidePulseTest, ArcsTurnAndShimmerWithTheValue) {
  const auto at0 = LoginGuidePulse::arcs(56, 56, 0);
  ASSERT_EQ(at0.size(), 16u);
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(at0[j].bounds, QRectF(4, 4, 48, 48)) << j;  // r = w / 2 - 4 around the centre
    EXPECT_NEAR(at0[j].startAngle, j * 0.39, 1e-12) << j;
    EXPECT_DOUBLE_EQ(at0[j].sweepAngle, 0.15);
    EXPECT_NEAR(at0[j].colour.alphaF(), 0.7 + 0.3 * j / 16.0, 1.0 / 255) << j;
    QColor opaque = at0[j].colour;
    opaque.setAlpha(255);
    EXPECT_EQ(opaque, LoginGuidePulse::palette()[j % 6]) << j;
  }
  // At 1 the phase j / 16 + 1 wraps back to j / 16, so a repeating value makes no jump in alpha.
  const auto at1 = LoginGuidePulse::arcs(56, 56, 1);
  const auto atHalf = LoginGuidePulse::arcs(56, 56, 0.5);
  for (int j = 0; j < 16; ++j) {
    EXPECT_NEAR(at1[j].startAngle, j * 0.39 + 2 * 3.14159, 1e-9) << j;
    EXPECT_NEAR(at1[j].colour.alphaF(), at0[j].colour.alphaF(), 1e-6) << j;
    // Arc 12 at 0.5 has 0.75 + 0.5 = 1.25, which wraps to 0.25 and gives an alpha of 0.775.
    const qreal phase = std::fmod(j / 16.0 + 0.5, 1.0);
    EXPECT_NEAR(atHalf[j].colour.alphaF(), 0.7 + 0.3 * phase, 1.0 / 255) << j;
  }
  // A wider than high canvas: the radius comes from the width, the centre from both.
  EXPECT_EQ(LoginGuidePulse::arcs(100, 60, 0)[0].bounds, QRectF(4, -16, 92, 92));
}

}  // namespace
}  // namespace velmora::account
