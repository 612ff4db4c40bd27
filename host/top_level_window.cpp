/*
 * Sizes and places the engine's view, then follows it through an event filter. Create works out
 * the placement before the subclass makes the view, and SetChildContent applies it and installs
 * the filter. Move and resize events restart a single-shot timer; when it fires, CorrectAspect
 * compares the window with settledGeometry_, the last accepted rectangle, and adjusts the size. A
 * close is checked on a later turn of the event loop, and only a window that really went away
 * leads to Destroy.
 */
#include "host/top_level_window.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEvent>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <cmath>

#include "host/host_log.h"

namespace velmora::host {
namespace {

// How long a drag must pause before the aspect is corrected.
constexpr int kSizingSettleMs = 150;

// Qt places each screen at its native origin and scales sizes by the device-pixel ratio.
PixelEdges ToDeviceEdges(const QRect& rect, QPoint screenOrigin, double ratio) {
  // Only the distance from the screen's origin is scaled: with origin 1920 and ratio 1.5, 2020
  // becomes 1920 + 150 = 2070.
  const auto scaled = [&](int value, int origin) {
    return origin + TruncToInt32(std::round((value - origin) * ratio));
  };
  // QRect::right() is left + width - 1, so the exclusive right and bottom edges are formed from
  // the size instead.
  return {scaled(rect.left(), screenOrigin.x()), scaled(rect.top(), screenOrigin.y()),
          scaled(rect.left() + rect.width(), screenOrigin.x()),
          scaled(rect.top() + rect.height(), screenOrigin.y())};
}

// The inverse of the scaling above: with origin 1920 and ratio 1.5, 2070 goes back to 2020.
int ToLogical(int value, int origin, double ratio) {
  return origin + TruncToInt32(std::round((value - origin) / ratio));
}

double ScreenRatio(const QScreen* screen) {
  const double ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
  // Never zero or negative, since ToLogical divides by it.
  return ratio > 0 ? ratio : 1.0;
}

}  // namespace

// The screen must not be null; callers in this class check that first.
MonitorInfo MonitorInfoForScreen(const QScreen* screen) {
  const QPoint origin = screen->geometry().topLeft();
  const double ratio = ScreenRatio(screen);
  return {ToDeviceEdges(screen->geometry(), origin, ratio),
          ToDeviceEdges(screen->availableGeometry(), origin, ratio)};
}

QRect DeviceRectToLogical(const QScreen* screen, const PixelRect& rect) {
  const QPoint origin = screen != nullptr ? screen->geometry().topLeft() : QPoint();
  const double ratio = ScreenRatio(screen);
  const int left = ToLogical(rect.x, origin.x(), ratio);
  const int top = ToLogical(rect.y, origin.y(), ratio);
  // The far edges are converted, not the size, so neighbouring rectangles still meet. With origin
  // 0 and ratio 1.5, x 100 and width 100 give edges 67 and 133, a width of 66, where 100 / 1.5
  // alone would round to 67.
  const int right = ToLogical(rect.x + rect.width, origin.x(), ratio);
  const int bottom = ToLogical(rect.y + rect.height, origin.y(), ratio);
  return QRect(left, top, right - left, bottom - top);
}

PixelEdges LogicalRectToDeviceEdges(const QScreen* screen, const QRect& rect) {
  const QPoint origin = screen != nullptr ? screen->geometry().topLeft() : QPoint();
  return ToDeviceEdges(rect, origin, ScreenRatio(screen));
}

TopLevelWindow::TopLevelWindow() {
  sizingTimer_.setSingleShot(true);
  sizingTimer_.setInterval(kSizingSettleMs);
  connect(&sizingTimer_, &QTimer::timeout, this, &TopLevelWindow::CorrectAspect);
}

// The subclass part is already gone here, so this reaches only the empty OnDestroy of this class.
// A subclass with its own clean-up has to call Destroy from its own destructor.
TopLevelWindow::~TopLevelWindow() { Destroy(); }

bool TopLevelWindow::Create(const QString& title, PixelPoint origin, PixelSize size) {
  // Ends an earlier window, if there is one. OnDestroy therefore also runs before the first
  // OnCreate and must cope with having nothing to end.
  Destroy();
  title_ = title;

  // The screen nearest to the origin; its device-pixel ratio is the DPI scale (96 DPI = 1.0).
  QScreen* screen = QGuiApplication::screenAt(QPoint(origin.x, origin.y));
  // screenAt gives null for a point outside every screen, and primaryScreen can be null as well,
  // hence the checks below.
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  const double scale = ScreenRatio(screen);
  std::optional<MonitorInfo> monitor;
  if (screen != nullptr && !screen->geometry().isEmpty()) monitor = MonitorInfoForScreen(screen);
  const PixelRect rect = InitialWindowRect(monitor ? &*monitor : nullptr, scale, origin, size);
  placement_ = DeviceRectToLogical(monitor ? screen : nullptr, rect);

  // Destroy leaves the watcher alone, so a second Create reuses it. Its handler looks
  // windowHandle_ up when the signal arrives, so a theme read late goes to the view of that
  // moment.
  if (themeWatcher_ == nullptr) {
    themeWatcher_ = new PortalThemeWatcher(QDBusConnection::sessionBus(), this);
    connect(themeWatcher_, &PortalThemeWatcher::themeRead, this,
            [this] { ApplyWindowTheme(windowHandle_.data(), themeWatcher_->theme()); });
    themeWatcher_->start();
  }
  return OnCreate();
}

void TopLevelWindow::Destroy() {
  OnDestroy();
  sizingTimer_.stop();
  // OnDestroy may have deleted the view already; the QPointer is then null.
  if (windowHandle_) {
    // Removed before close(), or the Close event would queue OnWindowClosed for a window that is
    // being ended on purpose.
    windowHandle_->removeEventFilter(this);
    windowHandle_->close();
  }
  windowHandle_ = nullptr;
}

bool TopLevelWindow::Show() {
  if (!windowHandle_) return false;
  const bool wasVisible = windowHandle_->isVisible();
  windowHandle_->showNormal();
  settledGeometry_ = windowHandle_->geometry();
  return wasVisible;
}

void TopLevelWindow::Raise() {
  if (!windowHandle_ || !windowHandle_->isVisible()) return;
  if (windowHandle_->windowStates() & Qt::WindowMinimized) windowHandle_->showNormal();
  windowHandle_->raise();
  windowHandle_->requestActivate();
}

void TopLevelWindow::SetChildContent(QQuickWindow* view) {
  if (windowHandle_ && windowHandle_ != view) windowHandle_->removeEventFilter(this);
  windowHandle_ = view;
  if (view == nullptr) return;
  // A window with a title bar, menu, minimise and close, and no maximise button.
  view->setFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  view->setTitle(title_);
  if (!placement_.isEmpty()) view->setGeometry(placement_);
  UpdateMinimumSize();
  // Read after the minimum size is set, because that can enlarge the window. The filter goes in
  // last, so none of these changes pass through it.
  settledGeometry_ = view->geometry();
  view->installEventFilter(this);
  // UniqueConnection keeps a view that is adopted twice from being connected twice.
  connect(view, &QWindow::screenChanged, this, &TopLevelWindow::UpdateMinimumSize,
          Qt::UniqueConnection);
  if (themeWatcher_ != nullptr) ApplyWindowTheme(view, themeWatcher_->theme());
  HostLog(QStringLiteral("[Window] created %1x%2 at (%3,%4), title %5")
              .arg(placement_.width())
              .arg(placement_.height())
              .arg(placement_.x())
              .arg(placement_.y())
              .arg(title_));
}

PixelSize TopLevelWindow::ClientArea() const {
  if (windowHandle_) return {windowHandle_->width(), windowHandle_->height()};
  return {placement_.width(), placement_.height()};
}

std::optional<WindowTheme> TopLevelWindow::theme() const {
  return themeWatcher_ != nullptr ? themeWatcher_->theme() : std::nullopt;
}

bool TopLevelWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched != windowHandle_) return QObject::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::Close:
      // Let the window (and the app inside it) handle the close first; if it stays closed, the
      // window ends on the next turn of the loop, outside the window's own event handling.
      QMetaObject::invokeMethod(this, &TopLevelWindow::OnWindowClosed, Qt::QueuedConnection);
      break;
    case QEvent::Resize:
    case QEvent::Move:
      // Maximised, minimised and hidden windows are left alone. A geometry equal to the settled
      // one is the result of our own correction, and restarting for it would be pointless.
      if (windowHandle_->isVisible() && windowHandle_->windowState() == Qt::WindowNoState &&
          windowHandle_->geometry() != settledGeometry_) {
        // Starting a running timer begins its interval again, so it fires only 150 ms after the
        // last change.
        sizingTimer_.start();
      }
      break;
    default:
      break;
  }
  // The base class returns false, so the window still receives the event.
  return QObject::eventFilter(watched, event);
}

