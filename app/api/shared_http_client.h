// The one pooled HTTP client of the app. Every request to the API and to the discovery sources
// takes the current holder from a process-wide slot; when the route of traffic changes the holder
// is retired (the next request makes a new one) and its client is closed once nothing is in
// flight on it any more.
#pragma once

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

#include "app/api/http/http_client.h"

namespace velmora::api {

class SharedHttpClient : public std::enable_shared_from_this<SharedHttpClient> {
 public:
  SharedHttpClient();
  ~SharedHttpClient();

  // Sends one request; marks the first request and the first answer of the process.
  QCoro::Task<HttpResult> send(HttpRequest request);

  int inFlight() const { return inFlight_; }
  bool isRetired() const { return retired_; }
  bool isClosed() const { return closed_; }
  HttpClient& client() { return *client_; }

  // Closes the client once: only when retired, not yet closed and idle.
  void closeIfRetiredAndIdle();

  // Tests: replace the close action.
  void setCloseAction(std::function<void()> action) { closeAction_ = std::move(action); }

 private:
  friend void dropPooledHttpClient(const std::shared_ptr<SharedHttpClient>& only);
  std::unique_ptr<HttpClient> client_;
  int inFlight_ = 0;
  bool retired_ = false;
  bool closed_ = false;
  std::function<void()> closeAction_;
};

// The current holder; makes one when the slot is empty.
std::shared_ptr<SharedHttpClient> sharedHttpClient();
// Retires the current holder (or nothing, when `only` is given and no longer current).
void dropPooledHttpClient(const std::shared_ptr<SharedHttpClient>& only = nullptr);
// Whether the slot holds a holder right now (tests).
bool hasSharedHttpClient();

}  // namespace velmora::api
