// The dashboard's rules that need no view: the membership expiry test, the configuration change
// of the start retry, the connect control's visual state and sizes, the latency badge, the log
// line colours and the pose decode width.
#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

#include "app/common/time/date_time.h"

namespace velmora::dashboard {

// True when `expiry` (trimmed) parses as an ISO-8601 time strictly before `now`. A time without a
// zone designator is read as UTC with the same fields; none, empty or unreadable gives false.
bool isExpiryPassed(const std::optional<QString>& expiry, const common::DateTime& now);

// The configuration (transport form) with "experimental"."cache_file"."enabled" set to false
// where both objects exist, always re-encoded compactly; the input unchanged when it cannot be
// read.
QString disableCoreCacheFile(const QString& config);

enum class VisualState { Disconnected, Connecting, Connected, Disconnecting };
VisualState visualStateFor(const QString& status, bool busy);
// "disconnected", "connecting", "connected", "disconnecting".
QString visualStateName(VisualState state);

// The four tunnel texts a state shows, as catalogue keys resolved by the caller.
enum class TunnelText { Connect, Disconnect, Connected, Connecting, Disconnecting, Disconnected };
TunnelText statusLabelFor(const QString& status);
TunnelText toggleLabelFor(const QString& status, bool busy);

// What the connect control and the status block show, from the provider and the page's start
// flag. While the page's own start is in hand, all of it reads as connecting, also when the
// tunnel reports that it is up before the hand-over has returned: the card never passes through
// the disconnecting pose (or its texts) on its way from connecting to connected.
struct ConnectInputs {
  bool busy = false;
  bool enabled = false;
  TunnelText label = TunnelText::Connect;
  TunnelText caption = TunnelText::Disconnected;
  // The status block's middle and last lines.
  TunnelText statusText = TunnelText::Disconnected;
  TunnelText toggle = TunnelText::Connect;
  VisualState visual = VisualState::Disconnected;
};
ConnectInputs connectInputsFor(const QString& status, bool providerBusy, bool canToggle,
                               bool startRequested);

// Progress of one server-latency pass.
struct LatencyTally {
  int total = 0;
  int done = 0;
  std::optional<int64_t> best;
  void add(std::optional<int64_t> latencyMs);
};

enum class BadgeKind { Waiting, Unreachable, Slow, Good };
struct Badge {
  BadgeKind kind = BadgeKind::Waiting;
  // The measured milliseconds followed by " ms"; empty for the waiting and unreachable kinds.
  QString text;
};
// Above this many milliseconds the badge turns red.
inline constexpr int64_t kSlowLatencyMs = 2000;
Badge badgeFor(const std::optional<LatencyTally>& tally);

enum class LogLevel { Error, Warning, Debug, Plain };
LogLevel logLevelOf(const QString& line);

// The pixel width at which a 1024 by 1536 pose is decoded for an area of the given size, in
// steps of 128 and at most 1024; none for an area that is unbounded, not a number or empty.
std::optional<int> poseCacheWidth(double maxWidth, double maxHeight, double devicePixelRatio);

// The height of the connect control's box: 46 % of the screen height within 200..340.
double controlBoxHeight(double screenHeight);
// The card's side for the space offered (W, H; infinite or NaN when unbounded).
double connectCardSize(double maxWidth, double maxHeight, double screenWidth, double screenHeight,
                       bool outsideTests, bool desktop, double scaled56);

}  // namespace velmora::dashboard
