/*
 * Turns a window's width, height and text scale into scale factors, and from those into sizes,
 * font sizes, icon sizes and insets. ScreenMetricsSource reads a window, follows its resizes and
 * passes each new size through recompute(), which stores the result both in itself and in one
 * process-wide value before announcing a change. The QML object of each engine relays that
 * announcement. The shared value is not locked, so these calls belong on one thread.
 */
#include "app/common/ui/screen_metrics.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <algorithm>
#include <cmath>
#include <memory>

namespace velmora::common {
namespace {

// Maximum, minimum and clamp as the rules mean them: a not-a-number operand gives not-a-number.
qreal maxOf(qreal a, qreal b) {
  // std::max(1, NaN) gives 1 but std::max(NaN, 1) gives NaN, so the check makes the result
  // independent of operand order.
  if (std::isnan(a) || std::isnan(b)) return std::nan("");
  return std::max(a, b);
}
qreal minOf(qreal a, qreal b) {
  if (std::isnan(a) || std::isnan(b)) return std::nan("");
  return std::min(a, b);
}
qreal clampOf(qreal v, qreal lo, qreal hi) {
  if (lo > hi) std::swap(lo, hi);  // only for negative design values
  return minOf(maxOf(v, lo), hi);
}

}  // namespace

QString toString(DeviceType type) {
  switch (type) {
    case DeviceType::Mobile:
      return QStringLiteral("DeviceType.mobile");
    case DeviceType::Tablet:
      return QStringLiteral("DeviceType.tablet");
    case DeviceType::Desktop:
      return QStringLiteral("DeviceType.desktop");
  }
  return {};
}

QString toString(ScreenSize size) {
  switch (size) {
    case ScreenSize::Compact:
      return QStringLiteral("ScreenSize.compact");
    case ScreenSize::Small:
      return QStringLiteral("ScreenSize.small");
    case ScreenSize::Medium:
      return QStringLiteral("ScreenSize.medium");
    case ScreenSize::Large:
      return QStringLiteral("ScreenSize.large");
    case ScreenSize::XLarge:
      return QStringLiteral("ScreenSize.xlarge");
    case ScreenSize::XXLarge:
      return QStringLiteral("ScreenSize.xxlarge");
  }
  return {};
}

// Upper bounds are exclusive: 599 is mobile, 600 tablet and 1200 desktop. NaN fails both
// comparisons and ends as desktop.
DeviceType ScreenMetrics::deviceTypeFor(qreal w) {
  if (w < 600) return DeviceType::Mobile;
  if (w < 1200) return DeviceType::Tablet;
  return DeviceType::Desktop;
}

// The limits 600 and 1200 repeat those of deviceTypeFor(), so the first three sizes are always
// mobile; change both together.
ScreenSize ScreenMetrics::screenSizeFor(qreal w) {
  if (w < 360) return ScreenSize::Compact;
  if (w < 412) return ScreenSize::Small;
  if (w < 600) return ScreenSize::Medium;
  if (w < 840) return ScreenSize::Large;
  if (w < 1200) return ScreenSize::XLarge;
  return ScreenSize::XXLarge;
}

ScreenMetrics ScreenMetrics::compute(qreal w, qreal h, qreal textScale) {
  ScreenMetrics m;
  m.width = w;
  m.height = h;
  m.landscape = isLandscape(w, h);
  m.textScale = textScale;
  m.deviceType = deviceTypeFor(w);
  m.screenSize = screenSizeFor(w);

  // Design sizes the window is measured against. A portrait tablet of 800 x 1200 gives 800 / 834 =
  // 0.96 and 1200 / 1194 = 1.01; the smaller, 0.96, becomes the scale.
  qreal designW = 1440, designH = 900;
  if (m.deviceType == DeviceType::Mobile) {
    designW = m.landscape ? 844 : 390;
    designH = m.landscape ? 390 : 844;
  } else if (m.deviceType == DeviceType::Tablet) {
    designW = m.landscape ? 1194 : 834;
    designH = m.landscape ? 834 : 1194;
  }
  m.widthScale = w / designW;
  m.heightScale = h / designH;
  switch (m.deviceType) {
    case DeviceType::Mobile:
      m.scale = clampOf(minOf(m.widthScale, m.heightScale), 0.85, 1.3);
      break;
    case DeviceType::Tablet:
      m.scale = clampOf(minOf(m.widthScale, m.heightScale), 0.9, 1.5);
      break;
    case DeviceType::Desktop:
      m.scale = clampOf(m.widthScale, 0.8, 2.0);
      break;
  }
  m.unit = minOf(w, h) / 100;
  m.valid = true;
  return m;
}

qreal ScreenMetrics::scaledSize(qreal x) const {
  // Uses the raw width ratio rather than the clamped scale: at 3840 wide, 12 becomes 32, where
  // scale would stop it at 24.
  if (isDesktop()) return x * (width / 1440);
  if (isLandscapePhone()) return x * scale * 0.9;
  return x * scale;
}

qreal ScreenMetrics::scaledFontSize(qreal x) const {
  qreal factor = scale;
  if (isDesktop()) {
    factor = scale * 1.1;
  } else if (isMobile()) {
    factor = clampOf(width / 390, 0.85, 1.0);
  }
  // Keeps the result within 20 percent of the design size: on a 1920 wide desktop the factor is
  // 1.47, so 16 would be 23.5 and is cut to 19.2.
  const qreal r = clampOf(factor * x, 0.8 * x, 1.2 * x);
  // Offsets larger text settings: at a text scale of 1.5, 16 becomes 12.8, which multiplied by 1.5
  // is 19.2, the same as at 1.2.
  if (textScale > 1.2) return r * (1.2 / textScale);
  return r;
}

qreal ScreenMetrics::scaledFontSizeClamped(qreal x, qreal maxTextScale) const {
  if (isDesktop()) return scaledFontSize(x);
  return scaledFontSize(x) * clampOf(textScale, 1.0, maxTextScale);
}

qreal ScreenMetrics::scaledIconSize(qreal x) const {
  qreal a = scale;
  if (screenSize == ScreenSize::Compact) {
    a = scale * 0.85;
  } else if (screenSize == ScreenSize::Small) {
    a = scale * 0.9;
  }
  if (isLandscapePhone()) a *= 0.85;
  if (isDesktop()) return clampOf(a * x, 0.8 * x, 1.5 * x);
  return clampOf(a * x, 0.7 * x, 1.2 * x);
}

Insets ScreenMetrics::scaledInsetsAll(qreal x) const {
  qreal a = scaledSize(x);
  // On desktop the padding is raised to at least the design value: at 1200 wide, 12 scales to 10
  // and returns to 12.
  if (isDesktop()) a = maxOf(a, x);
  if (isLandscapePhone()) a *= 0.8;
  return Insets{a, a, a, a};
}

Insets ScreenMetrics::scaledInsetsSymmetric(qreal h, qreal v) const {
  qreal sh = scaledSize(h);
  qreal sv = scaledSize(v);
  // Vertical insets shrink more than horizontal ones here; with the 0.9 in scaledSize() they end
  // at 0.63 and 0.81 of scale.
  if (isLandscapePhone()) {
    sh *= 0.9;
    sv *= 0.7;
  }
  if (isDesktop()) {
    sh = maxOf(sh, h);
    sv = maxOf(sv, v);
  }
  return Insets{sh, sv, sh, sv};
}

Insets ScreenMetrics::scaledInsetsOnly(qreal l, qreal t, qreal r, qreal b) const {
  return Insets{scaledSize(l), scaledSize(t), scaledSize(r), scaledSize(b)};
}

namespace {
ScreenMetrics& currentMetrics() {
  static ScreenMetrics m;
  return m;
}
}  // namespace

const ScreenMetrics& ScreenMetrics::current() { return currentMetrics(); }
void ScreenMetrics::setCurrent(const ScreenMetrics& metrics) { currentMetrics() = metrics; }

ScreenMetricsSource::ScreenMetricsSource(QObject* parent) : QObject(parent) {}

ScreenMetricsSource* ScreenMetricsSource::instance() {
  static ScreenMetricsSource* source = new ScreenMetricsSource;  // process-wide
  return source;
}

ScreenMetricsQml* ScreenMetricsQml::create(QQmlEngine*, QJSEngine* js) {
  return new ScreenMetricsQml(js);
}

ScreenMetricsQml::ScreenMetricsQml(QObject* parent) : QObject(parent) {
  // One instance per engine, owned by it (the QObject parent), never by the garbage collector.
  QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
  connect(ScreenMetricsSource::instance(), &ScreenMetricsSource::changed, this,
          &ScreenMetricsQml::changed);
}

void ScreenMetricsSource::setTextScale(qreal scale) {
  if (scale == textScale_) return;
  textScale_ = scale;
  if (metrics_.valid) {
    recompute(metrics_.width, metrics_.height);
  } else {
    emit changed();
  }
}

void ScreenMetricsSource::update(QObject* context) {
  QQuickWindow* window = qobject_cast<QQuickWindow*>(context);
  // Climbs the parents until an item's window or a window itself turns up; a null context skips
  // the loop.
  for (QObject* o = context; !window && o; o = o->parent()) {
    if (auto* item = qobject_cast<QQuickItem*>(o)) window = item->window();
    if (!window) window = qobject_cast<QQuickWindow*>(o);
  }
  if (!window) {
    // Not in a window yet (a page created before it is shown): read it once it is in one.
    if (auto* item = qobject_cast<QQuickItem*>(context)) {
      // Shared with the lambda because the handle exists only after connect() returns, and the
      // lambda needs it to disconnect itself.
      auto connection = std::make_shared<QMetaObject::Connection>();
      *connection = connect(item, &QQuickItem::windowChanged, this,
                            [this, item, connection](QQuickWindow* w) {
                              if (!w) return;
                              disconnect(*connection);
                              update(item);
                            });
    }
    return;
  }
  follow(window);
  recompute(window->width(), window->height());
}

void ScreenMetricsSource::updateSize(qreal width, qreal height) {
  // Drops any followed window, whose next resize would otherwise overwrite this size.
  follow(nullptr);
  recompute(width, height);
}

void ScreenMetricsSource::follow(QQuickWindow* window) {
  // Returning early for the same window avoids connecting it twice.
  if (window_ == window) return;
  disconnect(widthConnection_);
  disconnect(heightConnection_);
  window_ = window;
  if (!window) return;
  auto resized = [this] {
    if (window_) recompute(window_->width(), window_->height());
  };
  widthConnection_ = connect(window, &QWindow::widthChanged, this, resized);
  heightConnection_ = connect(window, &QWindow::heightChanged, this, resized);
}

void ScreenMetricsSource::recompute(qreal width, qreal height) {
  ScreenMetrics next = ScreenMetrics::compute(width, height, textScale_);
  // Stored before the signal, so handlers that read current() see the new values.
  ScreenMetrics::setCurrent(next);
  if (next == metrics_) return;
  metrics_ = next;
  emit changed();
}

}  // namespace velmora::common
