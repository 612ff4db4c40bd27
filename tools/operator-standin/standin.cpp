#include "tools/operator-standin/standin.h"

#include <httplib.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <thread>

#include "tools/operator-standin/hosts.h"
#include "tools/operator-standin/route_sets.h"
#include "tools/operator-standin/worker_pool.h"
#include "tools/testca/test_ca.h"

namespace velmora::standin {
namespace {

constexpr size_t kWorkerThreads = 128;  // held requests and idle keep-alive links each take one
constexpr time_t kKeepAliveSeconds = 30;

// The server's connections on the stand-in's own pool (see WorkerPool).
class ConnectionQueue : public httplib::TaskQueue {
 public:
  ConnectionQueue() : pool_(kWorkerThreads) {}
  void enqueue(std::function<void()> task) override { pool_.enqueue(std::move(task)); }
  void shutdown() override { pool_.shutdown(); }

 private:
  WorkerPool pool_;
};

// These names go into the description. The switch has no default label, so a compiler with switch
// warnings on can point out a role without a case.
const char* roleName(HostRole role) {
  switch (role) {
    case HostRole::Api:
      return "api";
    case HostRole::RetiredApi:
      return "retired_api";
    case HostRole::CdnTrace:
      return "cdn_trace";
    case HostRole::ShortLink:
      return "short_link";
    case HostRole::CodeHostRaw:
      return "code_host_raw";
    case HostRole::CdnMirror:
      return "cdn_mirror";
    case HostRole::Mirror:
      return "mirror";
    case HostRole::CardProcessor:
      return "card_processor";
    case HostRole::Control:
      return "control";
  }
  return "unknown";
}

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower() is undefined for negative values, which bytes
  // above 127 can be as plain char.
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// "Host: name[:port]" or "[v6]:port" to the bare lower-case name.
std::string hostOnly(const std::string& hostHeader) {
  std::string h = hostHeader;
  if (!h.empty() && h.front() == '[') {
    // "[::1]:8443" has its bracket at 4, so substr(1, 3) gives "::1"; without a closing bracket
    // the whole rest is taken.
    const size_t end = h.find(']');
    return lower(h.substr(1, end == std::string::npos ? std::string::npos : end - 1));
  }
  const size_t colon = h.rfind(':');
  if (colon != std::string::npos) h.resize(colon);
  return lower(h);
}

int64_t nowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void writeAtomically(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path tmp = path.string() + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << text;
    if (!out) throw std::runtime_error("operator stand-in: cannot write " + tmp.string());
  }
  std::filesystem::rename(tmp, path);
}

// Attached to each server-side TLS connection; freed with it.
struct ConnectionData {
  // Impl is defined further down, so the free callback reaches it through an untyped pointer and a
  // plain function. The owner must outlive the connection.
  void* owner;
  void (*untrack)(void* owner, int fd);
  int fd;
};

// Runs from SSL_free, before the server closes the socket, so a tracked fd is still ours.
void freeConnectionData(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  auto* data = static_cast<ConnectionData*>(ptr);
  // OpenSSL calls this for each SSL object it frees, also for one that never had data set.
  if (!data) return;
  data->untrack(data->owner, data->fd);
  delete data;
}

int connectionIndex() {
  // The static makes the registration happen once per process; each further call to
  // SSL_get_ex_new_index() would take a new slot, and data stored under the old one would not be
  // found.
  static const int index = SSL_get_ex_new_index(0, nullptr, nullptr, nullptr, &freeConnectionData);
  return index;
}

int contextIndex() {
  // This slot holds the Impl pointer on the SSL_CTX, since the info callback has no argument of
  // its own for it.
  static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
  return index;
}

}  // namespace

struct OperatorStandin::Impl {
  OperatorStandin* q;
  StandinOptions options;
  // Must stay declared above key and model, whose initializers read it.
  std::string stateDir;
  SigningKey key;
  OperatorModel model;
  DiscoveryContent discovery;
  FaultTable faults;
  RequestLog log;
  RouteTable routes;
  std::unique_ptr<RouteContext> context;

