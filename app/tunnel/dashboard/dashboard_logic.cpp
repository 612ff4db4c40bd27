/*
 * Turns plain values such as status strings, flags, sizes and probe counts into what the dashboard
 * shows, and judges an expiry text or edits a configuration on the side. The functions keep
 * nothing between calls; the one running value is the LatencyTally its caller owns, filled through
 * add() and read by badgeFor(). connectInputsFor() is the centre of the connect control: it
 * combines the label and visual functions, and lets the page's own start request outrank the
 * reported status. Input that cannot be read falls back to a harmless answer instead of an error.
 */
#include "app/tunnel/dashboard/dashboard_logic.h"

#include <algorithm>
#include <cmath>

#include "app/tunnel/config/config_document.h"

namespace velmora::dashboard {

// Callers stop a tunnel or refuse a start when this is true, so doubt has to come out as false.
// Comparing in microseconds, an expiry equal to `now` has not passed yet.
bool isExpiryPassed(const std::optional<QString>& expiry, const common::DateTime& now) {
  if (!expiry) return false;
  const QString text = expiry->trimmed();
  if (text.isEmpty()) return false;
  const auto at = common::DateTime::parseIso8601(text, common::DateTime::NoZone::Utc);
  if (!at) return false;
  return now.microsSinceEpoch() > at->microsSinceEpoch();
}

QString disableCoreCacheFile(const QString& config) {
  try {
    auto document = tunnel::readConfigDocument(config);
    if (!document) return config;
    auto experimental = document->find("experimental");
    if (experimental != document->end() && experimental->is_object()) {
      auto cacheFile = experimental->find("cache_file");
      // Neither object is created when it is missing, so a configuration without a cache file
      // section keeps its content.
      if (cacheFile != experimental->end() && cacheFile->is_object()) {
        (*cacheFile)["enabled"] = false;
      }
    }
    return tunnel::writeConfigDocument(*document);
  } catch (...) {
    // The catch spans reading, editing and writing, so the caller gets a configuration to go on
    // with in either case.
    return config;
  }
}

// Busy is read against the status: on a STARTED tunnel it means a stop is in hand, on a resting
// one a start. So "STOPPED" with busy gives Connecting, and "STARTED" with busy gives
// Disconnecting.
VisualState visualStateFor(const QString& status, bool busy) {
  const QString s = status.toUpper();
  if (s == QLatin1String("STARTING")) return VisualState::Connecting;
  if (s == QLatin1String("STOPPING")) return VisualState::Disconnecting;
  if (s == QLatin1String("STARTED"))
    return busy ? VisualState::Disconnecting : VisualState::Connected;
  return busy ? VisualState::Connecting : VisualState::Disconnected;
}

QString visualStateName(VisualState state) {
  switch (state) {
    case VisualState::Disconnected:
      return QStringLiteral("disconnected");
    case VisualState::Connecting:
      return QStringLiteral("connecting");
    case VisualState::Connected:
      return QStringLiteral("connected");
    case VisualState::Disconnecting:
      return QStringLiteral("disconnecting");
  }
  // The switch has no default, so a compiler can warn about an enumerator left out; this return
  // serves values outside the enum.
  return QStringLiteral("disconnected");
}

TunnelText statusLabelFor(const QString& status) {
  if (status == QLatin1String("STARTED")) return TunnelText::Connected;
  if (status == QLatin1String("STARTING")) return TunnelText::Connecting;
  if (status == QLatin1String("STOPPING")) return TunnelText::Disconnecting;
  return TunnelText::Disconnected;
}

// At rest the label names the action a press would take; during a change it names the progress
// instead.
TunnelText toggleLabelFor(const QString& status, bool busy) {
  if (status == QLatin1String("STARTED"))
    return busy ? TunnelText::Disconnecting : TunnelText::Disconnect;
  if (status == QLatin1String("STARTING")) return TunnelText::Connecting;
  if (status == QLatin1String("STOPPING")) return TunnelText::Disconnecting;
  return busy ? TunnelText::Connecting : TunnelText::Connect;
}

ConnectInputs connectInputsFor(const QString& status, bool providerBusy, bool canToggle,
                               bool startRequested) {
  ConnectInputs in;
  in.busy = providerBusy || startRequested;
  in.enabled = canToggle && !in.busy;
  // Takes providerBusy and not in.busy: the page's own start is handled by the branch below.
  in.toggle = toggleLabelFor(status, providerBusy);
  if (startRequested) {
    in.label = TunnelText::Connecting;
    in.caption = TunnelText::Connecting;
    in.statusText = TunnelText::Connecting;
    // Up before the hand-over has returned: not yet a tunnel to disconnect.
    if (status == QLatin1String("STARTED")) in.toggle = TunnelText::Connecting;
    in.visual = VisualState::Connecting;
    return in;
  }
  in.label = in.toggle;
  // startRequested is false from here on, so in.busy equals providerBusy. "STOPPED" at rest gives
  // label Connect and caption Disconnected; once busy, both read Connecting.
  in.caption = in.busy ? in.label : statusLabelFor(status);
  if (!providerBusy) {
    in.statusText = statusLabelFor(status);
  } else if (status == QLatin1String("STARTED") || status == QLatin1String("STOPPING")) {
    in.statusText = TunnelText::Disconnecting;
  } else {
    in.statusText = TunnelText::Connecting;
  }
  in.visual = visualStateFor(status, in.busy);
  return in;
}

// Failed probes count in `done` too, which lets badgeFor() tell a finished pass without answers
// from one still running. Results none, 120, 80 leave done at 3 and best at 80.
void LatencyTally::add(std::optional<int64_t> latencyMs) {
  ++done;
  if (latencyMs && (!best || *best > *latencyMs)) best = latencyMs;
}

Badge badgeFor(const std::optional<LatencyTally>& tally) {
  // The first measurement ends the waiting before the pass is through. Without one, 2 of 5 done is
  // still Waiting and 5 of 5 is Unreachable.
  if (!tally || (!tally->best && tally->done < tally->total)) return {BadgeKind::Waiting, {}};
  if (!tally->best) return {BadgeKind::Unreachable, {}};
  // The measured milliseconds, with the threshold on the same value.
  const QString text = QString::number(*tally->best) + QStringLiteral(" ms");
  // The limit itself is still good: 2000 gives Good, 2001 gives Slow.
  return {*tally->best > kSlowLatencyMs ? BadgeKind::Slow : BadgeKind::Good, text};
}

// The first match wins, so a line holding both [E] and [W] is an error. The marks may stand
// anywhere in the line.
LogLevel logLevelOf(const QString& line) {
  if (line.contains(QLatin1String("[E]"))) return LogLevel::Error;
  if (line.contains(QLatin1String("[W]"))) return LogLevel::Warning;
  if (line.contains(QLatin1String("[D]")) || line.contains(QLatin1String("[V]")))
    return LogLevel::Debug;
  return LogLevel::Plain;
}

std::optional<int> poseCacheWidth(double maxWidth, double maxHeight, double devicePixelRatio) {
  auto usable = [](double v) { return std::isfinite(v) && v > 0; };
  if (!usable(maxWidth) || !usable(maxHeight)) return std::nullopt;
  // The scale at which the whole pose fits the area. For 300 by 600 at a pixel ratio of 2, r is
  // 300/1024, p is 600, and rounding up to the next 128 gives 640.
  const double r = std::min(maxWidth / 1024.0, maxHeight / 1536.0);
  // The tiny subtraction absorbs floating-point noise: a product a hair above 640 would otherwise
  // become 641 and jump a step to 768.
  const int p = static_cast<int>(std::ceil(r * 1024.0 * devicePixelRatio - 1e-9));
  const int stepped = ((p + 127) / 128) * 128;
  return std::min(stepped, 1024);
}

// A height of 600 gives 276; below about 435 the lower bound holds, above about 739 the upper one.
double controlBoxHeight(double screenHeight) {
  return std::clamp(screenHeight * 0.46, 200.0, 340.0);
}

double connectCardSize(double maxWidth, double maxHeight, double screenWidth, double screenHeight,
                       bool outsideTests, bool desktop, double scaled56) {
  if (outsideTests) {
    const double w = std::isfinite(maxWidth) ? maxWidth : screenWidth;
    // Only this fallback has a lower bound. A finite offer is taken as it is, so the card does not
    // outgrow its space.
    const double h =
        std::isfinite(maxHeight) ? maxHeight : std::clamp(screenHeight - 230.0, 232.0, 430.0);
    return std::min({w, h, 430.0});
  }
  const double cap = desktop ? 356.0 : 312.0;
  // With scaled56 at 56, a screen 360 wide gives 304, and a desktop screen 1200 wide is held at
  // 356. Both caps lie above 232, as std::clamp requires.
  return std::clamp(std::min(screenWidth - scaled56, cap), 232.0, cap);
}

}  // namespace velmora::dashboard
