// The sizing rules of every screen: the window is classified by width (device type, screen size)
// and a clamped scale against a 390x844 phone, an 834x1194 tablet and a 1440x900 desktop design;
// lengths, fonts, icons, insets and radii are design values converted through that state.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

class QQuickWindow;

namespace velmora::common {

namespace device_type {
Q_NAMESPACE
QML_NAMED_ELEMENT(DeviceType)
enum DeviceType { Mobile, Tablet, Desktop };
Q_ENUM_NS(DeviceType)
}  // namespace device_type
using DeviceType = device_type::DeviceType;

namespace screen_size {
Q_NAMESPACE
QML_NAMED_ELEMENT(ScreenSize)
enum ScreenSize { Compact, Small, Medium, Large, XLarge, XXLarge };
Q_ENUM_NS(ScreenSize)
}  // namespace screen_size
using ScreenSize = screen_size::ScreenSize;

// "DeviceType.mobile", "ScreenSize.xxlarge".
QString toString(DeviceType type);
QString toString(ScreenSize size);

// Four side lengths (left, top, right, bottom).
class Insets {
  Q_GADGET
  QML_VALUE_TYPE(insets)
  Q_PROPERTY(qreal left MEMBER left)
  Q_PROPERTY(qreal top MEMBER top)
  Q_PROPERTY(qreal right MEMBER right)
  Q_PROPERTY(qreal bottom MEMBER bottom)
 public:
  qreal left = 0;
  qreal top = 0;
  qreal right = 0;
  qreal bottom = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// The classification and scale of one window size, and the sizing functions over it.
class ScreenMetrics {
  Q_GADGET
  QML_VALUE_TYPE(screenMetrics)
  Q_PROPERTY(qreal width MEMBER width)
  Q_PROPERTY(qreal height MEMBER height)
  Q_PROPERTY(bool landscape MEMBER landscape)
  Q_PROPERTY(qreal textScale MEMBER textScale)
  Q_PROPERTY(int deviceType READ deviceTypeValue)
  Q_PROPERTY(int screenSize READ screenSizeValue)
  Q_PROPERTY(bool isMobile READ isMobile)
  Q_PROPERTY(bool isTablet READ isTablet)
  Q_PROPERTY(bool isDesktop READ isDesktop)
  Q_PROPERTY(qreal widthScale MEMBER widthScale)
  Q_PROPERTY(qreal heightScale MEMBER heightScale)
  Q_PROPERTY(qreal scale MEMBER scale)
  Q_PROPERTY(qreal unit MEMBER unit)
  Q_PROPERTY(bool valid MEMBER valid)

 public:
  // Classifies a window of logical size width x height with the user's text scale factor.
  static ScreenMetrics compute(qreal width, qreal height, qreal textScale = 1.0);
  static DeviceType deviceTypeFor(qreal width);
  static ScreenSize screenSizeFor(qreal width);
  // Landscape when wider than high; a square window is portrait.
  static bool isLandscape(qreal width, qreal height) { return width > height; }

  int deviceTypeValue() const { return int(deviceType); }
  int screenSizeValue() const { return int(screenSize); }
  bool isMobile() const { return deviceType == DeviceType::Mobile; }
  bool isTablet() const { return deviceType == DeviceType::Tablet; }
  bool isDesktop() const { return deviceType == DeviceType::Desktop; }
  bool isLandscapePhone() const { return landscape && isMobile(); }

  Q_INVOKABLE qreal scaledSize(qreal x) const;
  Q_INVOKABLE qreal scaledFontSize(qreal x) const;
  Q_INVOKABLE qreal captionFontSize() const { return scaledFontSize(12); }
  Q_INVOKABLE qreal bodyFontSize() const { return scaledFontSize(14); }
  Q_INVOKABLE qreal headlineFontSize() const { return scaledFontSize(28); }
  Q_INVOKABLE qreal scaledFontSizeClamped(qreal x, qreal maxTextScale) const;
  Q_INVOKABLE qreal scaledIconSize(qreal x) const;
  Q_INVOKABLE velmora::common::Insets scaledInsetsAll(qreal x) const;
  Q_INVOKABLE velmora::common::Insets scaledInsetsSymmetric(qreal horizontal = 0,
                                                            qreal vertical = 0) const;
  Q_INVOKABLE velmora::common::Insets scaledInsetsOnly(qreal left = 0, qreal top = 0,
                                                       qreal right = 0, qreal bottom = 0) const;
  Q_INVOKABLE qreal scaledRadiusAll(qreal x) const { return scaledSize(x); }

  // The process-wide state that the last update wrote (C++ callers).
  static const ScreenMetrics& current();
  static void setCurrent(const ScreenMetrics& metrics);

