/*
 * Keeps a view-ready picture of the service: status, connection time, rule-set refresh and log
 * tail. Status reaches status_ by two roads, events through onState() and answers fetched by
 * refreshStatus(); both derive busy_ from it and arm or cancel the rule-set timer.
 * toggleConnection() asks the client for a start or stop and stays busy until a status event or a
 * failure ends it. A repeating timer reads new log bytes into logLines_. Waits can outlast the
 * provider, so coroutines that use members afterwards hold a guarded pointer and check it first.
 */
#include "app/tunnel/qrk_provider.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <exception>

#include "app/common/async/shared_future.h"
#include "app/common/async/spawn.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/l10n/app_localizations.h"
#include "app/tunnel/config/rule_set_files.h"

namespace velmora::tunnel {
namespace {

namespace ts = state::tunnel_status;

bool isTransient(const QString& state) { return state == ts::kStarting || state == ts::kStopping; }

}  // namespace

// Tells how many bytes at the end belong to a character that is still cut off. For an ending of E2
// 82, the start of E2 82 AC, 82 is a continuation byte and E2 at back 2 needs three bytes, so the
// result is 2. With AC present, E2 is found at back 3 and the result is 0.
int incompleteUtf8Tail(const QByteArray& bytes) {
  const qsizetype size = bytes.size();
  // A character is at most four bytes: its lead byte is among the last three.
  for (qsizetype back = 1; back <= 3 && back <= size; ++back) {
    const auto byte = static_cast<unsigned char>(bytes[size - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    int length = 0;
    if (byte >= 0xC2 && byte <= 0xDF)
      length = 2;
    else if (byte >= 0xE0 && byte <= 0xEF)
      length = 3;
    else if (byte >= 0xF0 && byte <= 0xF4)
      length = 4;
    return length > back ? static_cast<int>(back) : 0;
  }
  return 0;
}

QrkProvider::QrkProvider(QrkServiceClient& client, QObject* parent)
    : QObject(parent), client_(client), ruleSetRefresher_(&RuleSetFiles::refreshRuleSetsQuietly) {
  // Both subscriptions are made before the first query, so a change during its wait is not missed.
  // The handles are kept for dispose() to disconnect.
  lifecycleSubscription_ =
      connect(common::AppLifecycle::instance(), &common::AppLifecycle::stateChanged, this,
              [this](common::AppLifecycle::State s) { didChangeAppLifecycleState(s); });
  statusSubscription_ =
      connect(&client_, &QrkServiceClient::statusChanged, this, &QrkProvider::onState);
  common::spawn(refreshStatus(), QStringLiteral("[QrkProvider] status"));
  common::spawn(initLogFile(), QStringLiteral("[QrkProvider] log file"));
}

QrkProvider::~QrkProvider() { dispose(); }

bool QrkProvider::canToggle() const { return !busy_ && !isTransient(status_); }

QColor QrkProvider::statusColor() const {
  if (status_ == ts::kStarted) return QColor(0x4C, 0xAF, 0x50);
  if (isTransient(status_)) return QColor(0xFF, 0x98, 0x00);
  return QColor(0xF4, 0x43, 0x36);
}

QDateTime QrkProvider::connectedSinceTime() const {
  if (!connectedSince_) return {};
  return QDateTime::fromMSecsSinceEpoch(connectedSince_->millisSinceEpoch(), Qt::LocalTime);
}

QString QrkProvider::statusLabel(QObject* context) const {
  const AppLocalizations* l10n = AppLocalizations::of(context);
  if (!l10n) return {};
  if (status_ == ts::kStarted) return l10n->connected();
  if (status_ == ts::kStarting) return l10n->connecting();
  if (status_ == ts::kStopping) return l10n->disconnecting();
  return l10n->disconnected();
}

// busy_ fills the gap between a tap and the first status event: started but busy reads as
// disconnecting, stopped but busy as connecting.
QString QrkProvider::toggleLabel(QObject* context) const {
  const AppLocalizations* l10n = AppLocalizations::of(context);
  if (!l10n) return {};
  if (status_ == ts::kStarted) return busy_ ? l10n->disconnecting() : l10n->disconnect();
  if (status_ == ts::kStarting) return l10n->connecting();
  if (status_ == ts::kStopping) return l10n->disconnecting();
  return busy_ ? l10n->connecting() : l10n->connectButton();
}

void QrkProvider::onState(const QString& state) {
  if (disposed_) return;
  const QString old = status_;
  status_ = state;
  // Each event sets busy_ afresh, so the settled state that follows a start or stop is what ends
  // the busy time begun in toggleConnection().
  busy_ = isTransient(state);
  if (state == ts::kStarted) {
    if (old != ts::kStarted) {
      connectedSince_ = common::TimeSource::clock().nowLocal();
      ruleSetsRefreshed_ = false;
      armRuleSetTimer();
    }
  } else {
    connectedSince_.reset();
    cancelRuleSetTimer();
  }
  emit changed();
}

void QrkProvider::armRuleSetTimer() {
  if (ruleSetTimer_ && ruleSetTimer_->isActive()) return;
  ruleSetTimer_ = common::TimeSource::timers().createTimer();
  ruleSetTimer_->setSingleShot(true);
  connect(ruleSetTimer_.get(), &common::Timer::timeout, this, [this] {
    // Forget the timer once this handler has returned (it is the timer's own signal).
    if (ruleSetTimer_) ruleSetTimer_.release()->deleteLater();
    if (disposed_) return;
    if (status_ == ts::kStarted) startRuleSetRefresh();
  });
  ruleSetTimer_->start(kRuleSetRefreshDelayMs);
}

void QrkProvider::cancelRuleSetTimer() {
  if (!ruleSetTimer_) return;
  ruleSetTimer_->stop();
  ruleSetTimer_.release()->deleteLater();
}

// The flag is set before the refresher runs and cleared on a new connection, so the timer and the
// resume path do not both refresh for the same connection.
void QrkProvider::startRuleSetRefresh() {
  ruleSetsRefreshed_ = true;
  emit changed();
  if (ruleSetRefresher_) ruleSetRefresher_();
}

QCoro::Task<> QrkProvider::refreshStatus() {
  QPointer<QrkProvider> self(this);
  const QString asked = status_;
  const QString answer = co_await client_.getQrkStatus();
  // An event that arrived during the wait is newer than the answer: if the status was stopped when
  // asked and is started now, a late "stopped" must not overwrite it. self is tested first because
  // members can be read only while the object lives.
  if (!self || disposed_ || busy_ || status_ != asked) co_return;
  status_ = answer;
  busy_ = isTransient(answer);
  if (answer != ts::kStarted) {
    connectedSince_.reset();
    cancelRuleSetTimer();
  } else if (!connectedSince_) {
    // A service found already running brings no start time here, so its connection time counts
    // from now.
    connectedSince_ = common::TimeSource::clock().nowLocal();
    ruleSetsRefreshed_ = false;
    armRuleSetTimer();
  }
  emit changed();
}

void QrkProvider::didChangeAppLifecycleState(common::AppLifecycle::State state) {
  if (disposed_ || state != common::AppLifecycle::State::Resumed) return;
  QPointer<QrkProvider> self(this);
  // The lambda captures nothing and takes the pointer as a parameter: parameters are copied into
  // the coroutine's frame, while captures would die with the lambda object when this function
  // returns.
  auto resumed = [](QPointer<QrkProvider> self) -> QCoro::Task<> {
    co_await self->refreshStatus();
    if (!self || self->disposed_ || self->status_ != ts::kStarted || self->ruleSetsRefreshed_ ||
        !self->connectedSince_)
      co_return;
    // Catches up when the delay has passed but the timer has not yet fired. A difference of
    // 1,500,000 microseconds gives 1500 ms; below the delay, the timer is left to do the work.
    const int64_t upMs =
        (common::TimeSource::clock().nowMicros() - self->connectedSince_->microsSinceEpoch()) /
        1000;
    if (upMs < kRuleSetRefreshDelayMs) co_return;
    self->cancelRuleSetTimer();
    self->startRuleSetRefresh();
  };
  common::spawn(resumed(self), QStringLiteral("[QrkProvider] resume"));
}

void QrkProvider::showError(const QPointer<QObject>& context, Message message) const {
  if (!context) return;
  const AppLocalizations* l10n = AppLocalizations::of(context);
  if (!l10n) return;
  QString text;
  switch (message) {
    case Message::PermissionRequired:
      text = l10n->servicePermissionRequired();
      break;
    case Message::ConfigUnavailable:
      text = l10n->serviceConfigUnavailable();
      break;
    case Message::StartFailed:
      text = l10n->serviceStartFailed();
      break;
  }
  common::QrkMessenger::instance()->showErrorMessage(context, text);
}

// This form can stop a running service, but a start ends at the configuration check, and without a
// context no message is shown.
QCoro::Task<> QrkProvider::toggleConnection() { return toggleConnection(nullptr, std::nullopt); }

QCoro::Task<> QrkProvider::toggleConnection(QObject* contextObject, std::optional<QString> config) {
  if (disposed_ || busy_ || isTransient(status_)) co_return;
  QPointer<QrkProvider> self(this);
  QPointer<QObject> context(contextObject);
  // The client outlives the provider; the provider itself is checked after every wait.
  QrkServiceClient& client = client_;
  // Set before the first wait, so that a second call made meanwhile returns at the check at the
  // top.
  busy_ = true;
  emit changed();
  auto settle = [self] {
    if (!self) return;
    self->busy_ = false;
    emit self->changed();
  };
  try {
    // Invalid is treated like stopped, so the status left by a toggle that threw still allows
    // another start.
    if (status_ == ts::kStopped || status_ == ts::kInvalid) {
      const bool permitted = co_await client.checkQrkPermission();
      if (!self) co_return;
      if (!permitted) {
        const bool granted = co_await client.requestQrkPermission();
        if (!self) co_return;
        if (!granted) {
          showError(context, Message::PermissionRequired);
          settle();
          co_return;
        }
        // An elevated copy may be on its way; give the host a moment before the start.
        co_await common::delay(kPermissionSettleMs);
        if (!self) co_return;
      }
      if (!self) co_return;
      if (!config || config->isEmpty()) {
        showError(context, Message::ConfigUnavailable);
        settle();
        co_return;
      }
      const bool started = co_await client.startQrk(*config);
      if (!self) co_return;
      if (!started) {
        showError(context, Message::StartFailed);
        settle();
      }
      // Started: the state events "STARTING" and then "STARTED" or "STOPPED" end the busy time.
    } else if (status_ == ts::kStarted) {
      const bool stopped = co_await client.stopQrk();
      if (!self) co_return;
      // An accepted stop leaves busy_ set; the status event that follows clears it in onState().
      if (!stopped) settle();
    } else {
      settle();
    }
  } catch (const std::exception& e) {
    if (!self || self->disposed_) co_return;
    qDebug().noquote() << "[QrkProvider] toggle failed:" << e.what();
    busy_ = false;
    status_ = ts::kInvalid;
    emit changed();
  }
}

QCoro::Task<bool> QrkProvider::applyRouteMode(bool global) {
  if (disposed_ || status_ != ts::kStarted) co_return false;
  co_return co_await client_.selectOutbound(
      QStringLiteral("DomesticSplit"),
      global ? QStringLiteral("Proxy") : QStringLiteral("direct-out"));
}

QCoro::Task<> QrkProvider::initLogFile() {
  QPointer<QrkProvider> self(this);
  try {
    const std::optional<QString> path = co_await client_.getLogFilePath();
    if (!self || disposed_) co_return;
    if (!path || path->isEmpty()) {
      qDebug().noquote() << "[QrkProvider] Error: No log path returned from native";
      co_return;
    }
    logFile_ = *path;
    qDebug().noquote() << "[QrkProvider] Using native log path: " + *path;
    logTailTimer_ = common::TimeSource::timers().createTimer();
    logTailTimer_->setSingleShot(false);
    connect(logTailTimer_.get(), &common::Timer::timeout, this, &QrkProvider::readNewLogData);
    logTailTimer_->start(kLogTailIntervalMs);
    readNewLogData();
  } catch (const std::exception& e) {
    qDebug().noquote() << "[QrkProvider] Error initializing log file: " << e.what();
  }
}

void QrkProvider::readNewLogData() {
  if (disposed_ || logReading_ || logClearing_) return;
  logReading_ = true;
  const int generation = logGeneration_;
  // Clears logReading_ on each way out, early returns included. Left set, it would block every
  // later read.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{logReading_};
  if (!logFile_) return;
  QFile file(*logFile_);
  if (!file.exists()) return;
  const qint64 length = file.size();
  if (length < logReadOffset_) {
    // The host started the file afresh (or someone emptied it): read it again from the start.
    logReadOffset_ = 0;
    logPartialLine_.clear();
    logPendingBytes_.clear();
    logLines_.clear();
  }
  if (length == logReadOffset_) return;
  if (!file.open(QIODevice::ReadOnly) || !file.seek(logReadOffset_)) {
    qDebug().noquote() << "Error reading logs: " + file.errorString();
    return;
  }
  // logReadOffset_ already counts the held-back bytes, so they are put in front of the new ones
  // instead of being read again. With offset 100, length 160 and 2 pending bytes, 60 are read and
  // bytes holds 62.
  const QByteArray bytes = logPendingBytes_ + file.read(length - logReadOffset_);
  // A short read returns before the offset or the pending bytes change, so the next tick tries the
  // same range again.
  if (bytes.size() < logPendingBytes_.size() + (length - logReadOffset_)) {
    qDebug().noquote() << "Error reading logs: " + file.errorString();
    return;
  }
  if (logClearing_ || logGeneration_ != generation) return;
  const int tail = incompleteUtf8Tail(bytes);
  const QString text = QString::fromUtf8(bytes.constData(), bytes.size() - tail);
  logPendingBytes_ = bytes.right(tail);
  logReadOffset_ = length;
  if (!text.isEmpty()) appendLogText(text);
}

void QrkProvider::appendLogText(const QString& text) {
  if (disposed_) return;
  // The last piece has no newline yet and waits for more text. With "ab" held, reading "c", a
  // newline and "de" gives the line "abc" and leaves "de"; text ending in a newline leaves an
  // empty piece.
  QStringList pieces = (logPartialLine_ + text).split(u'\n');
  logPartialLine_ = pieces.takeLast();
  bool appended = false;
  for (QString& piece : pieces) {
    if (piece.trimmed().isEmpty()) continue;
    logLines_.append(std::move(piece));
    appended = true;
  }
  if (!appended) return;
  if (logLines_.size() > kMaxLogLines) logLines_.remove(0, logLines_.size() - kMaxLogLines);
  emit changed();
}

void QrkProvider::clearLogs() {
  logLines_.clear();
  logClearing_ = true;
  if (logFile_ && QFile::exists(*logFile_)) {
    QFile file(*logFile_);
    if (!file.resize(0)) qDebug().noquote() << "Error clearing logs: " + file.errorString();
  }
  logReadOffset_ = 0;
  logPartialLine_.clear();
  logPendingBytes_.clear();
  // A read begun before this point carries the old number, and readNewLogData() discards its
  // bytes.
  ++logGeneration_;
  logClearing_ = false;
  emit changed();
}

QString QrkProvider::exportLogs() const {
  const qsizetype n = logLines_.size();
  QString out;
  out += QStringLiteral("=== Service Logs ===\n");
  out +=
      QStringLiteral("Exported at: ") + common::TimeSource::clock().nowLocal().toIso8601() + u'\n';
  out += QStringLiteral("Total entries: ") + QString::number(n) + u'\n';
  if (n > kMaxExportLines) {
    out += QStringLiteral("(showing last %1 of %2 entries)\n").arg(kMaxExportLines).arg(n);
  }
  out += u'\n';
  // With fewer lines than the limit the signed difference is negative and is raised to 0, so the
  // loop starts at the first line.
  for (qsizetype i = std::max<qsizetype>(0, n - kMaxExportLines); i < n; ++i) {
    out += logLines_[i];
    out += u'\n';
  }
  return out;
}

void QrkProvider::dispose() {
  if (disposed_) return;
  // Set first, so that waits in refreshStatus() and initLogFile() that end later see it and stop.
  // The client is held by reference and is not destroyed here; its status stream is closed.
  disposed_ = true;
  disconnect(lifecycleSubscription_);
  logTailTimer_.reset();
  if (ruleSetTimer_) ruleSetTimer_.reset();
  disconnect(statusSubscription_);
  client_.closeStatusStream();
}

}  // namespace velmora::tunnel
