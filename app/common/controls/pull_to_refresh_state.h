// The state machine of the app's own pull-down refresh: when the body is scrolled to its top
// and a pointer drags down more than 10 px, the pull engages and follows at half the pointer's
// speed up to 160; a release at 120 or more refreshes (the strip holds at 100 while the logo
// spins), anything less settles back. Pointer and scroll reports come in from the QML control;
// the distance, the phase and every derived look of the indicator come out.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>

#include "app/common/controls/curves.h"

namespace velmora::common {

class PullToRefreshState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(qreal pullDistance READ pullDistance NOTIFY changed)
  Q_PROPERTY(qreal dragStartY READ dragStartY NOTIFY changed)
  Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
  Q_PROPERTY(bool atTop READ atTop NOTIFY changed)
  Q_PROPERTY(bool engaged READ engaged NOTIFY changed)
  Q_PROPERTY(int trackedPointer READ trackedPointer NOTIFY changed)
  Q_PROPERTY(qreal progress READ progress NOTIFY changed)
  Q_PROPERTY(qreal spinValue READ spinValue NOTIFY spinChanged)
  Q_PROPERTY(bool spinning READ isSpinning NOTIFY spinChanged)
  Q_PROPERTY(bool settling READ isSettling NOTIFY changed)
  // scaledSize(56) of the current window: where the logo starts to show.
  Q_PROPERTY(qreal logoThreshold READ logoThreshold WRITE setLogoThreshold NOTIFY changed)
  Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY changed)
  Q_PROPERTY(bool contentVisible READ contentVisible NOTIFY changed)
  Q_PROPERTY(bool logoVisible READ logoVisible NOTIFY changed)
  Q_PROPERTY(bool labelVisible READ labelVisible NOTIFY changed)
  Q_PROPERTY(QString labelText READ labelText NOTIFY changed)
  Q_PROPERTY(QColor labelColour READ labelColour NOTIFY spinChanged)
  Q_PROPERTY(qreal labelOpacity READ labelOpacity NOTIFY changed)
  Q_PROPERTY(qreal logoScale READ logoScale NOTIFY changed)
  Q_PROPERTY(qreal logoOpacity READ logoOpacity NOTIFY changed)
  Q_PROPERTY(qreal logoRotation READ logoRotation NOTIFY spinChanged)
  Q_PROPERTY(QColor accent READ accent NOTIFY spinChanged)
  Q_PROPERTY(QVariantList glows READ glows NOTIFY spinChanged)
  Q_PROPERTY(QColor stripTop READ stripTop NOTIFY changed)
  Q_PROPERTY(QColor stripBottom READ stripBottom NOTIFY changed)

 public:
  static constexpr qreal kEngageDistance = 10;
  static constexpr qreal kDragFactor = 0.5;
  static constexpr qreal kMaxDistance = 160;
  static constexpr qreal kFullProgressDistance = 120;
  static constexpr qreal kRefreshDistance = 120;
  static constexpr qreal kHiddenBelow = 30;
  static constexpr qreal kRefreshingDistance = 100;
  static constexpr int kSettleMs = 400;
  static constexpr int kSpinMs = 1200;
  static constexpr int kNoPointer = -1;

  explicit PullToRefreshState(QObject* parent = nullptr);
  ~PullToRefreshState() override;

  // Pointer reports, in the control's coordinates.
  Q_INVOKABLE void pointerDown(int pointer, qreal y);
  Q_INVOKABLE void pointerMove(int pointer, qreal y);
  Q_INVOKABLE void pointerUp(int pointer);
  Q_INVOKABLE void pointerCancel(int pointer);
  // Scroll reports of the body: its offset from the top (0 at the top).
  Q_INVOKABLE void scrollStarted(qreal offset);
  Q_INVOKABLE void scrollUpdated(qreal offset);

  // Starts one refresh: emits refreshRequested; the control answers with finishRefresh.
  Q_INVOKABLE void refresh();
  // The refresh callback ended (`ok` false: it failed with `error`).
  Q_INVOKABLE void finishRefresh(bool ok = true, const QString& error = QString());
  // Animates the distance to `target`; `done` runs when the animation has run to its end (not
  // when a newer one interrupted it).
  void animateTo(qreal target, std::function<void()> done = {});

  qreal pullDistance() const { return pullDistance_; }
  qreal dragStartY() const { return dragStartY_; }
  bool refreshing() const { return refreshing_; }
  bool atTop() const { return atTop_; }
  bool engaged() const { return engaged_; }
  int trackedPointer() const { return trackedPointer_; }
  qreal progress() const;
  qreal spinValue() const { return spin_.value(); }
  bool isSettling() const { return settle_.isRunning(); }
  bool isSpinning() const { return spin_.isRunning(); }

  qreal logoThreshold() const { return logoThreshold_; }
  void setLogoThreshold(qreal value);
  bool dark() const { return dark_; }
  void setDark(bool dark);

  bool contentVisible() const { return pullDistance_ >= kHiddenBelow; }
  bool logoVisible() const { return contentVisible() && pullDistance_ >= logoThreshold_; }
  bool labelVisible() const { return contentVisible() && pullDistance_ >= logoThreshold_ + 24; }
  QString labelText() const;
  QColor labelColour() const;
  qreal labelOpacity() const;
  qreal logoScale() const;
  qreal logoOpacity() const;
  qreal logoRotation() const;  // radians
  QColor accent() const;
  // Each: {colour, dx, dy, blur, spread}.
  QVariantList glows() const;
  QColor stripTop() const;
  QColor stripBottom() const;

  static QColor lerp(const QColor& a, const QColor& b, qreal t);

 signals:
  void changed();
  void spinChanged();
  void refreshRequested();
  void refreshFailed(const QString& error);

 private:
  void setPull(qreal distance);

  qreal pullDistance_ = 0;
  qreal dragStartY_ = 0;
  bool refreshing_ = false;
  bool atTop_ = true;
  bool engaged_ = false;
  int trackedPointer_ = kNoPointer;
  bool awaitingCallback_ = false;
  qreal logoThreshold_ = 56;
  bool dark_ = false;
  ProgressDriver settle_{kSettleMs};
  ProgressDriver spin_{kSpinMs};
};

}  // namespace velmora::common
