/*
 * Holds a support page's ticket list and the chat of one open ticket for QML, and talks to the
 * service through ApiProvider. Most entry points spawn a coroutine that awaits the provider, puts
 * the answer into the two list models and writes the ticket list to the app store's cache.
 * `selected_` decides whether a chat is open, and the back button, the refresh button and replies
 * all branch on it. Opening a ticket starts the repeating refresh; closing it or destroying the
 * page stops it. The page can be destroyed while a coroutine is suspended, so after an await each
 * one tests a QPointer to the page before it touches a member.
 */
#include "app/screens/community/support_page_state.h"

#include <QDebug>
#include <QJSEngine>

#include "app/api/api_response.h"
#include "app/common/async/js_promise.h"
#include "app/common/async/spawn.h"
#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/community/support_rules.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "app/state/support_ticket_marks.h"

namespace velmora::community {

using common::Json;

namespace {

const QStringList kTicketFields = {"id",     "user_id",   "subject",    "content",
                                   "status", "responses", "created_at", "updated_at"};
const QStringList kMessageFields = {"from", "time", "txt"};

// Ids are compared as JSON values, so the number 5 does not match the text "5", and two records
// that both lack an id never match.
bool sameId(const Json& a, const Json& b) {
  return a.is_object() && b.is_object() && a.contains("id") && b.contains("id") &&
         a["id"] == b["id"];
}

QString textAt(const Json& record, const char* key) {
  if (!record.is_object()) return {};
  auto it = record.find(key);
  return it != record.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                               : QString();
}

// How many of the user's own messages in a conversation read `text`.
int userMessagesWith(const Json& conversation, const QString& text) {
  int n = 0;
  for (const Json& m : conversation) {
    if (!m.is_object()) continue;
    // A message without a `from` field counts as the user's; one whose `from` is not a string
    // reads as empty and is not counted. The stored text is trimmed because callers pass trimmed
    // text.
    const QString from = m.contains("from") ? textAt(m, "from") : QStringLiteral("user");
    if (from == QLatin1String("user") && textAt(m, "txt").trimmed() == text) ++n;
  }
  return n;
}

// Keeps "no time given" apart from a time that is merely unreadable: the time formatters show
// nothing for the first and the raw text for the second.
std::optional<QString> optionalText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}

}  // namespace

SupportPageState::SupportPageState(QObject* parent)
    : QObject(parent),
      // Messages have no identifier: matched by position, so an appended reply only adds a row.
      tickets_(std::make_unique<common::RecordListModel>(kTicketFields)),
      messages_(std::make_unique<common::RecordListModel>(kMessageFields, QString())) {}

SupportPageState::~SupportPageState() { stopTicketRefresh(); }

void SupportPageState::setApi(state::ApiProvider* api) {
  if (api_ == api) return;
  api_ = api;
  emit changed();
}

void SupportPageState::setSettings(state::AppStateStore* settings) {
  if (settings_ == settings) return;
  settings_ = settings;
  emit changed();
}

// Converts through QVariant instead of textAt, so a numeric id such as 42 reads as "42" and not as
// empty.
QString SupportPageState::openTicketField(const char* key) const {
  if (!selected_ || !selected_->is_object()) return {};
  const auto it = selected_->find(key);
  return it != selected_->end() ? common::jsonToVariant(*it).toString() : QString();
}

// The age is worked out against the clock on each read, so a QML binding sees a newer one only
// after `changed`.
QString SupportPageState::openTicketTime() const {
  if (!selected_ || !selected_->is_object()) return listTime(QVariant());
  const auto it = selected_->find("created_at");
  return listTime(it != selected_->end() ? common::jsonToVariant(*it) : QVariant());
}

void SupportPageState::setCurrentTab(int tab) {
  if (tab == currentTab_ || tab < 0 || tab > 1) return;
  currentTab_ = tab;
  emit changed();
}

// `flag` refers to one of this object's own members; `changed` goes out only when the value really
// turns.
void SupportPageState::setFlag(bool& flag, bool value) {
  if (flag == value) return;
  flag = value;
  emit changed();
}

void SupportPageState::setTickets(const Json& list) { tickets_->setRecords(list); }

// Stores what the model holds at this moment, so it has to follow setTickets; in the other order
// the store would get the previous list. Without a store nothing is cached.
void SupportPageState::cacheTickets() {
  if (settings_) settings_->cacheSupportTickets(tickets_->records());
}

