/*
 * Runs real loopback sockets that stand for remote nodes and can be made to refuse, stall or fail.
 * One acceptor thread polls the listeners that are not silent and gives each accepted connection a
 * worker thread, which does the handshake or just reads. Whoever adds a node or changes its mode
 * raises a generation number, wakes the acceptor through a pipe and waits until the poll set has
 * been rebuilt. That same condition variable also ends the workers' delays on stop. Stopping is
 * final, as the flag is not cleared again.
 */
#include "tools/operator-standin/node_listeners.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "tools/testca/test_ca.h"

namespace velmora::standin {

namespace {

constexpr int kBacklog = 128;

// Port 0 lets the kernel choose a free port, which portOf() then reads back. A node leaving Refuse
// passes its old port instead, and SO_REUSEADDR lets that bind succeed while earlier connections
// on it are in TIME_WAIT. Answers -1 on failure, with the socket closed.
int listenOn(int port, int backlog) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, backlog) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int portOf(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  return ntohs(addr.sin_port);
}

// A connection that sits in the listener's accept queue, so that the queue (of length one at
// backlog 0) is full and the kernel drops every further connection attempt.
int queueFiller(int port) {
  // Non-blocking, because the caller holds the mutex and must not hang on an unanswered connect;
  // the poll below waits 500 ms at most.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(uint16_t(port));
  ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  pollfd p{fd, POLLOUT, 0};
  ::poll(&p, 1, 500);
  return fd;
}

SSL_CTX* serverContext(const std::string& certPem, const std::string& keyPem) {
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (!ctx) throw std::runtime_error("node listeners: no TLS context");
  // The memory BIOs read the strings in place, so both strings must outlive the parsing.
  BIO* certBio = BIO_new_mem_buf(certPem.data(), int(certPem.size()));
  BIO* keyBio = BIO_new_mem_buf(keyPem.data(), int(keyPem.size()));
  X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
  EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
  BIO_free(certBio);
  BIO_free(keyBio);
  // The context takes its own references, so certificate and key are freed on success and failure
  // alike; freeing null does nothing for one that did not parse.
  const bool ok = cert && key && SSL_CTX_use_certificate(ctx, cert) == 1 &&
                  SSL_CTX_use_PrivateKey(ctx, key) == 1;
  X509_free(cert);
  EVP_PKEY_free(key);
  if (!ok) {
    SSL_CTX_free(ctx);
    throw std::runtime_error("node listeners: cannot load the node certificate");
  }
  return ctx;
}

std::string readFile(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) throw std::runtime_error("node listeners: cannot read " + path);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

}  // namespace

const char* nodeModeName(NodeMode mode) {
  switch (mode) {
    case NodeMode::Normal:
      return "normal";
    case NodeMode::Refuse:
      return "refuse";
    case NodeMode::Silent:
      return "silent";
    case NodeMode::SilentHandshake:
      return "silent_handshake";
    case NodeMode::HandshakeFailure:
      return "handshake_failure";
  }
  return "normal";
}

// Compares with nodeModeName(), so each spelling is kept in one place. A new mode must be added to
// this list too, or its name is not recognised. On false `*mode` keeps its value.
bool nodeModeFromName(const std::string& name, NodeMode* mode) {
  for (NodeMode m : {NodeMode::Normal, NodeMode::Refuse, NodeMode::Silent,
                     NodeMode::SilentHandshake, NodeMode::HandshakeFailure}) {
    if (name == nodeModeName(m)) {
      *mode = m;
      return true;
    }
  }
  return false;
}

// `mutex` guards the nodes, aliases, descriptors, workers and counters. The TLS contexts and the
// pipe are set up before the acceptor starts and stay unchanged until the destructor.
struct NodeListeners::Impl {
  struct Node {
    std::string host;
    int port = 443;
    bool tls = true;
    // -1 while the node refuses connections; localPort stays, so that the same port can be opened
    // again.
    int listenFd = -1;
    int localPort = 0;
    NodeBehaviour behaviour;
    NodeStats stats;
    std::vector<int> fillers;
  };
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  SSL_CTX* trusted = nullptr;
  SSL_CTX* untrusted = nullptr;

