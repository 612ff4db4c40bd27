/*
 * Maps one linear progress value to fade and slide amounts. The driver's ticks are passed on as a
 * single change signal, on which bindings reread the derived values, computed afresh from kind and
 * progress.
 */
#include "app/common/controls/entrance_animation.h"

namespace velmora::common {

EntranceAnimation::EntranceAnimation(QObject* parent)
    : QObject(parent), driver_(durationFor(Standard)) {
  driver_.onTick = [this] { emit changed(); };
}

int EntranceAnimation::durationFor(Kind kind) {
  switch (kind) {
    case Standard:
      return 500;
    case Long:
      return 800;
    case Step:
      return 600;
  }
  return 500;
}

void EntranceAnimation::setKind(Kind kind) {
  if (kind == kind_) return;
  kind_ = kind;
  driver_.setDuration(durationFor(kind));
  emit changed();
}

void EntranceAnimation::setValue(qreal value) {
  // Also ends a run in progress, whose finished signal is then never sent.
  driver_.resetTo(std::clamp<qreal>(value, 0, 1));
  emit changed();
}

qreal EntranceAnimation::fadeAt(Kind kind, qreal t) {
  if (kind == Step) return intervalCurve(t, 0, 1, CubicCurve::easeOut());
  return intervalCurve(t, 0, 0.6, CubicCurve::easeOut());
}

qreal EntranceAnimation::slideXAt(Kind kind, qreal t) {
  if (kind != Step) return 0;
  return 1 - intervalCurve(t, 0, 1, CubicCurve::easeOutCubic());
}

qreal EntranceAnimation::slideYAt(Kind kind, qreal t) {
  if (kind != Standard) return 0;
  // At 500 ms, the offset stays 0.2 until 100 ms and reaches 0 at 400 ms.
  return 0.2 * (1 - intervalCurve(t, 0.2, 0.8, CubicCurve::easeOutCubic()));
}

void EntranceAnimation::forward() {
  driver_.forward([this] { emit finished(); });
  // Sent after the driver has started, so that running is read as true before the first tick.
  emit changed();
}

void EntranceAnimation::reverse() {
  driver_.reverse([this] { emit finished(); });
  emit changed();
}

void EntranceAnimation::stop() {
  driver_.stop();
  emit changed();
}

}  // namespace velmora::common
