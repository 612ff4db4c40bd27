// What the app-state provider needs of the tunnel provider: the tunnel's state text and the
// toggle that stops a running tunnel before a sign-in request. The tunnel provider implements it.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::state {

namespace tunnel_status {
inline const QString kStopped = QStringLiteral("STOPPED");
inline const QString kStarting = QStringLiteral("STARTING");
inline const QString kStarted = QStringLiteral("STARTED");
inline const QString kStopping = QStringLiteral("STOPPING");
inline const QString kInvalid = QStringLiteral("INVALID");
}  // namespace tunnel_status

class TunnelControl {
 public:
  virtual ~TunnelControl() = default;
  // "STOPPED", "STARTING", "STARTED", "STOPPING" or "INVALID"; read without side effects.
  virtual QString status() const = 0;
  // In state "STARTED" asks the host to stop the tunnel. Completes once the host has answered,
  // not when the tunnel is down; the state then follows the host's status events.
  virtual QCoro::Task<> toggleConnection() = 0;
};

}  // namespace velmora::state