  mutable std::mutex mutex;
  std::condition_variable cv;
  // A list, because the acceptor and the workers keep Node pointers while the mutex is free, and
  // adding a node must not move the others.
  std::list<Node> nodes;
  std::map<std::string, std::pair<int, std::string>> aliases;  // alias -> (port, node host)
  std::set<int> openFds;
  std::list<Worker> workers;
  bool stopping = false;
  uint64_t generation = 0;
  uint64_t seenGeneration = 0;

  int wake[2] = {-1, -1};
  std::thread acceptor;

  Node* find(const std::string& host) {
    for (Node& n : nodes)
      if (n.host == host) return &n;
    return nullptr;
  }
  const Node* find(const std::string& host) const { return const_cast<Impl*>(this)->find(host); }

  // Makes the acceptor rebuild its poll set and waits until it has (the lock is held).
  void rebuild(std::unique_lock<std::mutex>& lock) {
    // With generation at 6 this asks for 7 and returns once seenGeneration has reached it. The
    // wait gives up the mutex, which the acceptor needs to build the set. When stopping, or
    // without an acceptor thread, no rebuild would come, so the wait ends at once.
    const uint64_t want = ++generation;
    const char byte = 1;
    // The pipe is non-blocking: if it is full the write fails, but the unread bytes wake the poll
    // anyway.
    [[maybe_unused]] ssize_t w = ::write(wake[1], &byte, 1);
    cv.wait(lock, [&] { return stopping || seenGeneration >= want || !acceptor.joinable(); });
  }

