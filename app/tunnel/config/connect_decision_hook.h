// The step of the preparation before a start that belongs to node selection: its pre-start
// decision, which may reorder the automatic groups by probe results. Node selection registers
// itself here when it is created (one instance per process) and withdraws when it goes; without
// one the preparation passes the configuration on unchanged.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace velmora::tunnel {

class ConnectDecisionHook {
 public:
  virtual ~ConnectDecisionHook() = default;
  // Given the configuration in transport form after the selector defaults and the zone tag the
  // user chose (empty for the client's choice): the same text, or one whose automatic groups are
  // reordered. Never fails; every outcome is logged by the implementation.
  virtual QCoro::Task<QString> prepareConnectConfig(QString config, QString zoneTag) = 0;

  // The registered hook, or null.
  static ConnectDecisionHook* current();
  // Registers `hook` (null withdraws whatever is registered).
  static void install(ConnectDecisionHook* hook);
};

}  // namespace velmora::tunnel
