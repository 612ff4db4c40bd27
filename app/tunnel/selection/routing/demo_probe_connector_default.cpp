// Demo builds: probes go to the operator stand-in's node listeners and trust its CA.
#include <QDebug>

#include "app/tunnel/selection/routing/routed_probe_connector.h"

namespace velmora::selection {

ProbeConnector* makeDefaultProbeConnector() {
  const auto routing =
      RoutedProbeConnector::readDemoRouting(qEnvironmentVariable("VELMORA_DEMO_STATE_DIR"));
  if (!routing) {
    qWarning().noquote() << "[Demo] No node listeners of the operator stand-in found";
    return new SystemProbeConnector();
  }
  qDebug().noquote() << "[Demo] Probing" << routing->first.size()
                     << "stand-in node listeners on 127.0.0.1";
  return new RoutedProbeConnector(routing->first, routing->second);
}

}  // namespace velmora::selection
