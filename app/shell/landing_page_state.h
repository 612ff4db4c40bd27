// The landing view's start-up checks: after the first frame it marks the app ready, finds the
// tunnel provider and then either takes the quick path (a session the server confirmed in this
// run and a cached membership) or waits, within limits, for the start-up sequence, the session
// check, a silent guest account and the shop data. Then the scene fades out over 420 ms and the
// dashboard opens. Nothing here can stop the app; checks only decide which icons turn green.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QTimer>
#include <QVariantAnimation>
#include <memory>

namespace velmora::state {
class ApiProvider;
}

namespace velmora::shell {

class LandingPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // Ids of the checks already green, in the order they turned green.
  Q_PROPERTY(QStringList doneChecks READ doneChecks NOTIFY changed)
  // 0 (scene fully shown) to 1 (faded out).
  Q_PROPERTY(qreal exitProgress READ exitProgress NOTIFY changed)
  Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY changed)

 public:
  static constexpr int kExitMs = 420;
  static constexpr int64_t kStartupWaitMs = 8000;
  static constexpr int64_t kStoreReadyWaitMs = 1500;
  static constexpr int64_t kVerifyWaitMs = 8000;
  static constexpr int64_t kGuestWaitMs = 10000;
  static constexpr int64_t kShopWaitMs = 8000;

  explicit LandingPageState(QObject* parent = nullptr);
  ~LandingPageState() override;

  QStringList doneChecks() const { return done_; }
  qreal exitProgress() const { return exitProgress_; }
  QQuickItem* view() const { return view_; }
  // Setting the view starts the checks after its window's next frame.
  void setView(QQuickItem* view);

  Q_INVOKABLE bool isDone(const QString& id) const { return done_.contains(id); }
  void markStep(const QString& id);
  QCoro::Task<> runChecks();
  QCoro::Task<bool> quickReady(state::ApiProvider* api);
  QCoro::Task<> checkAccountAndPublicData(state::ApiProvider* api);
  void leave();

 signals:
  void changed();

 private:
  void afterFirstFrame();

  QPointer<QQuickItem> view_;
  QStringList done_;
  qreal exitProgress_ = 0;
  QVariantAnimation exit_;
  QTimer leaveTimer_;
  bool started_ = false;
  bool left_ = false;
};

}  // namespace velmora::shell
