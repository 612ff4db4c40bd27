/*
 * Puts yes-or-no questions to the host over the core channel and turns the answers into one start
 * decision. The public questions differ only in the method name they pass to ask, which folds a
 * lost engine, a failed call and a non-boolean value into none. The gate awaits its questions one
 * at a time and stops at the first answer that settles the outcome.
 */
#include "app/shell/permission_gate.h"

#include <QDebug>
#include <memory>

#include "app/common/async/shared_future.h"
#include "engine/method_channel.h"

namespace velmora::shell {

QCoro::Task<std::optional<bool>> CorePermissionQueries::ask(const char* method) {
  if (engineAlive_.isNull()) co_return std::nullopt;
  common::Completer<std::optional<bool>> answer;
  auto channel = std::make_shared<engine::MethodChannel>(messenger_, kCoreChannel);
  // The callback holds the channel's shared pointer, so the channel lives as long as the callback
  // that waits for the response.
  channel->invokeMethod(
      method, {}, [answer, channel](const engine::MethodResponse& response) mutable {
        if (response.kind == engine::MethodResponse::Kind::Success && response.value.is<bool>()) {
          answer.complete(response.value.as<bool>());
        } else {
          answer.complete(std::nullopt);
        }
      });
  co_return co_await answer.future().wait();
}

QCoro::Task<std::optional<bool>> CorePermissionQueries::checkPermission() {
  return ask("checkQrkPermission");
}
QCoro::Task<std::optional<bool>> CorePermissionQueries::requestPermission() {
  return ask("requestQrkPermission");
}
QCoro::Task<std::optional<bool>> CorePermissionQueries::isUacEnabled() {
  return ask("isUACEnabled");
}

QCoro::Task<GateOutcome> runPermissionGate(PermissionQueries& queries, GateOptions options) {
  if ((co_await queries.checkPermission()).value_or(false)) co_return GateOutcome::Run;
  if (!options.mayRequest) {
    qDebug().noquote() << "[Entry] no administrator rights; not asking for them in this build";
    co_return GateOutcome::RunWithoutRights;
  }
  if (!(co_await queries.requestPermission()).value_or(false)) {
    qDebug().noquote() << "[Entry] administrator rights refused or unavailable; running without";
    co_return GateOutcome::RunWithoutRights;
  }
  if ((co_await queries.checkPermission()).value_or(false)) co_return GateOutcome::Run;
  const std::optional<bool> uac = co_await queries.isUacEnabled();
  if (!uac) {
    qWarning().noquote() << "[Entry] the administrator prompt setting could not be read; running";
    co_return GateOutcome::RunWithoutRights;
  }
  // Check no, request yes, check no again: with the prompt on this gives End, with it off Run,
  // since no elevated copy is assumed.
  co_return *uac ? GateOutcome::End : GateOutcome::Run;
}

}  // namespace velmora::shell
