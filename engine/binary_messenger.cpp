#include "engine/binary_messenger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <atomic>
#include <map>
#include <mutex>

namespace velmora::engine {

// Shared by both ends and by every reply callback. The context object lives on the main thread and
// receives every delivery as a queued call; once the Messenger is gone `alive` is false and posts
// are dropped.
struct Messenger::State {
  std::mutex mutex;
  bool alive = true;
  QObject* context = nullptr;                               // guarded by mutex for posting
  std::map<std::string, BinaryMessageHandler> handlers[2];  // guarded by mutex

  // Runs `fn` on the main thread, after everything posted before it.
  bool post(std::function<void()> fn) {
    std::lock_guard lock(mutex);
    if (!alive || !context) return false;
    QMetaObject::invokeMethod(context, std::move(fn), Qt::QueuedConnection);
    return true;
  }

  BinaryMessageHandler handlerFor(int side, const std::string& channel) {
    std::lock_guard lock(mutex);
    auto it = handlers[side].find(channel);
    return it == handlers[side].end() ? BinaryMessageHandler() : it->second;
  }
};

class Messenger::End : public BinaryMessenger, public std::enable_shared_from_this<End> {
 public:
  End(std::shared_ptr<State> state, int side) : state_(std::move(state)), side_(side) {}

  void send(const std::string& channel, Bytes message,
            std::function<void(std::optional<Bytes>)> onReply) override {
    const int target = 1 - side_;
    std::weak_ptr<State> weak = state_;
    state_->post([weak, target, channel, message = std::move(message),
                  onReply = std::move(onReply)]() mutable {
      auto state = weak.lock();
      if (!state) return;
      BinaryMessageHandler handler = state->handlerFor(target, channel);
      if (!handler) {
        // Nobody listens on this channel (any more): the message is dropped.
        if (onReply) onReply(std::nullopt);
        return;
      }
      auto once = std::make_shared<std::atomic<bool>>(false);
      BinaryReply reply = [weak, once, onReply](std::optional<Bytes> bytes) {
        if (once->exchange(true)) return;
        if (!onReply) return;
        auto state = weak.lock();
        if (!state) return;
        state->post([onReply, bytes = std::move(bytes)]() mutable { onReply(std::move(bytes)); });
      };
      handler(message, std::move(reply));
    });
  }

  void setMessageHandler(const std::string& channel, BinaryMessageHandler handler) override {
    std::lock_guard lock(state_->mutex);
    if (handler)
      state_->handlers[side_][channel] = std::move(handler);
    else
      state_->handlers[side_].erase(channel);
  }

  std::shared_ptr<BinaryMessenger> shared() override { return shared_from_this(); }

  bool alive() const override {
    std::lock_guard lock(state_->mutex);
    return state_->alive;
  }

 private:
  std::shared_ptr<State> state_;
  int side_;
};

Messenger::Messenger() : state_(std::make_shared<State>()) {
  auto* context = new QObject();
  if (auto* app = QCoreApplication::instance()) context->moveToThread(app->thread());
  state_->context = context;
  host_ = std::make_shared<End>(state_, 0);
  app_ = std::make_shared<End>(state_, 1);
}

Messenger::~Messenger() {
  QObject* context;
  std::map<std::string, BinaryMessageHandler> dropped[2];
  {
    std::lock_guard lock(state_->mutex);
    state_->alive = false;
    context = state_->context;
    state_->context = nullptr;
    // Handlers may hold objects whose destructors send; release them outside the lock.
    dropped[0].swap(state_->handlers[0]);
    dropped[1].swap(state_->handlers[1]);
  }
  // Deleting the context discards the deliveries still queued for it.
  delete context;
}

BinaryMessenger* Messenger::hostEnd() { return host_.get(); }
BinaryMessenger* Messenger::appEnd() { return app_.get(); }

}  // namespace velmora::engine