void SupportPageState::showError(const QString& text) {
  common::QrkMessenger::instance()->showErrorMessage(this, text);
}

void SupportPageState::showSuccess(const QString& text) {
  common::QrkMessenger::instance()->showSuccessMessage(this, text);
}

// ---- the ticket list ----

QJSValue SupportPageState::reload() {
  QJSEngine* engine = qjsEngine(this);
  // A QCoro task starts running when it is created, so the load is under way before the engine is
  // looked up. The engine only decides whether the caller gets a promise or the task is left to
  // run by itself.
  auto task = loadSupportTickets();
  if (engine == nullptr) {
    common::spawn(std::move(task), QStringLiteral("[Support] load"));
    return {};
  }
  return common::toJsPromise(engine, std::move(task));
}

QCoro::Task<> SupportPageState::loadSupportTickets() {
  QPointer<SupportPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull()) {
    // `isLoading_` starts out true, so a load without a provider has to clear it or the page would
    // stay in its loading state.
    setFlag(isLoading_, false);
    co_return;
  }
  setFlag(isLoading_, true);
  auto fetching = api->fetchTickets();
  const auto result = co_await fetching;
  if (self.isNull()) co_return;
  setFlag(isLoading_, false);
  if (!result.ok) {
    // A failed reload keeps the tickets on screen and their cached copy.
    showError(result.message.value_or(api::kGuardTimeoutText));
    co_return;
  }
  setTickets(*result.data);
  cacheTickets();
}

void SupportPageState::submit(const QString& subject, const QString& content) {
  common::spawn(submitTicket(subject, content), QStringLiteral("[Support] submit"));
}

// Runs the checks from cheapest to dearest and sends only when all have passed. The throttle stops
// quick repeated presses, while `isSubmitting_` also covers a request that takes longer than the
// throttle's one second.
QCoro::Task<> SupportPageState::submitTicket(QString subject, QString content) {
  if (!common::ClickThrottle::allow(QStringLiteral("support_submit"), kSubmitThrottleMs)) co_return;
  if (isSubmitting_) co_return;
  const AppLocalizations& l10n = localizationsFor(this);
  // Trimmed before the checks, so spaces alone count as empty and do not help a subject reach the
  // minimum length.
  subject = subject.trimmed();
  content = content.trimmed();
  if (subject.isEmpty() || content.isEmpty()) {
    showError(l10n.fillAllRequiredFields());
    co_return;
  }
  if (subject.size() < kSubjectMinimum) {
    showError(l10n.subjectTooShort());
    co_return;
  }
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull()) {
    showError(l10n.notAuthenticated());
    co_return;
  }
  QPointer<SupportPageState> self(this);
  setFlag(isSubmitting_, true);
  // The captures of a coroutine lambda live in the closure object, not in the coroutine's frame.
  // Holding the closure in this local keeps the provider pointer and both texts alive while the
  // guard is awaited.
  std::function<QCoro::Task<std::optional<Json>>()> request =
      [api, subject, content]() -> QCoro::Task<std::optional<Json>> {
    // Tested again here because the provider can disappear between the check above and the moment
    // the request runs.
    if (api.isNull()) throw api::PlainException(QStringLiteral("Not authenticated"));
    auto submitting = api->submitTicket(subject, content);
    co_return co_await submitting;
  };
  auto guard = api::runTimedRequest<std::optional<Json>>(request, nullptr, false);
  const auto result = co_await guard;
  if (self.isNull()) co_return;
  setFlag(isSubmitting_, false);
  if (!result.ok) {
    showError(submitErrorMessage(l10n, result.message.value_or(QString())));
    co_return;
  }
  showSuccess(l10n.supportRequestSubmitted());
  const std::optional<Json>& created = *result.data;
  if (!created || !created->is_object()) co_return;
  // The created ticket goes ahead of the ones already held, which shows it at the top without
  // another fetch.
  Json list = Json::array();
  list.push_back(*created);
  for (const Json& t : tickets_->records()) list.push_back(t);
  setTickets(list);
  cacheTickets();
  emit ticketSubmitted();
  setCurrentTab(0);
}

// ---- seen marks and status texts ----

