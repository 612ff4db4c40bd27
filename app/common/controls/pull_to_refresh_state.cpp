/*
 * Turns pointer and scroll reports into a pull distance, and derives the indicator's text, colours
 * and sizes from that distance. A pull runs from pointerDown through pointerMove to pointerUp,
 * which either starts a refresh or settles back. One driver animates the distance and another the
 * spin. A refresh stays open until finishRefresh is called and the closing animation has ended,
 * and new presses are ignored until then.
 */
#include "app/common/controls/pull_to_refresh_state.h"

#include <QVariantMap>
#include <cmath>
#include <numbers>

#include "app/common/ui/theme.h"

namespace velmora::common {

PullToRefreshState::PullToRefreshState(QObject* parent) : QObject(parent) {
  spin_.onTick = [this] { emit spinChanged(); };
}

PullToRefreshState::~PullToRefreshState() {
  // The drivers' callbacks capture this object, so both are stopped before its members go.
  settle_.stop();
  spin_.stop();
}

void PullToRefreshState::setPull(qreal distance) {
  if (distance == pullDistance_) return;
  pullDistance_ = distance;
  emit changed();
  // Accent, glows, label colour and rotation depend on the distance too but notify through
  // spinChanged, so both signals are needed.
  emit spinChanged();
}

void PullToRefreshState::pointerDown(int pointer, qreal y) {
  if (refreshing_) return;
  // The newest press takes over the tracking; reports from an earlier pointer no longer match and
  // are dropped.
  trackedPointer_ = pointer;
  dragStartY_ = y;
  engaged_ = false;
  emit changed();
}

void PullToRefreshState::pointerMove(int pointer, qreal y) {
  if (refreshing_ || pointer != trackedPointer_) return;
  // With a press at y 100, a move to 110 does nothing and a move to 111 engages. Measuring again
  // from 111 makes the pull start at 0 instead of jumping by the distance already dragged.
  if (!engaged_ && atTop_ && y - dragStartY_ > kEngageDistance) {
    engaged_ = true;
    dragStartY_ = y;  // the pull is measured from where it engaged
    emit changed();
  }
  if (!engaged_) return;
  const qreal d = y - dragStartY_;
  // A drag of 240 gives 120, just enough to refresh; from 320 on the distance stays at 160.
  if (d > 0) setPull(std::clamp(kDragFactor * d, 0.0, kMaxDistance));
}

void PullToRefreshState::pointerUp(int pointer) {
  if (pointer != trackedPointer_) return;
  trackedPointer_ = kNoPointer;
  if (!engaged_) {
    emit changed();
    return;
  }
  engaged_ = false;
  emit changed();
  if (pullDistance_ >= kRefreshDistance) {
    refresh();
  } else if (pullDistance_ > 0) {
    animateTo(0);
  }
}

void PullToRefreshState::pointerCancel(int pointer) {
  if (pointer != trackedPointer_) return;
  trackedPointer_ = kNoPointer;
  engaged_ = false;
  emit changed();
  // While refreshing, the distance belongs to the refresh: settling here would replace the hold,
  // or the closing animation whose callback clears refreshing_.
  if (pullDistance_ > 0 && !refreshing_) animateTo(0);
}

void PullToRefreshState::scrollStarted(qreal offset) { scrollUpdated(offset); }

void PullToRefreshState::scrollUpdated(qreal offset) {
  // A negative offset (overscroll) counts as the top; NaN does not, so an unknown position cannot
  // engage a pull.
  const bool top = !std::isnan(offset) && offset <= 0;
  if (top == atTop_) return;
  atTop_ = top;
  emit changed();
}

void PullToRefreshState::animateTo(qreal target, std::function<void()> done) {
  // Taken before the driver is reset, so a new animation continues from wherever an interrupted
  // one left the distance.
  const qreal start = pullDistance_;
  settle_.resetTo(0);  // an animation in progress stops driving the distance
  settle_.onTick = [this, start, target] {
    // The driver's linear value is eased, then mapped onto the way from start to target: from 140
    // to 100, an eased t of 0.5 gives 120.
    const qreal t = CubicCurve::easeOutCubic().transform(settle_.value());
    setPull(start + t * (target - start));
  };
  settle_.forward(std::move(done));
}

void PullToRefreshState::refresh() {
  if (refreshing_) return;
  refreshing_ = true;
  // Set before any signal goes out, so that a handler of refreshRequested may call finishRefresh
  // at once. That signal comes last for the same reason: the closing animation then replaces the
  // hold, not the other way round.
  awaitingCallback_ = true;
  emit changed();
  animateTo(kRefreshingDistance);
  spin_.repeat();
  emit spinChanged();
  emit refreshRequested();
}

void PullToRefreshState::finishRefresh(bool ok, const QString& error) {
  // Accepts one answer per refresh; a second call, or one with no refresh running, does nothing.
  if (!awaitingCallback_) return;
  awaitingCallback_ = false;
  spin_.resetTo(0);
  emit spinChanged();
  // refreshing_ stays true until the strip has closed, which keeps out new presses and refreshes
  // during the animation.
  animateTo(0, [this, ok, error] {
    refreshing_ = false;
    emit changed();
    emit spinChanged();
    // A failed refresh is reported once the strip is back.
    if (!ok) emit refreshFailed(error);
  });
}

qreal PullToRefreshState::progress() const {
  // 60 gives 0.5 and 120 gives 1; pulling on to 160 changes the distance but not the progress.
  return std::clamp(pullDistance_ / kFullProgressDistance, 0.0, 1.0);
}

void PullToRefreshState::setLogoThreshold(qreal value) {
  if (value == logoThreshold_) return;
  logoThreshold_ = value;
  emit changed();
}

void PullToRefreshState::setDark(bool dark) {
  if (dark == dark_) return;
  dark_ = dark;
  emit changed();
  // The palette also feeds the accent and the glows, which notify through spinChanged.
  emit spinChanged();
}

QColor PullToRefreshState::lerp(const QColor& a, const QColor& b, qreal t) {
  // Alpha is mixed like the colour channels, so t 0 gives a and t 1 gives b.
  auto mix = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()),
                          mix(a.blueF(), b.blueF()), mix(a.alphaF(), b.alphaF()));
}

