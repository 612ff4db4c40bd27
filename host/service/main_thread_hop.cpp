#include "host/service/main_thread_hop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>

namespace velmora::host {

std::shared_ptr<MainThreadHop> MainThreadHop::create() {
  std::shared_ptr<MainThreadHop> hop(new MainThreadHop);
  hop->context_ = new QObject;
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
  QMetaObject::invokeMethod(context_, std::move(work), Qt::QueuedConnection);
  return true;
}

void MainThreadHop::close() {
  QObject* context;
  {
    std::lock_guard lock(mutex_);
    context = context_;
    context_ = nullptr;
  }
  // Deleting the context discards what is still queued for it.
  delete context;
}

bool MainThreadHop::isOpen() {
  std::lock_guard lock(mutex_);
  return context_ != nullptr;
}

}  // namespace velmora::host
