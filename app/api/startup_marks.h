// Where the API client reports its start-up milestones ("first request sent", "first response").
// The app's entry points this at the start-up trace; until then marks go nowhere. The trace
// itself logs each label only once per process, so callers mark on every request.
#pragma once

#include <QString>
#include <optional>

namespace velmora::api {

using StartupMarkFunction = void (*)(const QString& label, const std::optional<QString>& detail);

void setStartupMarkFunction(StartupMarkFunction mark);
void startupMark(const QString& label, const std::optional<QString>& detail = std::nullopt);

}  // namespace velmora::api
