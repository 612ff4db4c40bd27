// The start's permission gate: whether the tunnel may run with the rights it needs, asked of the
// host before any view exists. It asks once, asks for the rights when they are missing, and
// decides whether this copy runs or ends without a view because an elevated copy of the program
// was started in its place.
#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <optional>
#include <utility>

namespace velmora::engine {
class BinaryMessenger;
}

namespace velmora::shell {

inline constexpr char kCoreChannel[] = "com.tarnwick.velmora/core";

// The three host questions; each answers none when the host gave no usable answer (no handler,
// an error, an answer of another type).
class PermissionQueries {
 public:
  virtual ~PermissionQueries() = default;
  virtual QCoro::Task<std::optional<bool>> checkPermission() = 0;
  virtual QCoro::Task<std::optional<bool>> requestPermission() = 0;
  virtual QCoro::Task<std::optional<bool>> isUacEnabled() = 0;
};

// The host's answers over the core channel ("checkQrkPermission", "requestQrkPermission",
// "isUACEnabled").
class CorePermissionQueries : public PermissionQueries {
 public:
  // `engineAlive` goes with the engine whose messenger this is: once it is gone, every question
  // answers none without touching the messenger.
  CorePermissionQueries(engine::BinaryMessenger* messenger, QPointer<QObject> engineAlive)
      : messenger_(messenger), engineAlive_(std::move(engineAlive)) {}
  QCoro::Task<std::optional<bool>> checkPermission() override;
  QCoro::Task<std::optional<bool>> requestPermission() override;
  QCoro::Task<std::optional<bool>> isUacEnabled() override;

 private:
  QCoro::Task<std::optional<bool>> ask(const char* method);
  engine::BinaryMessenger* messenger_;
  QPointer<QObject> engineAlive_;
};

enum class GateOutcome {
  Run,               // the rights are there, or are not needed
  RunWithoutRights,  // refused or unavailable: the connect control asks again later
  End,               // an elevated copy took over: no view, the host ends this process
};

struct GateOptions {
  // False in the demo build and under tests: the rights are never asked for, so no prompt can
  // appear; the app runs without them unless it has them already.
  bool mayRequest = true;
};

// The gate: check; when missing, request; when granted, check again; when still missing, the
// administrator prompt being on means an elevated copy runs now. A failed check or request
// counts as "no"; a failed prompt query is not taken as "on", so this copy runs.
QCoro::Task<GateOutcome> runPermissionGate(PermissionQueries& queries, GateOptions options = {});

}  // namespace velmora::shell
