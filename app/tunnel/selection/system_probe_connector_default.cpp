// Production builds: probes resolve names and check certificates against the system's store.
#include "app/tunnel/selection/probe_connector.h"

namespace velmora::selection {

ProbeConnector* makeDefaultProbeConnector() { return new SystemProbeConnector(); }

}  // namespace velmora::selection