void TopLevelWindow::OnWindowClosed() {
  if (windowHandle_ && windowHandle_->isVisible()) return;  // the close was refused
  if (windowHandle_) windowHandle_->removeEventFilter(this);
  // Cleared first, so that Destroy does not close the window a second time but still calls
  // OnDestroy and stops the timer.
  windowHandle_ = nullptr;
  Destroy();
  // exit(), not quit(): nothing may veto the end of the loop once the window is gone.
  if (quitOnClose_) QCoreApplication::exit(0);
}

void TopLevelWindow::UpdateMinimumSize() {
  if (!windowHandle_) return;
  QScreen* screen = windowHandle_->screen();
  std::optional<MonitorInfo> monitor;
  if (screen != nullptr && !screen->geometry().isEmpty()) monitor = MonitorInfoForScreen(screen);
  const double ratio = ScreenRatio(screen);
  const PixelSize minimum = MinimumTrackingSize(monitor ? &*monitor : nullptr, ratio);
  // The minimum is in device pixels and Qt wants logical ones: 600 at ratio 1.5 is set as 400.
  windowHandle_->setMinimumSize(QSize(TruncToInt32(std::round(minimum.width / ratio)),
                                      TruncToInt32(std::round(minimum.height / ratio))));
}

void TopLevelWindow::CorrectAspect() {
  // Checked again because the window may have been hidden, minimised or maximised while the timer
  // ran.
  if (!windowHandle_ || !windowHandle_->isVisible() ||
      windowHandle_->windowState() != Qt::WindowNoState) {
    return;
  }
  const QRect current = windowHandle_->geometry();
  if (current.size() == settledGeometry_.size()) {  // moved, not resized
    settledGeometry_ = current;
    return;
  }
  QScreen* screen = windowHandle_->screen();
  // Both rectangles use the current screen's origin and ratio, so the differences between their
  // edges show which edge was dragged.
  const PixelEdges before = LogicalRectToDeviceEdges(screen, settledGeometry_);
  const PixelEdges after = LogicalRectToDeviceEdges(screen, current);
  // The client area may use the work area less the frame the window manager draws around it.
  PixelEdges work;
  if (screen != nullptr) {
    const QMargins frame = windowHandle_->frameMargins();
    work = LogicalRectToDeviceEdges(screen, screen->availableGeometry().marginsRemoved(frame));
  }
  const PixelEdges adjusted = CorrectSizingRect(InferSizingEdge(before, after), after, work);
  const QRect target = DeviceRectToLogical(
      screen, {adjusted.left, adjusted.top, adjusted.width(), adjusted.height()});
  // Stored before setGeometry, so that the events it causes match the settled geometry and do not
  // start the timer again.
  settledGeometry_ = target;
  if (target != current) windowHandle_->setGeometry(target);
}

}  // namespace velmora::host
