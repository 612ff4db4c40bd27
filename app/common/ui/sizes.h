// The shared sizes of the screens as typed properties: the type sizes, length steps, icon
// sizes, corner radii and paddings of the design, each converted through the current
// ScreenMetrics so that a binding to one follows the window's size. A token is named after its
// design value (`Sizes.font14` is ScreenMetrics' scaledFontSize(14)); a length the design uses
// once is `ScreenMetrics.metrics.scaledSize(56)`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>

#include "app/common/ui/screen_metrics.h"

namespace velmora::common {

// Holds no sizes of its own: each getter converts its design value again on every read, so there
// is no cache to invalidate. A resize reaches a binding in two steps: ScreenMetricsSource emits
// changed, the constructor's connection relays it, and the binding calls its getter again. To add
// a size, write both a property with NOTIFY changed and a getter; without the NOTIFY, a binding
// would keep the value from its first evaluation.
class Sizes : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qreal font10 READ font10 NOTIFY changed)
  Q_PROPERTY(qreal font11 READ font11 NOTIFY changed)
  Q_PROPERTY(qreal font12 READ font12 NOTIFY changed)
  Q_PROPERTY(qreal font13 READ font13 NOTIFY changed)
  Q_PROPERTY(qreal font14 READ font14 NOTIFY changed)
  Q_PROPERTY(qreal font15 READ font15 NOTIFY changed)
  Q_PROPERTY(qreal font16 READ font16 NOTIFY changed)
  Q_PROPERTY(qreal font17 READ font17 NOTIFY changed)
  Q_PROPERTY(qreal font18 READ font18 NOTIFY changed)
  Q_PROPERTY(qreal font20 READ font20 NOTIFY changed)
  Q_PROPERTY(qreal font22 READ font22 NOTIFY changed)
  Q_PROPERTY(qreal font24 READ font24 NOTIFY changed)
  Q_PROPERTY(qreal font26 READ font26 NOTIFY changed)
  Q_PROPERTY(qreal font28 READ font28 NOTIFY changed)
  Q_PROPERTY(qreal font36 READ font36 NOTIFY changed)
  Q_PROPERTY(qreal space2 READ space2 NOTIFY changed)
  Q_PROPERTY(qreal space4 READ space4 NOTIFY changed)
  Q_PROPERTY(qreal space6 READ space6 NOTIFY changed)
  Q_PROPERTY(qreal space8 READ space8 NOTIFY changed)
  Q_PROPERTY(qreal space10 READ space10 NOTIFY changed)
  Q_PROPERTY(qreal space12 READ space12 NOTIFY changed)
  Q_PROPERTY(qreal space14 READ space14 NOTIFY changed)
  Q_PROPERTY(qreal space16 READ space16 NOTIFY changed)
  Q_PROPERTY(qreal space18 READ space18 NOTIFY changed)
  Q_PROPERTY(qreal space20 READ space20 NOTIFY changed)
  Q_PROPERTY(qreal space24 READ space24 NOTIFY changed)
  Q_PROPERTY(qreal space28 READ space28 NOTIFY changed)
  Q_PROPERTY(qreal space32 READ space32 NOTIFY changed)
  Q_PROPERTY(qreal icon14 READ icon14 NOTIFY changed)
  Q_PROPERTY(qreal icon15 READ icon15 NOTIFY changed)
  Q_PROPERTY(qreal icon16 READ icon16 NOTIFY changed)
  Q_PROPERTY(qreal icon18 READ icon18 NOTIFY changed)
  Q_PROPERTY(qreal icon20 READ icon20 NOTIFY changed)
  Q_PROPERTY(qreal icon22 READ icon22 NOTIFY changed)
  Q_PROPERTY(qreal icon24 READ icon24 NOTIFY changed)
  Q_PROPERTY(qreal icon40 READ icon40 NOTIFY changed)
  Q_PROPERTY(qreal radius10 READ radius10 NOTIFY changed)
  Q_PROPERTY(qreal radius12 READ radius12 NOTIFY changed)
  Q_PROPERTY(qreal radius14 READ radius14 NOTIFY changed)
  Q_PROPERTY(qreal radius16 READ radius16 NOTIFY changed)
  Q_PROPERTY(qreal radius20 READ radius20 NOTIFY changed)
  Q_PROPERTY(velmora::common::Insets insets12 READ insets12 NOTIFY changed)
  Q_PROPERTY(velmora::common::Insets insets16 READ insets16 NOTIFY changed)

 public:
  // Creates the object on the first call and returns the same one afterwards. It has no parent and
  // is never deleted here, so the pointer stays usable until the process ends.
  static Sizes* instance();
  // The factory the QML engine calls for a QML_SINGLETON. It ignores both engine arguments and
  // hands out instance(), so C++ and QML see the same object.
  static Sizes* create(QQmlEngine*, QJSEngine*);

  // The font getters go through scaledFontSize rather than scaledSize, so a font and a length with
  // the same number, such as font14 and space14, are separate conversions and need not be equal.
  // Three of them match named sizes of ScreenMetrics: font12 is captionFontSize, font14 is
  // bodyFontSize and font28 is headlineFontSize.
  qreal font10() const { return m().scaledFontSize(10); }
  qreal font11() const { return m().scaledFontSize(11); }
  qreal font12() const { return m().scaledFontSize(12); }
  qreal font13() const { return m().scaledFontSize(13); }
  qreal font14() const { return m().scaledFontSize(14); }
  qreal font15() const { return m().scaledFontSize(15); }
  qreal font16() const { return m().scaledFontSize(16); }
  qreal font17() const { return m().scaledFontSize(17); }
  qreal font18() const { return m().scaledFontSize(18); }
  qreal font20() const { return m().scaledFontSize(20); }
  qreal font22() const { return m().scaledFontSize(22); }
  qreal font24() const { return m().scaledFontSize(24); }
  qreal font26() const { return m().scaledFontSize(26); }
  qreal font28() const { return m().scaledFontSize(28); }
  qreal font36() const { return m().scaledFontSize(36); }
  // Lengths for gaps and paddings use scaledSize, the same conversion as a one-off length in a
  // binding, so space12 and scaledSize(12) agree at any window size.
  qreal space2() const { return m().scaledSize(2); }
  qreal space4() const { return m().scaledSize(4); }
  qreal space6() const { return m().scaledSize(6); }
  qreal space8() const { return m().scaledSize(8); }
  qreal space10() const { return m().scaledSize(10); }
  qreal space12() const { return m().scaledSize(12); }
  qreal space14() const { return m().scaledSize(14); }
  qreal space16() const { return m().scaledSize(16); }
  qreal space18() const { return m().scaledSize(18); }
  qreal space20() const { return m().scaledSize(20); }
  qreal space24() const { return m().scaledSize(24); }
  qreal space28() const { return m().scaledSize(28); }
  qreal space32() const { return m().scaledSize(32); }
  // Icons have their own conversion, so an icon size should not be swapped for the space size of
  // the same number.
  qreal icon14() const { return m().scaledIconSize(14); }
  qreal icon15() const { return m().scaledIconSize(15); }
  qreal icon16() const { return m().scaledIconSize(16); }
  qreal icon18() const { return m().scaledIconSize(18); }
  qreal icon20() const { return m().scaledIconSize(20); }
  qreal icon22() const { return m().scaledIconSize(22); }
  qreal icon24() const { return m().scaledIconSize(24); }
  qreal icon40() const { return m().scaledIconSize(40); }
  // scaledRadiusAll simply forwards to scaledSize, so radius12 currently equals space12. The
  // separate names let radii change their rule without touching the paddings.
  qreal radius10() const { return m().scaledRadiusAll(10); }
  qreal radius12() const { return m().scaledRadiusAll(12); }
  qreal radius14() const { return m().scaledRadiusAll(14); }
  qreal radius16() const { return m().scaledRadiusAll(16); }
  qreal radius20() const { return m().scaledRadiusAll(20); }
  // Returned by value: QML receives a copy whose sides do not update by themselves. A binding
  // stays current because it reads insets12 again after changed.
  velmora::common::Insets insets12() const { return m().scaledInsetsAll(12); }
  velmora::common::Insets insets16() const { return m().scaledInsetsAll(16); }

 signals:
  // Shared by all the properties above, so one emission re-evaluates every binding to any size,
  // even where the converted value comes out the same.
  void changed();

 private:
  // Private so that instance() is the one place that creates the object; a second one would add
  // another connection to the metrics.
  explicit Sizes(QObject* parent = nullptr);
  // Looks up the metrics on each call instead of keeping a copy, which is what makes a getter
  // return the new size once changed has been emitted.
  static const ScreenMetrics& m() { return ScreenMetricsSource::instance()->metrics(); }
};

}  // namespace velmora::common