  std::unique_ptr<NodeListeners> nodes;
  std::unique_ptr<httplib::SSLServer> server;
  std::thread thread;
  // 0 until the first start(); stop() leaves the last bound port in place.
  int port = 0;
  std::atomic<bool> running{false};

  // Holds, delays and stopping.
  mutable std::mutex waitMutex;
  // waitMutex guards the three values below. Delays and holds share this condition variable, so
  // wake-ups use notify_all() and each waiter tests its own condition.
  std::condition_variable waitCv;
  uint64_t releaseGeneration = 0;
  int held = 0;
  bool stopping = false;

  // Open TLS connections, so that stop() can end idle keep-alive links at once.
  std::mutex connMutex;
  std::set<int> connections;
  bool closingConnections = false;

  Impl(OperatorStandin* owner, StandinOptions o, std::string dir)
      : q(owner),
        options(std::move(o)),
        stateDir(std::move(dir)),
        key(SigningKey::loadOrCreate(stateDir)),
        model((std::filesystem::path(stateDir) / "state.json").string()) {
    // The callback captures this, so an Impl must not move; OperatorStandin keeps it behind a
    // unique_ptr. The routes are added once here and serve every later start().
    context.reset(new RouteContext{model, key, discovery, faults, log, *owner,
                                   [this](Request& r) { return answerInner(r); }});
    addStartupRoutes(routes, *context);
    addDiscoveryRoutes(routes, *context);
    addControlRoutes(routes, *context);
    addAccountRoutes(routes, *context);
    addResourceRoutes(routes, *context);
    addCommerceRoutes(routes, *context);
    addRuleSetRoutes(routes, *context);
  }

  // ---- answering ----

  Reply route(Request& req) {
    HostRole role;
    if (!roleOf(req.host, &role))
      return Reply::text("Misdirected Request: this server does not serve " + req.host, 421);
    // A retired host is known but has no routes to look up: each path gives 404, while an unknown
    // host gives 421 above.
    if (role == HostRole::RetiredApi) return apiError(404, 404, "Not Found");
    bool wrongMethod = false;
    if (const Handler* h = routes.find(role, req, &wrongMethod)) {
      try {
        return (*h)(req);
      } catch (const std::exception& e) {
        // A throwing handler becomes a 500 reply here. The API hosts give a plain error body, the
        // other roles include the exception text.
        return role == HostRole::Api ? apiError(500, 500, "Internal Server Error")
                                     : Reply::text(std::string("stand-in error: ") + e.what(), 500);
      }
    }
    if (role == HostRole::Api || role == HostRole::Control) {
      return wrongMethod ? apiError(405, 405, "Method Not Allowed")
                         : apiError(404, 404, "Not Found");
    }
    return wrongMethod ? Reply::text("405: Method Not Allowed", 405)
                       : Reply::text("404: Not Found", 404);
  }

  Reply answerInner(Request& req) {
    // Answers a request handed in through the route context, without a log entry. Of a fault,
    // skipRoute and the shaping count here; delayMs, hold and drop are left to handle(), which has
    // the connection.
    std::optional<Fault> fault = faults.take(req.host, req.method, req.path);
    Reply reply = fault && fault->skipRoute ? Reply::text({}) : route(req);
    if (fault) shapeReply(reply, *fault);
    return reply;
  }