  void acceptLoop() {
    for (;;) {
      std::vector<pollfd> fds{{wake[0], POLLIN, 0}};
      // Runs parallel to `fds`: owners[i] is the node behind fds[i], and slot 0 belongs to the
      // wake pipe.
      std::vector<Node*> owners{nullptr};
      {
        std::lock_guard lock(mutex);
        if (stopping) return;
        for (Node& n : nodes) {
          // A silent listener is left out so that its queue stays full; set() also uses this mode
          // to take a listener away from this thread.
          if (n.listenFd < 0 || n.behaviour.mode == NodeMode::Silent) continue;
          fds.push_back({n.listenFd, POLLIN, 0});
          owners.push_back(&n);
        }
        seenGeneration = generation;
      }
      cv.notify_all();
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents & POLLIN) {
        char buf[64];
        // One read may take in several wake-ups, which a single rebuild covers. Ready listeners
        // are passed over this time, but poll reports them again while connections are queued.
        [[maybe_unused]] ssize_t r = ::read(wake[0], buf, sizeof buf);
        continue;  // rebuild first: the set may have changed
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        const int c = ::accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) continue;
        std::lock_guard lock(mutex);
        Node* node = owners[i];
        ++node->stats.accepted;
        ++node->stats.open;
        openFds.insert(c);
        reapLocked();
        auto done = std::make_shared<std::atomic<bool>>(false);
        // Behaviour and TLS flag are copied at accept time, so a later set() reaches new
        // connections only.
        workers.push_back(
            Worker{std::thread([this, node, c, b = node->behaviour, tls = node->tls, done] {
                     serve(node, c, b, tls);
                     *done = true;
                   }),
                   done});
      }
    }
  }

  void reapLocked() {
    for (auto it = workers.begin(); it != workers.end();) {
      if (*it->done) {
        // Joining with the mutex held cannot deadlock, because `done` is set after serve() has
        // released it for the last time.
        it->thread.join();
        it = workers.erase(it);
      } else {
        ++it;
      }
    }
  }

  // Waits `ms` unless the listeners stop first; false when stopping.
  bool sleepFor(int ms) {
    std::unique_lock lock(mutex);
    // Rebuilds notify this condition variable as well; the predicate keeps them from cutting the
    // delay short.
    return !cv.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stopping; });
  }

  void drain(Node* node, int fd) {
    char buf[4096];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) {
      std::lock_guard lock(mutex);
      node->stats.bytesIn += n;
    }
  }

  void serve(Node* node, int fd, NodeBehaviour b, bool tls) {
    // The delay comes before the first TLS byte. If the listeners stop meanwhile, the connection
    // goes straight to the closing steps.
    bool live = b.delayMs <= 0 || sleepFor(b.delayMs);
    if (live && tls && b.mode != NodeMode::SilentHandshake) {
      // HandshakeFailure runs an ordinary handshake with the other CA's certificate. Rejecting it
      // is up to the client; one that accepts it is counted as a completed handshake.
      SSL* ssl = SSL_new(b.mode == NodeMode::HandshakeFailure ? untrusted : trusted);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        {
          std::lock_guard lock(mutex);
          ++node->stats.handshakes;
        }
        char buf[4096];
        while (SSL_read(ssl, buf, sizeof buf) > 0) {
        }
      }
      ERR_clear_error();
      SSL_free(ssl);
    } else if (live) {
      drain(node, fd);
    }
    std::lock_guard lock(mutex);
    // Removed from openFds and closed under one lock; otherwise stop() could shut down an
    // unrelated socket that had been given the same number.
    openFds.erase(fd);
    ::close(fd);
    --node->stats.open;
  }

  // Moves a node's listener from one mode to the next (the acceptor no longer polls it).
  void transition(Node& n, NodeMode from, NodeMode to) {
    // Leaving the old mode comes first: Silent to Refuse empties the queue and then closes the
    // listener, while Refuse to Silent opens a listener and then fills its queue. Equal modes
    // change nothing.
    if (from == NodeMode::Silent && to != NodeMode::Silent) {
      // Take the queued connections (the filler among them) out of the queue and close them.
      const int flags = ::fcntl(n.listenFd, F_GETFL);
      ::fcntl(n.listenFd, F_SETFL, flags | O_NONBLOCK);
      // The non-blocking flag ends this loop once the queue is empty, where accept would otherwise
      // wait.
      for (int c; (c = ::accept4(n.listenFd, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) ::close(c);
      ::fcntl(n.listenFd, F_SETFL, flags);
      for (int f : n.fillers) ::close(f);
      n.fillers.clear();
      ::listen(n.listenFd, kBacklog);
    }
    if (from == NodeMode::Refuse && to != NodeMode::Refuse) {
      n.listenFd = listenOn(n.localPort, to == NodeMode::Silent ? 0 : kBacklog);
    } else if (to == NodeMode::Refuse && from != NodeMode::Refuse && n.listenFd >= 0) {
      for (int f : n.fillers) ::close(f);
      n.fillers.clear();
      ::close(n.listenFd);
      n.listenFd = -1;
    }
    if (to == NodeMode::Silent && from != NodeMode::Silent && n.listenFd >= 0) {
      ::listen(n.listenFd, 0);
      n.fillers.push_back(queueFiller(n.localPort));
    }
  }
};

NodeListeners::NodeListeners(std::string certFile, std::string keyFile) : d(new Impl) {
  d->trusted = serverContext(readFile(certFile), readFile(keyFile));
  const testca::Certificates other =
      testca::makeCertificates({"untrusted.invalid"}, "Untrusted Node CA");
  d->untrusted = serverContext(other.serverCertPem, other.serverKeyPem);
  if (::pipe2(d->wake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error("node listeners: no wake pipe");
  d->acceptor = std::thread([this] { d->acceptLoop(); });
}

// Contexts and pipe are released last, since stop() joins the threads that use them.
NodeListeners::~NodeListeners() {
  stop();
  SSL_CTX_free(d->trusted);
  SSL_CTX_free(d->untrusted);
  ::close(d->wake[0]);
  ::close(d->wake[1]);
}

int NodeListeners::add(const std::string& host, int port, bool tls) {
  std::unique_lock lock(d->mutex);
  // A known host keeps its first port and TLS setting; the new arguments are ignored.
  if (Impl::Node* n = d->find(host)) return n->localPort;
  const int fd = listenOn(0, kBacklog);
  if (fd < 0) throw std::runtime_error("node listeners: cannot listen for " + host);
  Impl::Node node;
  node.host = host;
  node.port = port;
  node.tls = tls;
  node.listenFd = fd;
  node.localPort = portOf(fd);
  d->nodes.push_back(std::move(node));
  const int local = d->nodes.back().localPort;
  d->rebuild(lock);
  return local;
}

void NodeListeners::addAlias(const std::string& alias, int port, const std::string& host) {
  std::lock_guard lock(d->mutex);
  d->aliases[alias] = {port, host};
}

void NodeListeners::stop() {
  {
    std::lock_guard lock(d->mutex);
    if (d->stopping) return;
    d->stopping = true;
    for (int fd : d->openFds) ::shutdown(fd, SHUT_RDWR);
  }
  d->cv.notify_all();
  const char byte = 1;
  [[maybe_unused]] ssize_t w = ::write(d->wake[1], &byte, 1);
  // The acceptor is joined first because it alone adds workers. Their list is then moved out and
  // joined without the lock, as a worker needs the mutex to finish.
  if (d->acceptor.joinable()) d->acceptor.join();
  std::list<Impl::Worker> workers;
  {
    std::lock_guard lock(d->mutex);
    workers.swap(d->workers);
  }
  for (auto& w : workers) w.thread.join();
  std::lock_guard lock(d->mutex);
  for (auto& n : d->nodes) {
    for (int f : n.fillers) ::close(f);
    n.fillers.clear();
    if (n.listenFd >= 0) ::close(n.listenFd);
    n.listenFd = -1;
  }
}

bool NodeListeners::set(const std::string& host, NodeBehaviour behaviour) {
  std::unique_lock lock(d->mutex);
  Impl::Node* n = d->find(host);
  // Switching an alias switches the node behind it, and with it the node's other names.
  if (!n) {
    auto alias = d->aliases.find(host);
    if (alias == d->aliases.end()) return false;
    n = d->find(alias->second.second);
    if (!n) return false;
  }
  if (d->stopping) return false;
  // Saved now, because the temporary Silent below overwrites it and transition() must know which
  // mode to undo.
  const NodeMode from = n->behaviour.mode;
  n->behaviour.mode = behaviour.mode;
  n->behaviour.delayMs = behaviour.delayMs;
  // The acceptor first lets go of the listener, then it changes, then it is polled again.
  n->behaviour.mode = NodeMode::Silent;
  d->rebuild(lock);
  d->transition(*n, from, behaviour.mode);
  n->behaviour = behaviour;
  d->rebuild(lock);
  return true;
}

bool NodeListeners::has(const std::string& host) const {
  std::lock_guard lock(d->mutex);
  return d->find(host) != nullptr || d->aliases.count(host) != 0;
}

void NodeListeners::resetAll() {
  std::vector<std::string> hosts;
  {
    // The names are collected first and the lock is released, since set() takes the same
    // non-recursive mutex.
    std::lock_guard lock(d->mutex);
    for (const auto& n : d->nodes)
      if (n.behaviour.mode != NodeMode::Normal || n.behaviour.delayMs != 0) hosts.push_back(n.host);
  }
  for (const auto& h : hosts) set(h, NodeBehaviour{});
}

NodeBehaviour NodeListeners::behaviour(const std::string& host) const {
  std::lock_guard lock(d->mutex);
  const Impl::Node* n = d->find(host);
  return n ? n->behaviour : NodeBehaviour{};
}

NodeStats NodeListeners::stats(const std::string& host) const {
  std::lock_guard lock(d->mutex);
  const Impl::Node* n = d->find(host);
  return n ? n->stats : NodeStats{};
}

int NodeListeners::localPort(const std::string& host) const {
  std::lock_guard lock(d->mutex);
  const Impl::Node* n = d->find(host);
  return n ? n->localPort : -1;
}

std::vector<std::string> NodeListeners::connectTo() const {
  std::lock_guard lock(d->mutex);
  std::vector<std::string> entries;
  for (const auto& n : d->nodes)
    entries.push_back(n.host + ":" + std::to_string(n.port) +
                      ":127.0.0.1:" + std::to_string(n.localPort));
  for (const auto& [alias, target] : d->aliases) {
    if (const Impl::Node* n = d->find(target.second))
      entries.push_back(alias + ":" + std::to_string(target.first) +
                        ":127.0.0.1:" + std::to_string(n->localPort));
  }
  return entries;
}

Json NodeListeners::describe() const {
  std::lock_guard lock(d->mutex);
  Json list = Json::array();
  for (const auto& n : d->nodes) {
    list.push_back(Json{{"host", n.host},
                        {"port", n.port},
                        {"local_port", n.localPort},
                        {"tls", n.tls},
                        {"mode", nodeModeName(n.behaviour.mode)},
                        {"delay_ms", n.behaviour.delayMs},
                        {"accepted", n.stats.accepted},
                        {"open", n.stats.open},
                        {"handshakes", n.stats.handshakes},
                        {"bytes_in", n.stats.bytesIn}});
  }
  for (const auto& [alias, target] : d->aliases)
    list.push_back(Json{{"host", alias}, {"port", target.first}, {"alias_of", target.second}});
  return list;
}

}  // namespace velmora::standin
