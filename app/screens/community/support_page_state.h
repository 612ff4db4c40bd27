// The support page's state: the user's tickets (its own copy, cached in the app store), the
// new-ticket form's submission, and the chat of one open ticket with its 10 s refresh, replies
// and the seen marks behind the unread markers. The view keeps the text fields; the state asks
// it to clear them (`ticketSubmitted`, `replySent`) only when the service accepted the text.
// A reply whose answer went wrong may still have reached the service: the chat is read again
// before it counts as failed, and while that cannot be told the same text is not sent again
// until the chat shows it is missing.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <memory>

#include "app/common/json/json_variant.h"
#include "app/common/models/record_list_model.h"
#include "app/common/time/clock.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"

namespace velmora::community {

class SupportPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(velmora::state::AppStateStore* settings READ settings WRITE setSettings NOTIFY changed)
  Q_PROPERTY(velmora::common::RecordListModel* tickets READ tickets CONSTANT)
  Q_PROPERTY(velmora::common::RecordListModel* messages READ messages CONSTANT)
  Q_PROPERTY(bool isLoading READ isLoading NOTIFY changed)
  Q_PROPERTY(bool isSubmitting READ isSubmitting NOTIFY changed)
  Q_PROPERTY(bool isLoadingDetail READ isLoadingDetail NOTIFY changed)
  Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
  Q_PROPERTY(bool isSendingReply READ isSendingReply NOTIFY changed)
  Q_PROPERTY(bool hasOpenTicket READ hasOpenTicket NOTIFY changed)
  // The open ticket's number, subject, status and age as the page shows them (empty without one).
  Q_PROPERTY(QString openTicketNumber READ openTicketNumber NOTIFY changed)
  Q_PROPERTY(QString openTicketSubject READ openTicketSubject NOTIFY changed)
  Q_PROPERTY(QString openTicketStatus READ openTicketStatus NOTIFY changed)
  Q_PROPERTY(QString openTicketTime READ openTicketTime NOTIFY changed)
  // 0 "My Tickets", 1 "New Ticket".
  Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY changed)

 public:
  static constexpr int64_t kChatRefreshMs = 10'000;
  static constexpr int64_t kSubmitThrottleMs = 1'000;

  explicit SupportPageState(QObject* parent = nullptr);
  ~SupportPageState() override;

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api);
  state::AppStateStore* settings() const { return settings_; }
  void setSettings(state::AppStateStore* settings);
  common::RecordListModel* tickets() const { return tickets_.get(); }
  common::RecordListModel* messages() const { return messages_.get(); }
  bool isLoading() const { return isLoading_; }
  bool isSubmitting() const { return isSubmitting_; }
  bool isLoadingDetail() const { return isLoadingDetail_; }
  bool isRefreshing() const { return isRefreshing_; }
  bool isSendingReply() const { return isSendingReply_; }
  bool hasOpenTicket() const { return selected_.has_value(); }
  QString openTicketNumber() const { return openTicketField("id"); }
  QString openTicketSubject() const { return openTicketField("subject"); }
  QString openTicketStatus() const { return openTicketField("status"); }
  QString openTicketTime() const;
  int currentTab() const { return currentTab_; }
  void setCurrentTab(int tab);

  // QML entry points (each starts the work and returns; the promise ones for pull-to-refresh).
  Q_INVOKABLE QJSValue reload();
  Q_INVOKABLE void submit(const QString& subject, const QString& content);
  Q_INVOKABLE void open(int row);
  Q_INVOKABLE void back();
  Q_INVOKABLE void refreshButton();
  Q_INVOKABLE void reply(const QString& text);

  // What the view shows of a ticket or a message.
  Q_INVOKABLE bool isUnread(const QVariantMap& ticket) const;
  Q_INVOKABLE QString statusLabel(const QString& status) const;
  Q_INVOKABLE QColor statusColour(const QString& status) const;
  Q_INVOKABLE int statusIcon(const QString& status) const;
  Q_INVOKABLE QString listTime(const QVariant& time) const;
  Q_INVOKABLE QString chatTime(const QVariant& time) const;
  Q_INVOKABLE QString withoutFooter(const QString& text) const;
  // 0 muted, 1 orange, 2 red, for the field "subject", "message" or "reply".
  Q_INVOKABLE int counterLevel(const QString& field, int length) const;

  // The algorithms, awaited by tests.
  QCoro::Task<> loadSupportTickets();
  QCoro::Task<> submitTicket(QString subject, QString content);
  QCoro::Task<> openTicket(common::Json ticket);
  QCoro::Task<> refreshOpenTicket(bool showSpinner);
  QCoro::Task<> sendReply(QString text);
  void closeTicketOrPop();
  void startTicketRefresh();
  void stopTicketRefresh();
  bool refreshTimerActive() const;
  const std::optional<common::Json>& selectedTicket() const { return selected_; }

 signals:
  void changed();
  // The service accepted the new ticket: the form may be cleared.
  void ticketSubmitted();
  // The service accepted the reply: the reply field may be cleared.
  void replySent();
  // Scroll the message list to its end (sent on the turn of the event loop after the rows
  // changed).
  void scrollToEndRequested();

 private:
  // A reply whose answer was lost: the ticket, the text, and how many of the user's messages
  // with that text the chat showed when it was sent.
  struct SentReply {
    common::Json ticketId;
    QString text;
    int shownBefore = 0;
  };
  enum class ReplyCheck { Landed, Missing, Unknown };
  // A field of the open ticket as text; empty when there is none or it is null.
  QString openTicketField(const char* key) const;
  // Reads the tickets again and shows what the service holds; whether it holds `reply`.
  QCoro::Task<ReplyCheck> checkReply(SentReply reply);
  void finishReply();
  void requestScrollToEnd();
  void setFlag(bool& flag, bool value);
  void setTickets(const common::Json& list);
  void cacheTickets();
  void markTicketSeen(const common::Json& ticket);
  void applyTicketDetail(const common::Json& ticket);
  void showError(const QString& text);
  void showSuccess(const QString& text);

  QPointer<state::ApiProvider> api_;
  QPointer<state::AppStateStore> settings_;
  std::unique_ptr<common::RecordListModel> tickets_;
  std::unique_ptr<common::RecordListModel> messages_;
  bool isLoading_ = true;
  bool isSubmitting_ = false;
  bool isLoadingDetail_ = false;
  bool isRefreshing_ = false;
  bool isSendingReply_ = false;
  int currentTab_ = 0;
  bool loadStarted_ = false;
  std::optional<common::Json> selected_;
  std::optional<SentReply> unconfirmedReply_;
  std::unique_ptr<common::Timer> refreshTimer_;
};

}  // namespace velmora::community
