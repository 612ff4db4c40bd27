// The notices page's state: loading the provider's notices (quietly after the first frame, with
// a message on pull-to-refresh), marking them read, and an administrator's publishing. The list
// itself is the provider's; the page keeps no notice data.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>

#include "app/state/api_provider.h"

namespace velmora::community {

class NoticesPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(bool isPublishing READ isPublishing NOTIFY changed)

 public:
  static constexpr int kTitleMinimum = 5;
  static constexpr int kTitleLimit = 100;
  static constexpr int kContentMinimum = 10;
  static constexpr int kContentLimit = 5000;

  explicit NoticesPageState(QObject* parent = nullptr) : QObject(parent) {}

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api);
  bool isPublishing() const { return isPublishing_; }

  // A promise for pull-to-refresh; `showError` false for the quiet first load.
  Q_INVOKABLE QJSValue reload(bool showError = true);
  // The quiet first load, on the next turn of the event loop (after the page's first frame).
  Q_INVOKABLE void loadSoon();
  Q_INVOKABLE void open(const QString& noticeId, bool read);
  Q_INVOKABLE void markAll();
  // The compose form's rule, on the trimmed texts.
  Q_INVOKABLE static bool isValidNotice(const QString& title, const QString& content);
  // Publishes; `published` tells the dialog whether it may close (a failure keeps its texts).
  Q_INVOKABLE void publish(const QString& title, const QString& content);
  // "<localized date> · <localized time>" of a notice's time, in local time.
  Q_INVOKABLE QString timeLine(const QVariant& createdAt) const;

  QCoro::Task<bool> loadNotices(bool showError);
  QCoro::Task<> openNotice(QString noticeId, bool read);
  QCoro::Task<> markAllRead();
  QCoro::Task<bool> publishNotice(QString title, QString content);

 signals:
  void changed();
  void published(bool ok);

 private:
  QPointer<state::ApiProvider> api_;
  bool isPublishing_ = false;
};

}  // namespace velmora::community
