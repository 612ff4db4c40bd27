// The bootstrap request: the seven start-up answers in one exchange, turned into completed shared
// responses, with the key check that makes it usable as the cached-endpoint probe, and the
// per-endpoint memory of a server without the route.
#include "app/api/api_client.h"
#include "app/api/key_document.h"
#include "app/common/async/spawn.h"
#include "app/common/json/json_parse.h"
#include "app/common/time/clock.h"

namespace velmora::api {

namespace {
QStringList keysExcept(const QStringList& keys, const QString& except) {
  QStringList out;
  for (const QString& k : keys)
    if (k != except) out << k;
  return out;
}
}  // namespace

// Asks for the start-up sections in one POST and, with keyCheck set, also decides whether the
// endpoint proved its key. Without a key check keyPassed starts out true, so the result reports
// success whenever a base URL exists. Without a base URL the default result is returned before
// anything is sent.
QCoro::Task<BootstrapResult> ApiClient::bootstrap(bool keyCheck) {
  BootstrapResult result;
  const std::optional<QString> base = network_.apiBaseUrl();
  if (!base) co_return result;

  // The sections to ask, and the token and generation they are asked under.
  QStringList keys;
  for (const SharedKey& k : bootstrapSectionNames()) {
    const QString key = QLatin1String(k.key);
    // User-scoped sections are asked only while a token is held, and the key document only when
    // the key is to be checked.
    if (k.userScoped && !token_) continue;
    if (!keyCheck && key == kKeyDocumentKey) continue;
    keys << key;
  }
  // Taken before the first await, because the user may sign in or out while the request is in
  // flight. Both are compared again before a user-scoped section is stored.
  const std::optional<QString> token = token_;
  const int generation = window_.userScopeGeneration();
  bool keyPassed = !keyCheck;

  // One bootstrap request for all sections, unless this endpoint is known to lack the route.
  bool dead = false;
  bool routeMissing = false;
  bool applied = false;
  // Two memories can skip the request: the stored one for endpoints without the route, which
  // expires, and this client's own set of bases whose bootstrap got no answer.
  if (!network_.isBootstrapUnsupported(*base) && !bootstrapFailedBases_.contains(*base)) {
    Json sections = Json::array();
    for (const QString& k : keys) sections.push_back(StartupWindow::sectionOf(k).toStdString());
    RequestOptions o;
    o.body = Json{{"sections", sections}, {"product", Json::object()}};
    o.sendToken = true;
    o.internal = true;
    o.timeoutMs = 8'000;
    o.maxRetries = 0;
    o.recordFailures = false;
    o.capture = std::make_shared<RawResponseCapture>();
    auto posting = requestJson(QStringLiteral("/bootstrap"), QStringLiteral("POST"), o);
    co_await posting;
    // The outcome is read from the capture shared with the request, not from the awaited result,
    // because the raw body, headers and status are needed below.
    const auto& capture = *o.capture;
    if (!capture.status) {
      // No status means that no HTTP answer arrived. The base is noted so that later calls skip
      // the bootstrap there, and dead makes the key check below shorter and holds back the
      // ordinary requests until it passes.
      bootstrapFailedBases_.insert(*base);
      dead = true;
    } else {
      const int status = *capture.status;
      const Json* answer = capture.body ? &*capture.body : nullptr;
      // Only an integer 0 counts; a missing code or the string "0" leaves this false.
      bool codeZero = answer && answer->contains("code") && (*answer)["code"].is_number_integer() &&
                      (*answer)["code"].get<qint64>() == 0;
      const Json* sectionMap = nullptr;
      if (codeZero && answer->contains("data") && (*answer)["data"].is_object() &&
          (*answer)["data"].contains("sections") && (*answer)["data"]["sections"].is_object())
        sectionMap = &(*answer)["data"]["sections"];
      // With the operator's key pinned, only a signed answer may stand in for the real requests.
      const QString& trusted = network_.settings().trustedKey;
      if (sectionMap && !trusted.isEmpty()) {
        QByteArray signature;
        for (const auto& [name, value] : capture.headers)
          if (name.compare("X-Velmora-Signature", Qt::CaseInsensitive) == 0) signature = value;
        // The signature is checked over the raw bytes as received, since JSON that was parsed and
        // written again need not match them. A missing header leaves the signature empty.
        if (!verifyEd25519Signature(trusted, capture.rawBody, signature)) {
          network_.log(QStringLiteral("[Bootstrap] Answer signature did not verify - ignoring it"));
          sectionMap = nullptr;
          // Cleared along with the sections, because a 200 with code 0 but no sections is taken
          // below as a missing route, and a bad signature says nothing about that.
          codeZero = false;
        }
      }
      if (status == 200 && sectionMap) {
        // Store each section answered with status 200 for the requests it stands in for.
        QStringList answered;
        for (const QString& k : keys) {
          const std::string name = StartupWindow::sectionOf(k).toStdString();
          auto it = sectionMap->find(name);
          if (it == sectionMap->end() || !it->is_object()) continue;
          auto st = it->find("status");
          auto bd = it->find("body");
          // A section counts only with its own integer status 200 and an object as body. One that
          // reports 500 is skipped, so it ends up in the missing list and is requested separately,
          // while its neighbours are still stored.
          if (st == it->end() || !st->is_number_integer() || st->get<qint64>() != 200 ||
              bd == it->end() || !bd->is_object())
            continue;
          // An answer asked for under another token or generation may belong to a different user,
          // so it is not stored. Sections that are not user-scoped do not depend on this and are
          // kept.
          if (StartupWindow::isUserScoped(k) &&
              (token_ != token || window_.userScopeGeneration() != generation))
            continue;
          window_.storeDeliveredSection(k, token, Json(*bd));
          answered << k;
          applied = true;
        }
        // The key document is left out because it is judged separately, just below or by its own
        // request.
        QStringList missing;
        for (const QString& k : keys)
          if (k != kKeyDocumentKey && !answered.contains(k)) missing << k;
        fireMissingShared(missing, token);
        if (keyCheck) {
          auto it = sectionMap->find("ed25519_pub");
          if (it != sectionMap->end() && it->is_object()) {
            auto st = it->find("status");
            auto bd = it->find("body");
            if (st != it->end() && st->is_number_integer() && bd != it->end())
              keyPassed = network_.isKeyDocument(static_cast<int>(st->get<qint64>()), *bd);
          }
        }
      } else if ((status == 200 && codeZero) || status == 404 || status == 405 || status == 501) {
        // These answers show a server that replied but does not know the route: 404, 405, 501, or
        // a 200 with code 0 and no sections. A 503, by contrast, may be a passing fault, so it is
        // not remembered.
        routeMissing = true;
      }
    }
  }

  // The key check by its own request when the bootstrap did not settle it.
  const QStringList ordinary = keysExcept(keys, kKeyDocumentKey);
  if (keyCheck && !keyPassed) {
    RequestOptions o;
    o.internal = true;
    // After an unanswered bootstrap the key request gets half the time, so the two timeouts add up
    // to 8 + 4 = 12 seconds instead of 16.
    o.timeoutMs = dead ? 4'000 : 8'000;
    o.maxRetries = 0;
    o.recordFailures = false;
    o.capture = std::make_shared<RawResponseCapture>();
    auto checking = requestJson(QStringLiteral("/ed25519.pub"), QStringLiteral("GET"), o);
    // QCoro tasks start when they are created, so the key request is already under way here and
    // the ordinary ones run beside it. If sections were stored, the missing ones have been fired
    // already; if the endpoint gave no answer, they wait for the key check.
    if (!applied && !dead) fireMissingShared(ordinary, token);
    co_await checking;
    keyPassed = o.capture->status && o.capture->body &&
                network_.isKeyDocument(*o.capture->status, *o.capture->body);
    if (keyPassed && dead) fireMissingShared(ordinary, token);
  } else if (!applied) {
    // Reached without a key check, or when the bootstrap itself settled the key. With nothing
    // stored, the whole list is requested the ordinary way.
    fireMissingShared(keys, token);
  }

  // A failed key check drops whatever the bootstrap stored.
  if (!keyPassed) window_.clearAllResponses();

  // Remember an endpoint without the route, so later starts skip the bootstrap there.
  if (keyPassed && routeMissing) {
    // When the key was checked, it must have passed before this write, so a 404 from some other
    // host answering at this address is not stored as a fact about the endpoint.
    auto remembering = network_.rememberBootstrapUnsupported(*base);
    co_await remembering;
  }

  result.keyVerified = keyPassed;
  co_return result;
}

// ---- the "no bootstrap" memory ----

bool NetworkManager::isWithinBootstrapMemory(qint64 until, qint64 now) {
  // Bounds the end time on both sides. An entry just written lies exactly one span ahead and is
  // accepted; if the clock is then set back an hour, it lies a span and an hour ahead and is
  // refused. At the end time itself the entry has expired.
  return now < until && until - now <= kBootstrapMemoryMs;
}

// Reads the stored map from endpoint to end time. Missing preferences, empty text, unreadable JSON
// or a non-object give an empty map, and entries without an integer are passed over, so damaged
// storage only means that the bootstrap is tried again.
std::map<QString, qint64> NetworkManager::loadBootstrapUnsupported() const {
  std::map<QString, qint64> out;
  try {
    if (!preferences_) return out;
    const auto text = preferences_->getString(prefs::kBootstrapUnsupported);
    if (!text || text->isEmpty()) return out;
    const Json json = common::parseJson(text->toStdString());
    if (!json.is_object()) return out;
    for (auto it = json.begin(); it != json.end(); ++it)
      if (it.value().is_number_integer())
        out[QString::fromStdString(it.key())] = it.value().get<qint64>();
  } catch (const std::exception&) {
    out.clear();
  }
  return out;
}

// An expired entry just answers false and stays in storage until the next remember call prunes it.
// Only an end time too far ahead is removed from here.
bool NetworkManager::isBootstrapUnsupported(const QString& baseUrl) {
  const auto memory = loadBootstrapUnsupported();
  auto it = memory.find(baseUrl);
  if (it == memory.end()) return false;
  const qint64 now = common::TimeSource::clock().nowMillis();
  if (isWithinBootstrapMemory(it->second, now)) return true;
  if (it->second - now > kBootstrapMemoryMs) {
    log(QStringLiteral(
        "[Bootstrap] Dropping a \"no bootstrap\" memory that ends implausibly far in the future"));
    // Started separately because this method is not a coroutine and cannot await the removal; the
    // answer is false whether or not it succeeds.
    common::spawn(forgetBootstrapUnsupported(baseUrl), QStringLiteral("[Bootstrap] forget"));
  }
  return false;
}

// Rewrites the whole map, keeping only entries still within their span, and then sets this
// endpoint's. A repeated call for the same endpoint therefore restarts its span.
QCoro::Task<> NetworkManager::rememberBootstrapUnsupported(QString baseUrl) {
  const qint64 now = common::TimeSource::clock().nowMillis();
  Json map = Json::object();
  for (const auto& [url, until] : loadBootstrapUnsupported())
    if (isWithinBootstrapMemory(until, now)) map[url.toStdString()] = until;
  map[baseUrl.toStdString()] = now + kBootstrapMemoryMs;
  try {
    if (preferences_)
      preferences_->writeString(prefs::kBootstrapUnsupported, QString::fromStdString(map.dump()));
  } catch (const std::exception& e) {
    log(QStringLiteral("[Bootstrap] Could not remember the missing route: ") + textOf(e));
    co_return;
  }
  log(QStringLiteral("[Bootstrap] ") + baseUrl +
      QStringLiteral(" has no bootstrap route - remembered for %1 h").arg(24));
}

// Removes one endpoint, and the preference itself once no entry is left. Errors are swallowed: the
// entry then stays stored, and isBootstrapUnsupported() judges it again at the next lookup.
QCoro::Task<> NetworkManager::forgetBootstrapUnsupported(QString baseUrl) {
  try {
    auto memory = loadBootstrapUnsupported();
    memory.erase(baseUrl);
    if (!preferences_) co_return;
    if (memory.empty()) {
      preferences_->erase(prefs::kBootstrapUnsupported);
    } else {
      Json map = Json::object();
      for (const auto& [url, until] : memory) map[url.toStdString()] = until;
      preferences_->writeString(prefs::kBootstrapUnsupported, QString::fromStdString(map.dump()));
    }
  } catch (...) {
  }
}

}  // namespace velmora::api
