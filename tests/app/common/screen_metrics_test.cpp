/*
 * Checks the arithmetic that turns a window size and a text scale into lengths, fonts, icons and
 * insets. ScreenMetrics::compute picks a device type and a clamped scale, and the scaled functions
 * then apply their own factors and limits to a design value. Most tests work on such computed
 * values alone. The last one goes through the shared ScreenMetricsSource and Sizes instances and
 * compares each token with a direct computation.
 */
#include "app/common/ui/screen_metrics.h"

#include <gtest/gtest.h>

#include <QMetaProperty>
#include <QRegularExpression>
#include <QSignalSpy>
#include <cmath>

#include "app/common/ui/sizes.h"

namespace velmora::common {
namespace {

struct ClassRow {
  qreal width;
  ScreenSize size;
  DeviceType type;
};

TEST(ScreenMetricsTest, ClassifiesByWidthAtEveryBreakpoint) {
  // Each breakpoint is tried just below and exactly on its value, which shows that the lower bound
  // belongs to the class: 599.9 is still a phone and 600 is a tablet.
  const ClassRow rows[] = {
      {0, ScreenSize::Compact, DeviceType::Mobile},
      {359.9, ScreenSize::Compact, DeviceType::Mobile},
      {360, ScreenSize::Small, DeviceType::Mobile},
      {411.9, ScreenSize::Small, DeviceType::Mobile},
      {412, ScreenSize::Medium, DeviceType::Mobile},
      {599.9, ScreenSize::Medium, DeviceType::Mobile},
      {600, ScreenSize::Large, DeviceType::Tablet},
      {839.9, ScreenSize::Large, DeviceType::Tablet},
      {840, ScreenSize::XLarge, DeviceType::Tablet},
      {1199.9, ScreenSize::XLarge, DeviceType::Tablet},
      {1200, ScreenSize::XXLarge, DeviceType::Desktop},
      {3840, ScreenSize::XXLarge, DeviceType::Desktop},
  };
  for (const auto& row : rows) {
    const auto m = ScreenMetrics::compute(row.width, 800);
    EXPECT_EQ(m.screenSize, row.size) << row.width;
    EXPECT_EQ(m.deviceType, row.type) << row.width;
    // Exactly one of the three device flags may be true, so their sum has to be 1.
    EXPECT_EQ(int(m.isMobile()) + int(m.isTablet()) + int(m.isDesktop()), 1) << row.width;
  }
  EXPECT_EQ(toString(DeviceType::Mobile), "DeviceType.mobile");
  EXPECT_EQ(toString(ScreenSize::XXLarge), "ScreenSize.xxlarge");
}

struct ScaleRow {
  qreal width, height;
  bool landscape;
  qreal scale;
};

TEST(ScreenMetricsTest, ScaleIsClampedPerDeviceType) {
  // Phones and tablets use the smaller of the width and height ratios to their design size, and
  // landscape tablets swap the design sides: 600 x 400 gives min(600 / 1194, 400 / 834) = 0.48.
  // The limits are 0.85 to 1.3 for phones, at least 0.9 for tablets and at most 2.0 for desktops.
  const ScaleRow rows[] = {
      {390, 844, false, 1.0},       // the phone design
      {300, 700, false, 0.85},      // 0.77 clamped up
      {600, 400, true, 0.9},        // landscape tablet, 0.48 clamped up
      {1000, 1000, false, 0.9},     // square: portrait tablet, min(1.2, 0.84) clamped up
      {834, 1194, false, 1.0},      // the tablet design
      {1100, 1600, false, 1.3190},  // min(1.319, 1.340)
      {599, 2000, false, 1.3},      // phone, clamped down
      {1440, 900, true, 1.0},       // the desktop design
      {1200, 900, true, 0.8333},    // width scale only
      {1000, 900, true, 0.9},       // a tablet, not a desktop
      {2880, 1600, true, 2.0},     {4000, 1600, true, 2.0},  // clamped down
  };
  for (const auto& row : rows) {
    const auto m = ScreenMetrics::compute(row.width, row.height);
    EXPECT_EQ(m.landscape, row.landscape) << row.width << "x" << row.height;
    EXPECT_NEAR(m.scale, row.scale, 1e-3) << row.width << "x" << row.height;
  }
  // Both values fit the shorter side divided by 100: 390 / 100 and 900 / 100.
  EXPECT_NEAR(ScreenMetrics::compute(390, 844).unit, 3.9, 1e-9);
  EXPECT_NEAR(ScreenMetrics::compute(1440, 900).unit, 9.0, 1e-9);
}

TEST(ScreenMetricsTest, DesktopLengthsFollowTheWidthUnclampedButInsetsKeepTheDesignValue) {
  const auto wide = ScreenMetrics::compute(2880, 1600);
  EXPECT_DOUBLE_EQ(wide.scaledSize(10), 20);
  EXPECT_NEAR(wide.scaledFontSize(14), 16.8, 1e-9);  // 30.8 clamped to 1.2 x 14

  const auto narrow = ScreenMetrics::compute(1200, 900);
  EXPECT_NEAR(narrow.scaledSize(10), 8.3333, 1e-4);
  // The scale here is 1200 / 1440 = 0.8333, yet equal and symmetric insets stay at 10. Insets
  // given side by side do shrink, to 8.3333.
  EXPECT_EQ(narrow.scaledInsetsAll(10), (Insets{10, 10, 10, 10}));
  EXPECT_EQ(narrow.scaledInsetsSymmetric(10, 6), (Insets{10, 6, 10, 6}));
  EXPECT_NEAR(narrow.scaledInsetsOnly(10, 0, 0, 0).left, 8.3333, 1e-4);
  EXPECT_NEAR(narrow.scaledRadiusAll(12), 10, 1e-9);
}

TEST(ScreenMetricsTest, LandscapePhoneFactorsStackOnTopOfTheScale) {
  const auto m = ScreenMetrics::compute(500, 300);  // mobile, landscape, scale clamped to 0.85
  ASSERT_TRUE(m.isLandscapePhone());
  const qreal s = m.scale;
  EXPECT_NEAR(s, 0.85, 1e-9);
  // The factors multiply the clamped scale: 10 x 0.85 x 0.9 = 7.65 for a length and 10 x 0.85 x
  // 0.81 = 6.885 for a side inset.
  EXPECT_NEAR(m.scaledSize(10), 10 * s * 0.9, 1e-9);
  const Insets sym = m.scaledInsetsSymmetric(10, 10);
  EXPECT_NEAR(sym.left, 10 * s * 0.81, 1e-9);
  EXPECT_NEAR(sym.top, 10 * s * 0.63, 1e-9);
  EXPECT_NEAR(m.scaledInsetsAll(10).bottom, 10 * s * 0.72, 1e-9);
  // Medium screen, landscape: 0.85 x s, then clamped to 0.7 .. 1.2 x.
  EXPECT_NEAR(m.scaledIconSize(20), 20 * 0.7225, 1e-9);
}

TEST(ScreenMetricsTest, FontsFollowTheTextScaleWithinBounds) {
  // Mobile font factor: W / 390 clamped to 0.85 .. 1.0, whatever the scale.
  EXPECT_DOUBLE_EQ(ScreenMetrics::compute(500, 1200).scaledFontSize(14), 14);
  // 300 / 390 = 0.77 is raised to 0.85, and 20 x 0.85 = 17.
  EXPECT_NEAR(ScreenMetrics::compute(300, 700).scaledFontSize(20), 17, 1e-9);

  const auto big = ScreenMetrics::compute(390, 844, 1.5);
  // Dividing 14 by the text scale 1.5 would give 9.33, so the lower limit of 0.8 x 14 = 11.2
  // applies. The clamped variant multiplies that by the text scale cut to 1.3: 11.2 x 1.3 = 14.56.
  EXPECT_NEAR(big.scaledFontSize(14), 11.2, 1e-9);
  EXPECT_NEAR(big.scaledFontSizeClamped(14, 1.3), 14.56, 1e-9);
  EXPECT_NEAR(big.bodyFontSize(), 11.2, 1e-9);

  const auto small = ScreenMetrics::compute(390, 844, 0.8);
  EXPECT_DOUBLE_EQ(small.scaledFontSizeClamped(14, 1.3), 14);  // lower bound 1.0, not 0.8
  EXPECT_DOUBLE_EQ(small.captionFontSize(), 12);
  EXPECT_DOUBLE_EQ(small.headlineFontSize(), 28);

  // Desktop ignores the maximum text scale.
  const auto desk = ScreenMetrics::compute(1440, 900, 1.5);
  // Both calls give 12.32 on a desktop, although the text scale of 1.5 is above the limit of 1.3
  // passed in.
  EXPECT_DOUBLE_EQ(desk.scaledFontSizeClamped(14, 1.3), desk.scaledFontSize(14));
  EXPECT_NEAR(desk.scaledFontSize(14), 14 * 1.1 * 1.2 / 1.5, 1e-9);
}

TEST(ScreenMetricsTest, IconSizesShrinkOnSmallScreensAndClamp) {
  // A width of 359 is in the compact class, with factor 0.85, and its scale is 359 / 390 =
  // 0.92051, so the icon is about 15.65.
  EXPECT_NEAR(ScreenMetrics::compute(359, 844).scaledIconSize(20), 20 * 0.85 * 0.92051, 1e-3);
  EXPECT_NEAR(ScreenMetrics::compute(390, 844).scaledIconSize(20), 18, 1e-9);    // small: 0.9
  EXPECT_NEAR(ScreenMetrics::compute(2880, 1600).scaledIconSize(20), 30, 1e-9);  // 1.5 x cap
  EXPECT_NEAR(ScreenMetrics::compute(1200, 900).scaledIconSize(20), 16.6667, 1e-3);
}

TEST(ScreenMetricsTest, NotANumberPropagates) {
  const auto m = ScreenMetrics::compute(1440, 900);
  // A NaN design value must come out as NaN and not be turned into one of the limits by the
  // clamping.
  EXPECT_TRUE(std::isnan(m.scaledInsetsAll(std::nan("")).left));
}

// Every size token is its design value (the number in its name) through its kind's function, at
// a phone, a tablet and a desktop size, and tells when the size changes.
TEST(ScreenMetricsTest, SizeTokensAreTheirDesignValueThroughTheirFunction) {
  Sizes& sizes = *Sizes::instance();
  QSignalSpy changed(&sizes, &Sizes::changed);
  const QRegularExpression name(QStringLiteral("^(font|space|icon|radius|insets)(\\d+)$"));
  const QMetaObject* meta = sizes.metaObject();
  int tokens = 0;
  for (const auto& [w, h] : {std::pair{390.0, 844.0}, {834.0, 1194.0}, {2880.0, 1800.0}}) {
    // The source has to be updated before the tokens are read, since they follow its current size.
    ScreenMetricsSource::instance()->updateSize(w, h);
    const ScreenMetrics m = ScreenMetrics::compute(w, h);
    // Starting at propertyOffset skips the properties inherited from QObject, such as objectName,
    // which would fail the name pattern.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
      const QMetaProperty p = meta->property(i);
      const auto match = name.match(QLatin1String(p.name()));
      // Every property that Sizes itself declares has to be a kind followed by a number. One with
      // any other name stops the test here.
      ASSERT_TRUE(match.hasMatch()) << p.name();
      const QString kind = match.captured(1);
      const qreal x = match.captured(2).toDouble();
      const QVariant value = p.read(&sizes);
      ++tokens;
      if (kind == QLatin1String("insets")) {
        EXPECT_EQ(value.value<Insets>(), m.scaledInsetsAll(x)) << p.name() << " at " << w;
        continue;
      }
      const qreal expected = kind == QLatin1String("font")   ? m.scaledFontSize(x)
                             : kind == QLatin1String("icon") ? m.scaledIconSize(x)
                                                             : m.scaledSize(x);
      EXPECT_DOUBLE_EQ(value.toDouble(), expected) << p.name() << " at " << w;
    }
  }
  // Guards against a loop that checks little or nothing: over three sizes, more than 90 reads
  // means at least 31 tokens.
  EXPECT_GT(tokens, 3 * 30);
  // Three sizes are set but only two changes are required, because the shared source may already
  // hold the first size.
  EXPECT_GE(changed.count(), 2);
}

}  // namespace
}  // namespace velmora::common
