// The app's only way to the host's tunnel service: a thin client over the core method channel
// "com.tarnwick.velmora/core" and the status event channel "com.tarnwick.velmora/status".
//
// No operation fails towards its caller: an error answer, a method the host does not handle, a
// null or mistyped answer and a failing channel all give one fixed safe answer per operation
// (false for flags, true for isUacEnabled, "STOPPED" for the state, none for paths). Beside the
// calls it keeps the status stream: every state text the host sends, as the statusChanged signal,
// from its creation until closeStatusStream().
//
// One instance per process (instance()); the app entry attaches the engine's messenger before the
// first use. Tests make their own over a messenger of their own.
#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "engine/binary_messenger.h"
#include "engine/standard_codec.h"

namespace velmora::engine {
class EventChannel;
class MethodChannel;
}  // namespace velmora::engine

namespace velmora::tunnel {

inline constexpr const char* kCoreChannel = "com.tarnwick.velmora/core";
inline constexpr const char* kStatusChannel = "com.tarnwick.velmora/status";

class QrkServiceClient : public QObject {
  Q_OBJECT

 public:
  // Subscribes to the status channel at once (the host answers with its present state). A null
  // messenger makes a client whose every operation gives its safe answer.
  explicit QrkServiceClient(engine::BinaryMessenger* messenger, QObject* parent = nullptr);
  ~QrkServiceClient() override;

  // The process's client, made at the first call over the attached messenger.
  static QrkServiceClient& instance();
  // Sets the messenger of the process's client (a later engine's messenger gives a new client)
  // and makes it the rule-set files' folder look-up.
  static void attach(engine::BinaryMessenger* messenger);

  QCoro::Task<QString> getQrkStatus();
  // `config` is the transport form (base64 of the UTF-8 JSON text). It is decoded and sent as
  // {"config": JSON text}; when it is not base64 or not UTF-8 nothing is sent and the answer is
  // false.
  QCoro::Task<bool> startQrk(QString config);
  QCoro::Task<bool> stopQrk();
  QCoro::Task<bool> checkQrkPermission();
  QCoro::Task<bool> requestQrkPermission();
  QCoro::Task<bool> isUacEnabled();
  QCoro::Task<std::optional<QString>> getLogFilePath();
  QCoro::Task<std::optional<QString>> getRuleSetDir();
  // The host has no handler for it today: the answer is false.
  QCoro::Task<bool> selectOutbound(QString groupTag, QString outboundTag);

  // The rule-set folder, asked of the host once per client: the first answer that arrives (a
  // none answer and a failure included) is kept for good; calls made before it each ask.
  QCoro::Task<std::optional<QString>> cachedRuleSetDir();

  // Ends the status stream: statusStreamClosed() is emitted once, and nothing more is emitted.
  void closeStatusStream();
  bool isStatusStreamClosed() const { return closed_; }
  // Status subscriptions made so far: 0 after creation, one more per re-subscription (at most
  // 10, after the host's end had no handler).
  int statusAttempt() const { return attempt_; }

 signals:
  // One state text as the host sent it ("STOPPED", "STARTING", "STARTED", "STOPPING").
  void statusChanged(const QString& state);
  void statusStreamClosed();

 private:
  QCoro::Task<engine::MethodResponse> call(const char* method, engine::EncodableValue args = {});
  QCoro::Task<bool> flag(const char* method, bool safe);
  QCoro::Task<std::optional<QString>> path(const char* method);
  void subscribe(int attempt);

  // The messenger's safe handle: calls through it do nothing once the engine is gone.
  std::shared_ptr<engine::BinaryMessenger> messenger_;
  std::unique_ptr<engine::MethodChannel> core_;
  std::unique_ptr<engine::EventChannel> status_;
  int attempt_ = 0;
  bool closed_ = false;
  bool ruleSetDirAsked_ = false;
  std::optional<QString> ruleSetDir_;
  // Guards the delayed re-subscription against a client that is gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace velmora::tunnel