bool SupportPageState::isUnread(const QVariantMap& ticket) const {
  // Without a store the seen map is empty, as if no ticket had ever been marked.
  const QMap<QString, QString> seen =
      settings_ ? settings_->ticketSeenMap() : QMap<QString, QString>{};
  return state::hasUnseenAdminReply(common::variantToJson(ticket), seen);
}

QString SupportPageState::statusLabel(const QString& status) const {
  return ticketStatusLabel(localizationsFor(this), status);
}
QColor SupportPageState::statusColour(const QString& status) const {
  return ticketStatusStyle(status).colour;
}
int SupportPageState::statusIcon(const QString& status) const {
  return ticketStatusStyle(status).icon;
}
QString SupportPageState::listTime(const QVariant& time) const {
  return ticketListTime(localizationsFor(this), optionalText(time),
                        common::TimeSource::clock().nowUtc());
}
QString SupportPageState::chatTime(const QVariant& time) const {
  return chatMessageTime(localizationsFor(this), optionalText(time),
                         common::TimeSource::clock().nowUtc());
}
QString SupportPageState::withoutFooter(const QString& text) const {
  return stripDeviceFooter(text);
}
// QML gets the numeric value of CounterLevel, so the order of its enumerators is part of the
// contract with the view. An unknown field name stays muted.
int SupportPageState::counterLevel(const QString& field, int length) const {
  CounterLevel level = CounterLevel::Muted;
  if (field == QLatin1String("subject")) level = subjectCounterLevel(length);
  if (field == QLatin1String("message")) level = messageCounterLevel(length);
  if (field == QLatin1String("reply")) level = replyCounterLevel(length);
  return static_cast<int>(level);
}

// Marks the ticket seen up to its latest admin reply, by that reply's own time, so the mark does
// not hang on the device clock and does not reach past what the record contains. Only a ticket
// with no admin reply is marked with the current time.
void SupportPageState::markTicketSeen(const Json& ticket) {
  const QString id = state::supportTicketId(ticket);
  if (id.isEmpty() || settings_.isNull()) return;
  const auto latest = state::latestAdminReplyTime(ticket);
  const common::DateTime at = latest ? latest->toUtc() : common::TimeSource::clock().nowUtc();
  settings_->markTicketSeen(id, at.toIso8601());
}

// ---- the chat ----

void SupportPageState::open(int row) {
  // A row that no longer exists, for instance after the list shrank, is ignored.
  if (row < 0 || row >= tickets_->count()) return;
  common::spawn(openTicket(tickets_->records()[static_cast<size_t>(row)]),
                QStringLiteral("[Support] open"));
}

// Takes its own copy of the ticket, since the row it came from may be replaced later. It has no
// await, so the rows, the seen mark and the refresh timer are all in place when the call returns.
QCoro::Task<> SupportPageState::openTicket(Json ticket) {
  selected_ = ticket;
  isLoadingDetail_ = true;
  emit changed();
  const Json conversation = buildConversation(ticket, true);
  messages_->setRecords(conversation);
  isLoadingDetail_ = false;
  emit changed();
  markTicketSeen(ticket);
  startTicketRefresh();
  requestScrollToEnd();
  co_return;
}

// Works in two steps: with a chat open it only returns to the list, and the page itself is popped
// when no ticket is selected. The timer is stopped before `selected_` is cleared.
void SupportPageState::closeTicketOrPop() {
  if (!selected_) {
    common::Navigation::instance()->pop();
    return;
  }
  stopTicketRefresh();
  selected_.reset();
  messages_->clear();
  emit changed();
}

void SupportPageState::back() { closeTicketOrPop(); }

void SupportPageState::refreshButton() {
  if (isRefreshing_) return;
  if (selected_)
    common::spawn(refreshOpenTicket(true), QStringLiteral("[Support] refresh"));
  else
    common::spawn(loadSupportTickets(), QStringLiteral("[Support] load"));
}

// Stops any earlier timer first, so opening a second ticket never leaves two timers running.
void SupportPageState::startTicketRefresh() {
  stopTicketRefresh();
  refreshTimer_ = common::TimeSource::timers().createTimer(this);
  refreshTimer_->setSingleShot(false);
  connect(refreshTimer_.get(), &common::Timer::timeout, this,
          [this] { common::spawn(refreshOpenTicket(false), QStringLiteral("[Support] refresh")); });
  refreshTimer_->start(kChatRefreshMs);
}

