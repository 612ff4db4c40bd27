// Notices with their unread count, support tickets, the legal documents and the rating.
#include <QDebug>
#include <algorithm>
#include <limits>

#include "app/common/async/spawn.h"
#include "app/state/api_provider.h"
#include "app/state/provider_util.h"

namespace velmora::state {

using namespace detail;

namespace {

// A count from the service as the provider keeps it, within the range of an int.
int countOf(int64_t n) {
  // Clamping comes before the cast because the count is 64 bits wide: 3000000000 becomes
  // 2147483647 here, where a bare cast would give an unrelated number. Negative values inside the
  // range pass through unchanged.
  return static_cast<int>(
      std::clamp<int64_t>(n, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Both texts must be present as strings and hold something other than whitespace. A document with
// a full user agreement and a privacy policy of "  " is therefore incomplete, and
// filterCompleteLegalDocuments drops it.
bool isCompleteDocument(const Json& doc) {
  for (const char* key : {"user_agreement", "privacy_policy"}) {
    const Json* v = at(doc, key);
    if (!v || !v->is_string() || QString::fromStdString(v->get<std::string>()).trimmed().isEmpty())
      return false;
  }
  return true;
}

// Takes the notice by value and returns the changed copy, so the caller decides when the held
// entry is replaced.
api::Notice markedRead(api::Notice notice) {
  notice.read = true;
  return notice;
}

}  // namespace

// Returns true only when a new list was applied. A refused, malformed or failed answer leaves the
// held notices and their count as they were, while being logged out empties both.
QCoro::Task<bool> ApiProvider::loadNotices() {
  // The provider can be destroyed while the request is suspended. After each co_await the guard is
  // tested before any member is touched.
  QPointer<ApiProvider> self(this);
  if (!isLoggedIn()) {
    notices_.clear();
    unreadNoticeCount_ = 0;
    notify();
    co_return false;
  }
  // One load at a time: a second caller gets false at once and does not wait for the running one.
  if (isLoadingNotices_) co_return false;
  isLoadingNotices_ = true;
  notify();
  try {
    auto fetching = service_.getNotices();
    const Json answer = co_await fetching;
    if (!self) co_return false;
    const Json* data = dataOf(answer);
    const Json* list = data && data->is_object() ? at(*data, "notices") : nullptr;
    if (codeOf(answer) == 0 && list && list->is_array()) {
      std::vector<api::Notice> kept;
      for (const auto& entry : *list) {
        // A single entry that is not an object fails the whole load. The throw lands in the catch
        // below, before notices_ has been touched, so no half-read list is shown.
        if (!entry.is_object()) throw api::rules::TypeError("a notice is not a record");
        api::Notice n = api::Notice::fromJson(entry);
        // Notices lacking an id, a title or a content are left out without an error. The id
        // matters later too, since markNoticeRead finds entries by it.
        if (!n.id.isEmpty() && !n.title.isEmpty() && !n.content.isEmpty()) kept.push_back(n);
      }
      int unread = 0;
      const Json* count = at(*data, "unread_count");
      // The service's own count wins when it is usable, even if it differs from the list.
      // Otherwise the unread entries that were kept are counted: read flags true, false, false
      // give 2.
      if (auto n = count ? api::rules::integerOf(*count) : std::nullopt) {
        unread = countOf(*n);
      } else {
        for (const auto& n : kept) unread += n.read ? 0 : 1;
      }
      // List and count are replaced together, and the loading flag is lowered before notify(), so
      // listeners see one consistent state.
      notices_ = kept;
      unreadNoticeCount_ = unread;
      isLoadingNotices_ = false;
      notify();
      co_return true;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ApiProvider] Notices not loaded: " + errorText(e);
  }
  // Reached after a refusal as well as after an exception, so the provider's existence is tested
  // here for both before the flag is lowered.
  if (!self) co_return false;
  isLoadingNotices_ = false;
  notify();
  co_return false;
}

// Updates the count alone and leaves notices_ as it is. Failure is silent: the old count stays and
// the caller only sees false.
QCoro::Task<bool> ApiProvider::refreshUnreadNoticeCount() {
  QPointer<ApiProvider> self(this);
  if (!isLoggedIn()) {
    // Listeners are told only if the count really changes, so repeated calls while logged out
    // cause no notifications.
    if (unreadNoticeCount_ != 0) {
      unreadNoticeCount_ = 0;
      notify();
    }
    co_return false;
  }
  try {
    auto fetching = service_.getUnreadNoticeCount();
    const Json answer = co_await fetching;
    if (!self) co_return false;
    const Json* data = dataOf(answer);
    const Json* count = data && data->is_object() ? at(*data, "unread_count") : nullptr;
    const std::optional<int64_t> n = count ? api::rules::integerOf(*count) : std::nullopt;
    if (codeOf(answer) == 0 && n) {
      unreadNoticeCount_ = countOf(*n);
      notify();
      co_return true;
    }
  } catch (const std::exception&) {
  }
  co_return false;
}

// Works only on notices already in the held list: an unknown id gives false without a request, and
// one already read gives true without a request. The id is taken by value because it is needed
// again after the suspension.
QCoro::Task<bool> ApiProvider::markNoticeRead(QString noticeId) {
  QPointer<ApiProvider> self(this);
  auto it = std::find_if(notices_.begin(), notices_.end(),
                         [&](const api::Notice& n) { return n.id == noticeId; });
  if (it == notices_.end()) co_return false;
  if (it->read) co_return true;
  try {
    auto marking = service_.markNoticeRead(noticeId);
    const Json answer = co_await marking;
    if (!self) co_return false;
    if (codeOf(answer) == 0) {
      // The list may have changed while the request was out: look the notice up again.
      auto again = std::find_if(notices_.begin(), notices_.end(),
                                [&](const api::Notice& n) { return n.id == noticeId; });
      // The iterator found before the request is not reused, since a reload may have replaced the
      // vector and left it dangling.
      if (again != notices_.end()) *again = markedRead(*again);
      // The test keeps the count from going below zero, for instance when it was reset while the
      // request was out.
      if (unreadNoticeCount_ > 0) --unreadNoticeCount_;
      notify();
      co_return true;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ApiProvider] Notice not marked read: " + errorText(e);
    // An exception can arrive after the provider is gone, and the notify() below would then touch
    // a dead object.
    if (!self) co_return false;
  }
  notify();
  co_return false;
}

// With a count of zero there is nothing to send and the call succeeds at once. The decision rests
// on unreadNoticeCount_, not on the read flags of the list.
QCoro::Task<bool> ApiProvider::markAllNoticesRead() {
  QPointer<ApiProvider> self(this);
  if (unreadNoticeCount_ == 0) co_return true;
  try {
    auto marking = service_.markAllNoticesRead();
    const Json answer = co_await marking;
    if (!self) co_return false;
    if (codeOf(answer) == 0) {
      // The list is built from notices_ as it stands after the answer, so entries that arrived
      // during the request are marked as well.
      std::vector<api::Notice> next;
      for (const auto& n : notices_) next.push_back(n.read ? n : markedRead(n));
      notices_ = next;
      unreadNoticeCount_ = 0;
      notify();
      co_return true;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ApiProvider] Notices not marked read: " + errorText(e);
    if (!self) co_return false;
  }
  notify();
  co_return false;
}

// Admins only. The lengths are checked after trimming and the trimmed texts are what is sent: a
// title of "  Hi  " counts as 2 and is refused. Titles may have 5 to 100 UTF-16 units, contents 10
// to 5000.
QCoro::Task<bool> ApiProvider::publishNotice(QString title, QString content) {
  QPointer<ApiProvider> self(this);
  const QString t = title.trimmed();
  const QString c = content.trimmed();
  if (!isAdmin() || t.size() < 5 || t.size() > 100 || c.size() < 10 || c.size() > 5000)
    co_return false;
  try {
    auto publishing = service_.publishNotice(t, c);
    const Json answer = co_await publishing;
    if (!self) co_return false;
    if (codeOf(answer) == 0) {
      // The list is loaded again to show the new notice. Its result is ignored, because the notice
      // is published whether or not the reload succeeds.
      auto reloading = loadNotices();
      co_await reloading;
      co_return true;
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "[ApiProvider] Notice not published: " + errorText(e);
    if (!self) co_return false;
  }
  notify();
  co_return false;
}

// GET "/ticket" as a guarded body: the records of a code-0 answer; another code gives an empty
// list, or fails with the service's text when `refusalFails`.
std::function<QCoro::Task<Json>()> ApiProvider::ticketFetch(bool refusalFails) {
  return [this, refusalFails]() -> QCoro::Task<Json> {
    auto fetching = service_.getSupportTickets();
    const Json answer = co_await fetching;
    if (codeOf(answer) != 0) {
      // The service's message becomes the error text, with a fixed one as the fallback.
      // fetchTickets asks for this; loadTickets does not and sees a refusal as an empty list.
      if (refusalFails) fail(orText(messageOf(answer), QStringLiteral("Failed to load tickets")));
      co_return Json::array();
    }
    const Json* data = dataOf(answer);
    co_return data ? recordsOf(*data) : Json::array();
  };
}

// The caller gets a list in every case. A failure caught by the guard is reported through failWith
// and looks like an empty list to the caller; fetchTickets is the variant that lets the two be
// told apart.
QCoro::Task<Json> ApiProvider::loadTickets() {
  QPointer<ApiProvider> self(this);
  auto guard = guarded<Json>(ticketFetch(false));
  auto result = co_await guard;
  if (!self) co_return Json::array();
  if (!result.ok) {
    failWith(*result.message);
    co_return Json::array();
  }
  co_return *result.data;
}

// Hands the whole result back, so the caller can see a failure itself. If the provider still
// exists, the failure is also reported through failWith.
QCoro::Task<api::TimedResult<Json>> ApiProvider::fetchTickets() {
  QPointer<ApiProvider> self(this);
  auto guard = guarded<Json>(ticketFetch(true));
  auto result = co_await guard;
  if (self && !result.ok) failWith(*result.message);
  co_return result;
}

// Runs without a guard: a refusal or a failed request reaches the caller as an exception. An
// accepted ticket whose answer carries no data gives nullopt, which is not an error. No member is
// used after the suspension, so no lifetime check is needed.
QCoro::Task<std::optional<Json>> ApiProvider::submitTicket(QString subject, QString content) {
  auto submitting = service_.submitSupportTicket(subject, content);
  const Json answer = co_await submitting;
  if (codeOf(answer) != 0)
    throw api::PlainException(orText(messageOf(answer), QStringLiteral("Support request failed")));
  const Json* data = dataOf(answer);
  co_return data ? std::optional<Json>(*data) : std::nullopt;
}

// The caller gets an object with "success" whatever happens. A refusal by the service is a normal
// result here, with its text under "error", and does not go through failWith; only a failure
// caught by the guard does.
QCoro::Task<Json> ApiProvider::replyTicket(int64_t ticketId, QString reply) {
  QPointer<ApiProvider> self(this);
  std::function<QCoro::Task<Json>()> body = [this, ticketId, reply]() -> QCoro::Task<Json> {
    auto replying = service_.replyToTicket(ticketId, reply);
    const Json answer = co_await replying;
    Json r = Json::object();
    if (codeOf(answer) == 0) {
      r["success"] = true;
    } else {
      r["success"] = false;
      r["error"] = utf8(orText(messageOf(answer), QStringLiteral("Unknown error")));
    }
    co_return r;
  };
  auto guard = guarded<Json>(body);
  auto result = co_await guard;
  Json out = Json::object();
  // With the provider gone the answer is a plain failure without "error", and failWith is not
  // called because it belongs to the destroyed object.
  if (!self) {
    out["success"] = false;
    co_return out;
  }
  if (!result.ok) {
    failWith(*result.message);
    out["success"] = false;
    out["error"] = utf8(*result.message);
    co_return out;
  }
  if (!result.data->is_object()) {
    out["success"] = false;
    co_return out;
  }
  co_return *result.data;
}

// Anything but an array gives an empty array. Entries keep their order, and incomplete ones or
// ones that are not objects are dropped.
Json ApiProvider::filterCompleteLegalDocuments(const Json& value) {
  Json out = Json::array();
  if (!value.is_array()) return out;
  for (const auto& entry : value)
    if (entry.is_object() && isCompleteDocument(entry)) out.push_back(entry);
  return out;
}

// Callers that arrive during a sync share its future, so only one sync runs at a time.
common::SharedFuture<Json> ApiProvider::syncLegalDocuments() {
  if (legalSyncInFlight_) return *legalSyncInFlight_;
  common::Completer<Json> done;
  // The slot must be filled before runLegalSync is called. That coroutine starts running at once
  // and could finish without suspending; filling the slot afterwards would leave a finished sync
  // in it for good.
  legalSyncInFlight_ = done.future();
  const quint64 generation = ++legalSyncGeneration_;
  // Kept in a local because the slot may already be empty again when the spawned work returns
  // control.
  auto future = done.future();
  common::spawn(runLegalSync(done, generation), QStringLiteral("[ApiProvider] legal sync"));
  return future;
}

// The list is taken by value, so the coroutine owns it for its whole life. Without a store nothing
// is saved.
QCoro::Task<> ApiProvider::saveLegalDocumentsStep(Json list) {
  if (store_) store_->saveLegalDocuments(list);
  co_return;
}

// Each path out completes the future, even when the provider has been destroyed or the sync
// failed, since callers of syncLegalDocuments may be waiting on it.
QCoro::Task<> ApiProvider::runLegalSync(common::Completer<Json> done, quint64 generation) {
  QPointer<ApiProvider> self(this);
  Json cached = Json::array();
  try {
    const auto stored = store_ ? store_->loadLegalDocuments() : std::nullopt;
    // The stored documents pass the same completeness test as fetched ones. They are the fallback
    // for every failure below; with no store or nothing stored that fallback is an empty array.
    cached = filterCompleteLegalDocuments(stored.value_or(Json::array()));
    notify();
    api::ApiService* service = &service_;
    api::ApiService::LegalFetch fetch = [service]() { return service->getLegalDocuments(); };
    // The error comes as an exception pointer and has to be rethrown to get at its text. The
    // handler only logs and captures nothing, so it does not depend on the provider being alive.
    auto onError = [](std::exception_ptr error) {
      QString text;
      try {
        if (error) std::rethrow_exception(error);
      } catch (const std::exception& e) {
        text = errorText(e);
      } catch (...) {
        text = QStringLiteral("unknown error");
      }
      qDebug().noquote() << "Failed to sync legal documents: " + text;
    };
    // Not a coroutine itself: it returns the task of the saving step, so its captures need not
    // outlive the call. If the provider is gone it returns a task that does nothing.
    auto onSuccess = [this, self](Json list) -> QCoro::Task<> {
      if (self) return saveLegalDocumentsStep(std::move(list));
      return []() -> QCoro::Task<> { co_return; }();
    };
    auto syncing = service_.fetchLegalDocuments(cached, fetch, onError, onSuccess);
    const Json documents = co_await syncing;
    if (!self) {
      done.complete(documents);
      co_return;
    }
    // Only complete documents are held: what the service let through is checked once more, and
    // without a complete one the stored documents stay.
    const Json complete = filterCompleteLegalDocuments(documents);
    legalDocuments_ = complete.empty() ? cached : complete;
  } catch (...) {
    qDebug().noquote() << "Failed to sync legal documents: " + errorText(std::current_exception());
    if (!self) {
      done.complete(cached);
      co_return;
    }
    legalDocuments_ = cached;
  }
  notify();
  // The generation ties the slot to the sync that filled it. It is emptied before the future
  // completes, so a waiter that asks again starts a new sync and does not receive the finished
  // one.
  if (legalSyncGeneration_ == generation) legalSyncInFlight_.reset();
  done.complete(legalDocuments_);
}

// Being logged out, a refusal, an answer without stars and a failed request all give nullopt, so
// the caller cannot tell them apart. Only the last is logged.
QCoro::Task<std::optional<int64_t>> ApiProvider::loadRating() {
  if (!isLoggedIn()) co_return std::nullopt;
  try {
    auto fetching = service_.getRating();
    const Json answer = co_await fetching;
    const Json* data = dataOf(answer);
    if (codeOf(answer) != 0 || !data) co_return std::nullopt;
    const Json* stars = at(*data, "stars");
    if (!stars) co_return std::nullopt;
    co_return api::rules::integerOf(*stars);
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error loading rating: " + errorText(e);
    co_return std::nullopt;
  }
}

// True means that the service answered with code 0. Exceptions are logged and turned into false,
// so callers need no try block.
QCoro::Task<bool> ApiProvider::submitRating(int64_t stars) {
  if (!isLoggedIn()) co_return false;
  try {
    auto submitting = service_.submitRating(stars);
    const Json answer = co_await submitting;
    co_return codeOf(answer) == 0;
  } catch (const std::exception& e) {
    qDebug().noquote() << "Error submitting rating: " + errorText(e);
    co_return false;
  }
}

}  // namespace velmora::state
