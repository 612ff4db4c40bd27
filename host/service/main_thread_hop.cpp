#include "host/service/main_thread_hop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace velmora::host {

// The main thread's end: each queued call of runOne() runs one piece of work.
class HopContext : public QObject {
  Q_OBJECT

 public:
  explicit HopContext(MainThreadHop* hop) : hop_(hop) {}
  Q_INVOKABLE void runOne() { hop_->runOne(); }

 private:
  MainThreadHop* hop_;
};

std::shared_ptr<MainThreadHop> MainThreadHop::create() {
  std::shared_ptr<MainThreadHop> hop(new MainThreadHop);
  hop->context_ = new HopContext(hop.get());
  if (auto* app = QCoreApplication::instance()) hop->context_->moveToThread(app->thread());
  return hop;
}

MainThreadHop::~MainThreadHop() { close(); }

bool MainThreadHop::post(std::function<void()> work) {
  std::unique_lock lock(mutex_);
  if (!context_) {
    lock.unlock();
    work = nullptr;  // whatever it holds is released outside the lock
    return false;
  }
  queue_.push_back(std::move(work));
  QMetaObject::invokeMethod(context_, "runOne", Qt::QueuedConnection);
  return true;
}

void MainThreadHop::runOne() {
  std::function<void()> work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  work();
}

void MainThreadHop::close() {
  HopContext* context;
  std::deque<std::function<void()>> dropped;
  {
    std::lock_guard lock(mutex_);
    context = context_;
    context_ = nullptr;
    dropped.swap(queue_);
  }
  // Deleting the context discards the calls still queued for it.
  delete context;
  dropped.clear();
}

bool MainThreadHop::isOpen() {
  std::lock_guard lock(mutex_);
  return context_ != nullptr;
}

}  // namespace velmora::host

#include "main_thread_hop.moc"