  qreal width = 0;
  qreal height = 0;
  bool landscape = false;
  qreal textScale = 1.0;
  DeviceType deviceType = DeviceType::Mobile;
  ScreenSize screenSize = ScreenSize::Compact;
  qreal widthScale = 0;
  qreal heightScale = 0;
  qreal scale = 0;
  qreal unit = 0;
  bool valid = false;  // false until the first update

  friend bool operator==(const ScreenMetrics&, const ScreenMetrics&) = default;
};

// The process-wide state: the metrics of the window it was last updated from, following that
// window's size.
class ScreenMetricsSource : public QObject {
  Q_OBJECT
  Q_PROPERTY(velmora::common::ScreenMetrics metrics READ metrics NOTIFY changed)
  Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY changed)

 public:
  static ScreenMetricsSource* instance();

  const ScreenMetrics& metrics() const { return metrics_; }
  qreal textScale() const { return textScale_; }
  void setTextScale(qreal scale);

  // Reads the window of `context` (an item, a window or an object inside one) and follows it.
  Q_INVOKABLE void update(QObject* context);
  // Sets the size directly (no window to follow).
  Q_INVOKABLE void updateSize(qreal width, qreal height);

 signals:
  void changed();

 private:
  explicit ScreenMetricsSource(QObject* parent = nullptr);
  void recompute(qreal width, qreal height);
  void follow(QQuickWindow* window);

  ScreenMetrics metrics_;
  qreal textScale_ = 1.0;
  QPointer<QQuickWindow> window_;
  QMetaObject::Connection widthConnection_;
  QMetaObject::Connection heightConnection_;
};

// The QML singleton ScreenMetrics: the fields of the state. The sizing functions are the
// invokables of `metrics`, so a binding that calls one
// (`width: ScreenMetrics.metrics.scaledSize(56)`) re-evaluates when the window changes size;
// the shared sizes are the typed properties of Sizes (sizes.h).
class ScreenMetricsQml : public QObject {
  Q_OBJECT
  QML_NAMED_ELEMENT(ScreenMetrics)
  QML_SINGLETON
  Q_PROPERTY(velmora::common::ScreenMetrics metrics READ metrics NOTIFY changed)
  Q_PROPERTY(qreal width READ width NOTIFY changed)
  Q_PROPERTY(qreal height READ height NOTIFY changed)
  Q_PROPERTY(bool landscape READ landscape NOTIFY changed)
  Q_PROPERTY(qreal textScale READ textScale WRITE setTextScale NOTIFY changed)
  Q_PROPERTY(int deviceType READ deviceType NOTIFY changed)
  Q_PROPERTY(int screenSize READ screenSize NOTIFY changed)
  Q_PROPERTY(bool isMobile READ isMobile NOTIFY changed)
  Q_PROPERTY(bool isTablet READ isTablet NOTIFY changed)
  Q_PROPERTY(bool isDesktop READ isDesktop NOTIFY changed)
  Q_PROPERTY(qreal widthScale READ widthScale NOTIFY changed)
  Q_PROPERTY(qreal heightScale READ heightScale NOTIFY changed)
  Q_PROPERTY(qreal scale READ scale NOTIFY changed)
  Q_PROPERTY(qreal unit READ unit NOTIFY changed)

 public:
  static ScreenMetricsQml* create(QQmlEngine* qml, QJSEngine* js);

  const ScreenMetrics& metrics() const { return ScreenMetricsSource::instance()->metrics(); }
  qreal width() const { return metrics().width; }
  qreal height() const { return metrics().height; }
  bool landscape() const { return metrics().landscape; }
  qreal textScale() const { return ScreenMetricsSource::instance()->textScale(); }
  void setTextScale(qreal s) { ScreenMetricsSource::instance()->setTextScale(s); }
  int deviceType() const { return int(metrics().deviceType); }
  int screenSize() const { return int(metrics().screenSize); }
  bool isMobile() const { return metrics().isMobile(); }
  bool isTablet() const { return metrics().isTablet(); }
  bool isDesktop() const { return metrics().isDesktop(); }
  qreal widthScale() const { return metrics().widthScale; }
  qreal heightScale() const { return metrics().heightScale; }
  qreal scale() const { return metrics().scale; }
  qreal unit() const { return metrics().unit; }

  // Reads the window of `context` (any item in it) and follows its size from then on.
  Q_INVOKABLE void update(QObject* context) { ScreenMetricsSource::instance()->update(context); }
  Q_INVOKABLE void updateSize(qreal w, qreal h) {
    ScreenMetricsSource::instance()->updateSize(w, h);
  }

 signals:
  void changed();

 private:
  explicit ScreenMetricsQml(QObject* parent);
};

}  // namespace velmora::common
