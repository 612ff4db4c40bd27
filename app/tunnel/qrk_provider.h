// The app's view of the tunnel: its state text, a busy flag while a start or stop is under way,
// when the present connection came up, and the tail of the host's debug log for the service-log
// panel. The one place that starts and stops the tunnel (toggleConnection) and asks the host to
// switch the route-mode group (applyRouteMode); it also starts the once-per-connection rule-set
// refresh 600 s after a connection came up (or at the first return to the foreground after that).
//
// The root view makes one, with the process's QrkServiceClient, registers it for the providers
// look-up (Providers.provide) and hands it to the app-state provider as its TunnelControl.
// Every property notifies through changed(), once per change.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "app/common/providers/app_lifecycle.h"
#include "app/common/time/clock.h"
#include "app/state/tunnel_control.h"
#include "app/tunnel/qrk_service_client.h"

namespace velmora::tunnel {

class QrkProvider : public QObject, public state::TunnelControl {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The root view makes the tunnel provider")
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
  Q_PROPERTY(bool canToggle READ canToggle NOTIFY changed)
  Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
  Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)
  // Invalid while there is no connection.
  Q_PROPERTY(QDateTime connectedSince READ connectedSinceTime NOTIFY changed)
  Q_PROPERTY(bool ruleSetsRefreshed READ ruleSetsRefreshed NOTIFY changed)

 public:
  static constexpr int kMaxLogLines = 7000;
  static constexpr int kMaxExportLines = 1000;
  static constexpr int64_t kLogTailIntervalMs = 1000;
  static constexpr int64_t kRuleSetRefreshDelayMs = 600'000;
  static constexpr int64_t kPermissionSettleMs = 800;

  // Observes the lifecycle, subscribes to the client's status stream, then asks the host for the
  // state and the log path without waiting for either.
  explicit QrkProvider(QrkServiceClient& client, QObject* parent = nullptr);
  ~QrkProvider() override;

  QString status() const override { return status_; }
  bool busy() const { return busy_; }
  bool canToggle() const;
  QColor statusColor() const;
  QStringList logLines() const { return logLines_; }
  std::optional<common::DateTime> connectedSince() const { return connectedSince_; }
  QDateTime connectedSinceTime() const;
  bool ruleSetsRefreshed() const { return ruleSetsRefreshed_; }
  bool disposed() const { return disposed_; }

  // Catalogue texts for the present state, from the catalogue of `context`'s scope; empty when
  // it has none.
  Q_INVOKABLE QString statusLabel(QObject* context) const;
  Q_INVOKABLE QString toggleLabel(QObject* context) const;

  // Starts (from "STOPPED" or "INVALID") or stops (from "STARTED") the tunnel. `context` only
  // serves to show messages (none are shown without it or once it is gone); `config` is the
  // prepared configuration in transport form, needed to start. Completes when the start or stop
  // call has been answered; a successful one stays busy until the host's state events arrive.
  QCoro::Task<> toggleConnection(QObject* context, std::optional<QString> config);
  // The app-state provider's stop before a sign-in request: no context, no configuration.
  QCoro::Task<> toggleConnection() override;

  // While "STARTED": asks the host to switch "DomesticSplit" to "Proxy" (global) or
  // "direct-out". False without a call otherwise.
  QCoro::Task<bool> applyRouteMode(bool global);

  // Asks the host for the state; the answer is applied only when nothing changed meanwhile.
  QCoro::Task<> refreshStatus();

  // Empties the lines and the host's log file.
  Q_INVOKABLE void clearLogs();
  // The lines as a text for the clipboard: a header and the last 1000 lines.
  Q_INVOKABLE QString exportLogs() const;

  // Only a return to the foreground matters: the state is asked again and a connection that has
  // been up for 600 s without a rule-set refresh gets one.
  void didChangeAppLifecycleState(common::AppLifecycle::State state);

  // Stops every timer, the lifecycle observation and the status subscription, and closes the
  // client's status stream. Every handler does nothing afterwards.
  void dispose();

  // What runs the rule-set refresh (the daily refresh of the rule-set files by default).
  void setRuleSetRefresher(std::function<void()> refresher) {
    ruleSetRefresher_ = std::move(refresher);
  }

  // One tick of the log tail (also run by the 1 s timer).
  void readNewLogData();

 signals:
  void changed();

 private:
  void onState(const QString& state);
  void armRuleSetTimer();
  void cancelRuleSetTimer();
  void startRuleSetRefresh();
  QCoro::Task<> initLogFile();
  void appendLogText(const QString& text);
  enum class Message { PermissionRequired, ConfigUnavailable, StartFailed };
  // Shown only while the context given to the toggle still exists.
  void showError(const QPointer<QObject>& context, Message message) const;

  QrkServiceClient& client_;
  QString status_ = state::tunnel_status::kStopped;
  bool busy_ = false;
  std::optional<common::DateTime> connectedSince_;
  bool ruleSetsRefreshed_ = false;
  std::unique_ptr<common::Timer> ruleSetTimer_;
  QStringList logLines_;
  std::optional<QString> logFile_;
  qint64 logReadOffset_ = 0;
  QString logPartialLine_;
  // The last bytes read when they end inside a character: kept until the rest of it arrives.
  QByteArray logPendingBytes_;
  bool logReading_ = false;
  bool logClearing_ = false;
  int logGeneration_ = 0;
  std::unique_ptr<common::Timer> logTailTimer_;
  QMetaObject::Connection statusSubscription_;
  QMetaObject::Connection lifecycleSubscription_;
  bool disposed_ = false;
  std::function<void()> ruleSetRefresher_;
};

// How many bytes at the end of `bytes` begin a UTF-8 character that is not complete yet (0 to 3).
// Bytes that can never become a character are not held back; the decoder replaces them.
int incompleteUtf8Tail(const QByteArray& bytes);

}  // namespace velmora::tunnel