  // Waits `ms`, or less when the server stops. False when stopping.
  bool sleepFor(int ms) {
    std::unique_lock lock(waitMutex);
    // wait_for() returns the condition's value, so running out the full time gives true here and a
    // stop gives false, at once if stopping was already set.
    return !waitCv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  // Waits until released or stopping. False when stopping.
  bool holdUntilReleased() {
    std::unique_lock lock(waitMutex);
    // Remembering the count ties a release to the requests held at that moment: one that entered
    // at 4 goes on when releaseHeld() makes it 5, while one arriving afterwards records 5 and
    // waits for 6.
    const uint64_t generation = releaseGeneration;
    ++held;
    waitCv.wait(lock, [&] { return stopping || releaseGeneration != generation; });
    // Runs once the woken thread has the lock back, so heldCount() can still include a request for
    // a moment after its release.
    --held;
    return !stopping;
  }

  static void dropConnection(const httplib::Request& hreq) {
    if (!hreq.ssl) return;
    const int fd = SSL_get_fd(hreq.ssl);
    // Shut down, not closed: the server library still owns the descriptor and closes it, and
    // closing it here could let its number be reused too early.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }

  static void write(const Reply& reply, httplib::Response& res) {
    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k.c_str(), v);
    res.set_content(reply.body, reply.contentType.c_str());
  }

  void handle(const httplib::Request& hreq, httplib::Response& res) {
    Request req;
    std::string host = hreq.get_header_value("Host");
    // A request without a Host header falls back to the server name of the TLS handshake.
    if (host.empty() && hreq.ssl) {
      if (const char* sni = SSL_get_servername(hreq.ssl, TLSEXT_NAMETYPE_host_name)) host = sni;
    }
    req.host = hostOnly(host);
    req.method = hreq.method;
    // The path as sent (still percent-encoded), so that routes and the log see an encoded
    // identifier as one segment.
    req.path = hreq.target.substr(0, hreq.target.find('?'));
    // The first '?' splits the target: "/a?b=1" gives path "/a" and query "b=1". Without one the
    // path is the whole target and the query stays empty.
    if (const size_t qm = hreq.target.find('?'); qm != std::string::npos)
      req.query = hreq.target.substr(qm + 1);
    for (const auto& [k, v] : hreq.headers) {
      // The server library files the peer's addresses among the headers; they were not sent.
      if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
        continue;
      req.headers.emplace_back(k, v);
    }
    req.body = hreq.body;

    HostRole role;
    if (roleOf(req.host, &role) && role == HostRole::Control) {
      write(route(req), res);  // the control host is never faulted nor logged
      return;
    }

    LoggedRequest entry;
    entry.timeMs = nowMs();
    entry.method = req.method;
    entry.host = req.host;
    entry.path = req.path;
    entry.query = req.query;
    entry.headers = req.headers;
    entry.body = req.body;
    // Logged before any fault acts, so a held request can already be seen. It ends as "dropped"
    // with status 0 or "answered" with the reply's status.
    entry.outcome = "pending";
    const uint64_t seq = log.add(std::move(entry));

    // onServerName() refuses new connections; this catches a keep-alive link opened before the
    // refusal and a client that sent no server name.
    if (faults.isRefused(req.host)) {
      dropConnection(hreq);
      log.finish(seq, 0, "dropped");
      return;
    }
    std::optional<Fault> fault = faults.take(req.host, req.method, req.path);
    if (fault) {
      // The order comes from short-circuiting: first the delay, then the hold, then the drop. With
      // delayMs 200 and hold, the request waits 200 ms and then for a release. A stop during
      // either wait drops it as well.
      if ((fault->delayMs > 0 && !sleepFor(fault->delayMs)) ||
          (fault->hold && !holdUntilReleased()) || fault->drop) {
        dropConnection(hreq);
        log.finish(seq, 0, "dropped");
        return;
      }
    }
    // With skipRoute the handler does not run and the reply starts empty. Otherwise it runs first
    // and just its reply is reshaped, so changes it made to the model stay.
    Reply reply = fault && fault->skipRoute ? Reply::text({}) : route(req);
    if (fault) shapeReply(reply, *fault);
    write(reply, res);
    log.finish(seq, reply.status, "answered");
  }

  // ---- TLS hooks ----

  void track(int fd) {
    std::lock_guard lock(connMutex);
    connections.insert(fd);
    // Checked under the same lock as the insert, so a connection that starts after the sweep in
    // closeConnections() is shut down here instead of being missed.
    if (closingConnections) ::shutdown(fd, SHUT_RDWR);
  }

  void untrack(int fd) {
    std::lock_guard lock(connMutex);
    connections.erase(fd);
  }

  void closeConnections() {
    std::lock_guard lock(connMutex);
    closingConnections = true;
    // The descriptors stay open, so the set does not change during the loop. Blocked reads return,
    // and each connection leaves through untrack() when its SSL object is freed.
    for (int fd : connections) ::shutdown(fd, SHUT_RDWR);
  }

  static void onInfo(const SSL* ssl, int where, int) {
    if (!(where & SSL_CB_HANDSHAKE_START)) return;
    if (SSL_get_ex_data(ssl, connectionIndex())) return;  // a renegotiation
    auto* self = static_cast<Impl*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), contextIndex()));
    const int fd = SSL_get_fd(ssl);
    if (!self || fd < 0) return;
    auto untrack = [](void* owner, int f) { static_cast<Impl*>(owner)->untrack(f); };
    // freeConnectionData() deletes this struct together with the SSL object; the check for
    // existing data above keeps it to one per connection.
    SSL_set_ex_data(const_cast<SSL*>(ssl), connectionIndex(),
                    new ConnectionData{self, untrack, fd});
    self->track(fd);
  }

  // A refused host: the connection is closed during the handshake, before any request.
  static int onServerName(SSL* ssl, int*, void* arg) {
    auto* self = static_cast<Impl*>(arg);
    const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
    // Without a server name the handshake goes on, and handle() applies a refusal once it knows
    // the host.
    if (!name) return SSL_TLSEXT_ERR_NOACK;
    const std::string host = lower(name);
    if (!self->faults.isRefused(host)) return SSL_TLSEXT_ERR_OK;
    LoggedRequest entry;
    entry.timeMs = nowMs();
    entry.host = host;
    // No request exists yet, so the entry has no method or path, and this outcome is final.
    entry.outcome = "refused";
    self->log.add(std::move(entry));
    const int fd = SSL_get_fd(ssl);
    // Shut down before the fatal result is returned, so the client sees the connection end rather
    // than a TLS alert.
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    return SSL_TLSEXT_ERR_ALERT_FATAL;
  }
};

