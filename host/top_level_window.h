// The host's top-level window: its first size and place (a golden rectangle centred in the
// screen's work area), its minimum size, the golden aspect kept while the user resizes, the
// desktop's light or dark preference, and the close that ends it.
//
// On this platform the engine's view is itself a top-level QQuickWindow. Create() measures the
// screen and keeps the rectangle; the subclass's OnCreate() makes the view with ClientArea() and
// hands it to SetChildContent(), which gives it this window's placement, flags, title and theme
// and from then on watches its events (the role of a window procedure).
//
// The arithmetic runs in device pixels. The DPI scale is the screen's devicePixelRatio (a DPI of
// ratio x 96): Qt 6 carries the desktop's scaling in that ratio and keeps logicalDotsPerInch near
// 96, so the ratio is what matches a per-monitor DPI. Results go back to Qt's device-independent
// pixels, and the rectangle is the client area (X11 window managers add their frame outside it).
// Qt itself rescales the window when it moves to a screen of another DPI; the minimum size is then
// computed again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QTimer>
#include <optional>

#include "host/platform/window_theme.h"
#include "host/window_geometry.h"

class QScreen;

namespace velmora::host {

class TopLevelWindow : public QObject {
  Q_OBJECT

 public:
  TopLevelWindow();
  ~TopLevelWindow() override;
  TopLevelWindow(const TopLevelWindow&) = delete;
  TopLevelWindow& operator=(const TopLevelWindow&) = delete;

  // Origin and size are in 96-DPI units: the origin picks the screen; both are the rectangle
  // only when no screen can be measured. Returns OnCreate()'s result.
  bool Create(const QString& title, PixelPoint origin, PixelSize size);
  // Ends the window: OnDestroy(), then the view window is released.
  void Destroy();
  // Shows the window; returns whether it was visible before.
  bool Show();
  // Brings a shown window to the front (restored when minimised) and asks for the focus; a
  // window still waiting for its first frame is left to show itself then.
  void Raise();
  // Adopts the engine's view as this window (see above).
  void SetChildContent(QQuickWindow* view);
  // The client size for the view, in the window system's (device-independent) pixels.
  PixelSize ClientArea() const;
  QQuickWindow* WindowHandle() const { return qobject_cast<QQuickWindow*>(windowHandle_.data()); }
  void SetQuitOnClose(bool quitOnClose) { quitOnClose_ = quitOnClose; }
  // The desktop's preference as last read; missing without a portal.
  std::optional<WindowTheme> theme() const;

  // The rectangle Create() chose, in device-independent pixels.
  QRect placement() const { return placement_; }

 protected:
  virtual bool OnCreate() { return true; }
  virtual void OnDestroy() {}
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnWindowClosed();
  void UpdateMinimumSize();
  void CorrectAspect();

  bool quitOnClose_ = false;
  // A QWindow pointer: the window's own destructor still sends it events, when it is no longer a
  // QQuickWindow.
  QPointer<QWindow> windowHandle_;
  QString title_;
  QRect placement_;
  PortalThemeWatcher* themeWatcher_ = nullptr;
  // User resizes are corrected to the golden aspect once the drag pauses; X11 has no aspect
  // hint that Qt passes on, and no "sizing" message to adjust the rectangle during the drag.
  QTimer sizingTimer_;
  QRect settledGeometry_;
};

// The screen's rectangles in device pixels, and back.
MonitorInfo MonitorInfoForScreen(const QScreen* screen);
QRect DeviceRectToLogical(const QScreen* screen, const PixelRect& rect);
PixelEdges LogicalRectToDeviceEdges(const QScreen* screen, const QRect& rect);

}  // namespace velmora::host