void SupportPageState::stopTicketRefresh() {
  if (refreshTimer_) refreshTimer_->stop();
  refreshTimer_.reset();
}

bool SupportPageState::refreshTimerActive() const {
  return refreshTimer_ && refreshTimer_->isActive();
}

// Reads the whole ticket list and updates the page only if the open ticket is in it. A failed or
// unexpected answer changes nothing and shows no message, which keeps the timer's refreshes
// silent.
QCoro::Task<> SupportPageState::refreshOpenTicket(bool showSpinner) {
  QPointer<SupportPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (!selected_ || api.isNull()) co_return;
  if (showSpinner) setFlag(isRefreshing_, true);
  auto loading = api->loadTickets();
  const Json answer = co_await loading;
  if (self.isNull()) co_return;
  // `selected_` is tested again because the user may have closed the chat during the await.
  if (selected_ && answer.is_array()) {
    for (const Json& t : answer) {
      if (!sameId(t, *selected_)) continue;
      setTickets(answer);
      cacheTickets();
      applyTicketDetail(t);
      break;
    }
  }
  if (showSpinner) setFlag(isRefreshing_, false);
}

// Replaces the chat rows only when something differs: an equal count and an equal last message end
// it before any row, signal or seen mark is touched. With 3 messages shown and 4 fetched, the rows
// are replaced and the list scrolls down. A reply added locally carries the device's time, so a
// later refresh may swap in the service's version, at the same count and without scrolling.
void SupportPageState::applyTicketDetail(const Json& ticket) {
  const Json conversation = buildConversation(ticket, false);
  const Json& shown = messages_->records();
  if (conversation.size() == shown.size()) {
    // back() must not be called on an empty array.
    if (shown.empty()) return;
    const Json& a = conversation.back();
    const Json& b = shown.back();
    if (a.value("txt", Json()) == b.value("txt", Json()) &&
        a.value("from", Json()) == b.value("from", Json()) &&
        a.value("time", Json()) == b.value("time", Json()))
      return;
  }
  // Read before setRecords, because `shown` may refer to the model's own list and would then
  // already have the new size.
  const size_t before = shown.size();
  selected_ = ticket;
  messages_->setRecords(conversation);
  emit changed();
  markTicketSeen(ticket);
  if (conversation.size() > before) requestScrollToEnd();
}

void SupportPageState::reply(const QString& text) {
  common::spawn(sendReply(text), QStringLiteral("[Support] reply"));
}

