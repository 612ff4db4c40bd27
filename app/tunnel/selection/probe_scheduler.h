// The one keyed queue through which every network probe of the app runs: requests under one key
// join one run, at most six runs go at once, priority requests are started first without ever
// taking more than four slots while normal ones wait, and each run is cut off after 12 s.
// Requests are withdrawn through their cancel group; a run nobody waits for any more is dropped
// from its queue or aborted.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

#include "app/common/async/shared_future.h"
#include "app/tunnel/selection/probe_types.h"

namespace velmora::selection {

// What a run delivers: nothing, a node probe's answer, or a server probe's milliseconds.
using ProbeValue = std::variant<std::monostate, ProbeResult, int64_t>;
using ProbeRun = std::function<QCoro::Task<ProbeValue>(AbortSignalPtr)>;

class ProbeScheduler {
 public:
  static constexpr int kLimit = 6;
  static constexpr int64_t kRunCutOffMs = 12'000;

  ProbeScheduler() = default;
  ProbeScheduler(const ProbeScheduler&) = delete;
  ProbeScheduler& operator=(const ProbeScheduler&) = delete;

  // The single scheduler of the process, made at first use and never disposed.
  static ProbeScheduler& instance();

  // The value of the run under `key` when it is a T, else none; none at once for a cancelled
  // group, and none when the request is withdrawn.
  template <typename T>
  QCoro::Task<std::optional<T>> submit(QString key, ProbeRun run, bool priority,
                                       CancelGroupPtr group) {
    auto future = submitRaw(std::move(key), std::move(run), priority, std::move(group));
    const ProbeValue value = co_await future.wait();
    std::optional<T> typed;
    if (const T* v = std::get_if<T>(&value)) typed = *v;
    co_return typed;
  }

  // The same, as a shared future of the untyped value.
  common::SharedFuture<ProbeValue> submitRaw(QString key, ProbeRun run, bool priority,
                                             CancelGroupPtr group);

  int running() const { return running_; }
  int runningPriority() const { return runningPriority_; }
  size_t queued() const { return priorityQueue_.size() + normalQueue_.size(); }
  bool hasTask(const QString& key) const { return tasks_.count(key) != 0; }

  static int priorityCap() { return kLimit - 2 > 1 ? kLimit - 2 : 1; }

 private:
  struct ProbeTask;
  struct Waiter {
    common::Completer<ProbeValue> completion;
    CancelGroupPtr group;
    std::optional<ProbeCancelGroup::CallbackId> hook;
  };
  struct ProbeTask {
    QString key;
    ProbeRun run;
    std::vector<std::shared_ptr<Waiter>> waiters;
    AbortSignalPtr abort = std::make_shared<ProbeAbortSignal>();
    bool priority = false;
    bool started = false;
    bool done = false;
    bool startedAsPriority = false;
  };
  using TaskPtr = std::shared_ptr<ProbeTask>;

  void pump();
  void startTask(const TaskPtr& task);
  QCoro::Task<> runTask(TaskPtr task);
  void finishTask(const TaskPtr& task, ProbeValue result);
  void withdrawWaiter(const TaskPtr& task, const std::shared_ptr<Waiter>& waiter);
  static bool removeFrom(std::deque<TaskPtr>& queue, const TaskPtr& task);
  void forget(const TaskPtr& task);

  std::deque<TaskPtr> priorityQueue_;
  std::deque<TaskPtr> normalQueue_;
  std::unordered_map<QString, TaskPtr> tasks_;
  int running_ = 0;
  int runningPriority_ = 0;
};

}  // namespace velmora::selection