QString PullToRefreshState::labelText() const {
  if (refreshing_) return QStringLiteral("Refreshing...");
  return progress() >= 1 ? QStringLiteral("Release to refresh") : QStringLiteral("Pull to refresh");
}

QColor PullToRefreshState::labelColour() const {
  if (refreshing_ || progress() >= 1) return accent();
  return dark_ ? Theme::withAlpha(Qt::white, 0.7) : Theme::withAlpha(Qt::black, 0.54);
}

qreal PullToRefreshState::labelOpacity() const {
  if (refreshing_) return 1;
  return std::clamp(0.9 * progress(), 0.0, 0.9);
}

qreal PullToRefreshState::logoScale() const { return refreshing_ ? 1 : 0.5 + 0.5 * progress(); }

qreal PullToRefreshState::logoOpacity() const {
  return refreshing_ ? 1 : std::clamp(0.4 + 0.6 * progress(), 0.0, 1.0);
}

qreal PullToRefreshState::logoRotation() const {
  // A spin value of 0.25 is a quarter turn. During the pull the logo only tilts, up to 0.5 radians
  // (about 29 degrees) at full progress.
  return refreshing_ ? spin_.value() * 2 * std::numbers::pi : 0.5 * progress();
}

QColor PullToRefreshState::accent() const {
  const ThemeColors& c = dark_ ? ThemeColors::dark() : ThemeColors::light();
  if (refreshing_) return lerp(c.primary, c.secondary, spin_.value());
  return lerp(c.primary, c.tertiary, progress());
}

QVariantList PullToRefreshState::glows() const {
  const ThemeColors& c = dark_ ? ThemeColors::dark() : ThemeColors::light();
  const qreal p = progress();
  auto glow = [](QColor colour, qreal dx, qreal dy, qreal blur, qreal spread) {
    return QVariantMap{{QStringLiteral("colour"), colour},
                       {QStringLiteral("dx"), dx},
                       {QStringLiteral("dy"), dy},
                       {QStringLiteral("blur"), blur},
                       {QStringLiteral("spread"), spread}};
  };
  QVariantList out;
  // The main glow grows with the pull: at progress 0.5 it has alpha 0.25, blur 26 and spread 5; at
  // 1 it has 0.5, 32 and 8.
  out << glow(Theme::withAlpha(accent(), 0.5 * p), 0, 0, 20 + 12 * p, 2 + 6 * p);
  // The two side glows join past 0.5 and 0.7. A refresh keeps both in the list while the strip
  // closes, and their alpha fades with the progress instead of the glows dropping out at the
  // thresholds.
  if (p > 0.5 || refreshing_) out << glow(Theme::withAlpha(c.secondary, 0.35 * p), -6, 3, 28, 2);
  if (p > 0.7 || refreshing_) out << glow(Theme::withAlpha(c.tertiary, 0.3 * p), 6, -3, 24, 2);
  return out;
}

QColor PullToRefreshState::stripTop() const {
  return dark_ ? QColor(0x0D, 0x0D, 0x0D) : QColor(0xF5, 0xF7, 0xFA);
}

QColor PullToRefreshState::stripBottom() const {
  return dark_ ? QColor(0x1A, 0x1A, 0x1A) : QColor(0xFF, 0xFF, 0xFF);
}

}  // namespace velmora::common