// Sends a reply at most once as far as the chat can tell. If the same text to the same ticket is
// still unconfirmed, the chat is read first: Landed finishes without sending, Unknown shows an
// error and keeps the record for the next try, and only Missing goes on to send. After a failed
// answer the chat is read again, and only an Unknown result is remembered in `unconfirmedReply_`.
QCoro::Task<> SupportPageState::sendReply(QString text) {
  text = text.trimmed();
  // One reply in flight: a second Enter while the first is out sends nothing.
  if (text.isEmpty() || !selected_ || isSendingReply_) co_return;
  const AppLocalizations& l10n = localizationsFor(this);
  if (textAt(*selected_, "status").toLower() == QLatin1String("closed")) {
    showError(l10n.ticketClosed());
    co_return;
  }
  QPointer<SupportPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  setFlag(isSendingReply_, true);
  // Copied now, since `selected_` can change during the awaits below.
  const Json id = selected_->value("id", Json());
  // The same text went out before and its answer was lost: it may be on the service already.
  if (unconfirmedReply_ && unconfirmedReply_->ticketId == id && unconfirmedReply_->text == text &&
      !api.isNull()) {
    auto checking = checkReply(*unconfirmedReply_);
    const ReplyCheck earlier = co_await checking;
    if (self.isNull()) co_return;
    if (earlier != ReplyCheck::Missing) {
      if (earlier == ReplyCheck::Landed)
        finishReply();
      else
        showError(l10n.somethingWentWrong());
      setFlag(isSendingReply_, false);
      emit changed();
      co_return;
    }
  }
  unconfirmedReply_.reset();
  // The count is taken before sending. If the chat already shows "hello" once, `shownBefore` is 1,
  // and the service must hold 2 for this reply to count as landed.
  const SentReply sent{id, text, userMessagesWith(messages_->records(), text)};
  bool ok = false;
  std::optional<QString> error;
  if (!api.isNull()) {
    auto replying = api->replyTicket(id.is_number_integer() ? id.get<int64_t>() : 0, text);
    const Json answer = co_await replying;
    if (self.isNull()) co_return;
    // The provider may answer with a plain boolean or with an object holding `success` and perhaps
    // `error`; any other kind of answer leaves `ok` false.
    if (answer.is_boolean()) {
      ok = answer.get<bool>();
    } else if (answer.is_object()) {
      ok = answer.value("success", false) == true;
      if (answer.contains("error") && answer["error"].is_string())
        error = QString::fromStdString(answer["error"].get<std::string>());
    }
  }
  // A failed answer does not say the reply was not taken: the chat says.
  ReplyCheck check = ok ? ReplyCheck::Landed : ReplyCheck::Unknown;
  // If the chat was closed meanwhile there is no second reading, and the failure is reported
  // directly.
  if (!ok && !api.isNull() && selected_) {
    auto checking = checkReply(sent);
    check = co_await checking;
    if (self.isNull()) co_return;
    if (check == ReplyCheck::Unknown) unconfirmedReply_ = sent;
  }
  if (ok && selected_) {
    Json message = Json::object();
    message["from"] = "user";
    message["time"] = common::TimeSource::clock().nowUtc().toIso8601().toStdString();
    message["txt"] = text.toStdString();
    Json conversation = messages_->records();
    conversation.push_back(message);
    messages_->setRecords(conversation);
    Json list = tickets_->records();
    for (Json& t : list) {
      if (!sameId(t, *selected_)) continue;
      // responsesOf always gives a list, so a ticket whose responses came as JSON text is stored
      // with a real array from here on.
      Json responses = responsesOf(t);
      responses.push_back(message);
      t["responses"] = responses;
      selected_ = t;
      break;
    }
    setTickets(list);
    cacheTickets();
    finishReply();
  } else if (check == ReplyCheck::Landed) {
    finishReply();
  } else if (!ok) {
    if (error && isRateLimitError(*error))
      showError(rateLimitMessage(l10n, *error));
    else if (error && error->toLower().contains(QLatin1String("closed")))
      showError(l10n.ticketClosed());
    else
      showError(l10n.somethingWentWrong());
  }
  setFlag(isSendingReply_, false);
  emit changed();
}

// The common end of every reply known to have reached the service, whether the answer or a later
// reading of the chat said so. Dropping the unconfirmed record lets the user send the same text
// again on purpose.
void SupportPageState::finishReply() {
  unconfirmedReply_.reset();
  emit replySent();
  requestScrollToEnd();
}

void SupportPageState::requestScrollToEnd() {
  // On the next turn of the event loop, once the list has laid out the rows just set.
  QMetaObject::invokeMethod(this, &SupportPageState::scrollToEndRequested, Qt::QueuedConnection);
}

QCoro::Task<SupportPageState::ReplyCheck> SupportPageState::checkReply(SentReply reply) {
  QPointer<SupportPageState> self(this);
  QPointer<state::ApiProvider> api(api_);
  if (api.isNull()) co_return ReplyCheck::Unknown;
  auto fetching = api->fetchTickets();
  const auto result = co_await fetching;
  // A failed reading says nothing about the reply, so it gives Unknown and not Missing, which
  // would allow a second sending. Callers test their own `self` before they use the result.
  if (self.isNull() || !result.ok || !result.data->is_array()) co_return ReplyCheck::Unknown;
  const Json& list = *result.data;
  for (const Json& t : list) {
    if (!t.is_object() || t.value("id", Json()) != reply.ticketId) continue;
    setTickets(list);
    cacheTickets();
    if (selected_ && sameId(t, *selected_)) applyTicketDetail(t);
    // Counts over the same form the chat shows, so the ticket's opening text is included in both
    // numbers.
    const int held = userMessagesWith(buildConversation(t, false), reply.text);
    co_return held > reply.shownBefore ? ReplyCheck::Landed : ReplyCheck::Missing;
  }
  // A list that was read correctly but lacks the ticket counts as Missing, and the models stay as
  // they were.
  co_return ReplyCheck::Missing;
}

}  // namespace velmora::community
