// The host's console lines: one line per call, flushed at once, so that a parent process (or a
// test reading the output) sees each line as it happens.
#pragma once

#include <QString>

namespace velmora::host {

void HostLog(const QString& line);
void HostLogError(const QString& line);

}  // namespace velmora::host