namespace {

std::string prepareStateDir(const std::string& dir) {
  if (dir.empty()) throw std::runtime_error("operator stand-in: a state folder is required");
  std::filesystem::create_directories(dir);
  ::chmod(dir.c_str(), 0700);
  // An absolute path keeps naming the same folder if the working directory changes later:
  // "./state" under /tmp becomes "/tmp/state".
  return std::filesystem::absolute(dir).lexically_normal().string();
}

}  // namespace

OperatorStandin::OperatorStandin(StandinOptions options) {
  // A separate step, because stateDir must be read before options is moved from and the order of
  // call arguments is not fixed.
  std::string dir = prepareStateDir(options.stateDir);
  d = std::make_unique<Impl>(this, std::move(options), std::move(dir));
}

// The server thread and the TLS hooks use Impl, so they must have ended before it is freed.
OperatorStandin::~OperatorStandin() { stop(); }

void OperatorStandin::start() {
  if (d->running) return;
  // A dropped connection makes the server write into a closed socket: that must not end the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> names;
  for (const HostInfo& h : allHosts()) names.push_back(h.name);
  names.push_back("localhost");
  // The tunnel nodes: every server address (TLS on 443, as the configuration names them), and
  // every zone that is a valid DNS label as "<zone>.<zone host suffix>" on the same listener.
  struct NodeName {
    std::string addr, zone;
  };
  // Copied out in lower case; the certificate names and the listeners below both follow this one
  // list.
  const std::vector<NodeName> nodeNames = d->model.read([](const OperatorState& st) {
    std::vector<NodeName> out;
    for (const ServerNode& n : st.servers) out.push_back({lower(n.addr), lower(n.zone)});
    return out;
  });
  for (const NodeName& n : nodeNames)
    if (!n.addr.empty()) names.push_back(n.addr);
  testca::writeCertificates(testca::makeCertificates(names, "Velmora Operator Stand-in Test CA"),
                            d->stateDir);

  {
    std::lock_guard lock(d->waitMutex);
    // stop() leaves this set; uncleared, each delay or hold after a restart would end at once and
    // drop its request.
    d->stopping = false;
  }
  {
    std::lock_guard lock(d->connMutex);
    // Left set, it would make track() shut down each new connection.
    d->closingConnections = false;
  }
  const std::string cert = d->stateDir + "/server.pem";
  const std::string key = d->stateDir + "/server.key";
  d->nodes = std::make_unique<NodeListeners>(cert, key);
  for (const NodeName& n : nodeNames) {
    if (n.addr.empty()) continue;
    d->nodes->add(n.addr, 443, true);
    if (isZoneLabel(n.zone)) d->nodes->addAlias(zoneHost(n.zone), 443, n.addr);
  }
  d->server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
  if (!d->server->is_valid()) throw std::runtime_error("operator stand-in: TLS set-up failed");
  SSL_CTX* ctx = d->server->ssl_context();
  // The hooks go in before the port is bound, so no handshake can start untracked.
  SSL_CTX_set_ex_data(ctx, contextIndex(), d.get());
  SSL_CTX_set_info_callback(ctx, &Impl::onInfo);
  SSL_CTX_set_tlsext_servername_callback(ctx, &Impl::onServerName);
  SSL_CTX_set_tlsext_servername_arg(ctx, d.get());

  httplib::SSLServer& s = *d->server;
  // The library takes ownership of the queue and deletes it when listening ends.
  s.new_task_queue = [] { return new ConnectionQueue(); };
  s.set_tcp_nodelay(true);
  s.set_keep_alive_timeout(kKeepAliveSeconds);
  s.set_keep_alive_max_count(100000);
  Impl* impl = d.get();
  auto handler = [impl](const httplib::Request& req, httplib::Response& res) {
    impl->handle(req, res);
  };
  // One catch-all per method leaves 404 and 405 to route(). The library sends HEAD through the Get
  // handlers too.
  s.Get(".*", handler);
  s.Post(".*", handler);
  s.Put(".*", handler);
  s.Delete(".*", handler);
  s.Patch(".*", handler);
  s.Options(".*", handler);

  const int want = d->options.port;
  // Both ways of binding end in one convention, a port or -1: 0 asks for any free port, while 8443
  // gives 8443 or -1.
  int bound =
      want == 0 ? s.bind_to_any_port("127.0.0.1") : (s.bind_to_port("127.0.0.1", want) ? want : -1);
  if (bound <= 0) {
    // Without a server, stop() returns at once and start() can be tried again.
    d->server.reset();
    throw std::runtime_error("operator stand-in: cannot listen on 127.0.0.1:" +
                             std::to_string(want));
  }
  d->port = bound;
  // Binding was done on the caller's thread, so a taken port throws from start() rather than
  // failing in here.
  d->thread = std::thread([impl] { impl->server->listen_after_bind(); });
  while (!s.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  d->running = true;
  // Written last, so a program that waits for this file to appear finds the server already
  // accepting.
  writeAtomically(descriptionPath(), dumpJson(describe(), 2) + "\n");
}

void OperatorStandin::stop() {
  if (!d || !d->server) return;
  {
    std::lock_guard lock(d->waitMutex);
    // Must come before the join: requests in a delay or hold keep their pool threads until they
    // see this flag.
    d->stopping = true;
  }
  d->waitCv.notify_all();
  d->server->stop();
  d->closeConnections();
  if (d->thread.joinable()) d->thread.join();
  // Only after the join, because the thread calls into this object.
  d->server.reset();
  // Stopped but kept, so nodes() and describe() still work after stop(); the next start() replaces
  // the object, and references from nodes() end with it.
  if (d->nodes) d->nodes->stop();
  d->running = false;
}

bool OperatorStandin::isRunning() const { return d->running; }
int OperatorStandin::port() const { return d->port; }
const std::string& OperatorStandin::stateDir() const { return d->stateDir; }
std::string OperatorStandin::caPath() const { return d->stateDir + "/ca.pem"; }
std::string OperatorStandin::descriptionPath() const { return d->stateDir + "/standin.json"; }
std::string OperatorStandin::publicKeyPath() const { return d->stateDir + "/ed25519.pub"; }
std::vector<std::string> OperatorStandin::connectTo() const { return connectToEntries(d->port); }
const SigningKey& OperatorStandin::signingKey() const { return d->key; }
OperatorModel& OperatorStandin::model() { return d->model; }
FaultTable& OperatorStandin::faults() { return d->faults; }
RequestLog& OperatorStandin::requests() { return d->log; }
DiscoveryContent& OperatorStandin::discovery() { return d->discovery; }

std::string OperatorStandin::mailedCode(const std::string& email, const std::string& purpose) {
  return d->model.read([&](const OperatorState& s) {
    std::string code;
    // The loop runs to the end, so the last unused match in the outbox wins; with none the result
    // is empty.
    for (const MailedCode& m : s.service.outbox)
      if (m.email == email && m.purpose == purpose && !m.used) code = m.code;
    return code;
  });
}
NodeListeners& OperatorStandin::nodes() {
  if (!d->nodes) throw std::logic_error("operator stand-in: not started");
  return *d->nodes;
}
std::vector<std::string> OperatorStandin::probeConnectTo() const {
  return d->nodes ? d->nodes->connectTo() : std::vector<std::string>{};
}

int OperatorStandin::releaseHeld() {
  int released;
  {
    std::lock_guard lock(d->waitMutex);
    // Counts those waiting at this moment; they wake and leave on their own threads after the
    // call.
    released = d->held;
    ++d->releaseGeneration;
  }
  d->waitCv.notify_all();
  return released;
}

int OperatorStandin::heldCount() const {
  std::lock_guard lock(d->waitMutex);
  return d->held;
}

void OperatorStandin::reset(bool data) {
  // Faults go first: if the release came before, a request arriving in between could match a hold
  // again and stay stuck.
  d->faults.clear();
  releaseHeld();
  d->log.clear();
  d->discovery.reset();
  if (d->nodes) d->nodes->resetAll();
  resetRuleSets();
  // Without data the model keeps its records; the signing key and the port stay in either case.
  if (data) d->model.reset();
}

Json OperatorStandin::describe() const {
  Json hosts = Json::array();
  for (const HostInfo& h : allHosts())
    hosts.push_back({{"name", h.name}, {"role", roleName(h.role)}});
  // Before the first start() the port is 0 and the node lists are empty. Only the public half of
  // the key is included.
  return Json{{"port", d->port},
              {"address", "127.0.0.1"},
              {"pid", static_cast<int64_t>(::getpid())},
              {"state_dir", d->stateDir},
              {"ca", caPath()},
              {"api_base_url", std::string(kDefaultApiBaseUrl)},
              {"control_url", "https://" + std::string(kControlHost) + "/_control"},
              {"hosts", hosts},
              {"connect_to", connectTo()},
              {"probe_connect_to", probeConnectTo()},
              {"nodes", d->nodes ? d->nodes->describe() : Json::array()},
              {"ed25519_public_key", d->key.publicKeyBase64()},
              {"public_key",
               {{"id", d->key.keyId()},
                {"key", d->key.publicKeyBase64()},
                {"pem", d->key.publicKeyPem()},
                {"file", publicKeyPath()}}}};
}

}  // namespace velmora::standin
