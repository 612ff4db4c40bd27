/*
 * Runs keyed probes in a limited number of slots and lets several requesters share one run. A
 * request becomes a waiter on a new or existing task; the pump moves queued tasks into slots, and
 * a finishing task frees its slot, answers its waiters and pumps again. The task map holds only
 * tasks that new requests may still join. Queues, map and counters are not guarded by a lock, so
 * calls must not overlap across threads.
 */
#include "app/tunnel/selection/probe_scheduler.h"

#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/common/time/clock.h"

namespace velmora::selection {

ProbeScheduler& ProbeScheduler::instance() {
  static ProbeScheduler* scheduler = new ProbeScheduler();  // lives as long as the process
  return *scheduler;
}

common::SharedFuture<ProbeValue> ProbeScheduler::submitRaw(QString key, ProbeRun run, bool priority,
                                                           CancelGroupPtr group) {
  // A missing group is treated like a cancelled one: the future is already complete and no task is
  // touched.
  if (!group || group->cancelled()) {
    common::Completer<ProbeValue> none;
    none.complete(std::monostate{});
    return none.future();
  }
  TaskPtr task;
  // A joiner's own `run` is dropped, since the first request's run answers everyone under the key.
  if (auto it = tasks_.find(key); it != tasks_.end()) task = it->second;
  if (!task) {
    task = std::make_shared<ProbeTask>();
    task->key = key;
    task->run = std::move(run);
    task->priority = priority;
    tasks_[key] = task;
    (priority ? priorityQueue_ : normalQueue_).push_back(task);
  } else if (priority && !task->priority && !task->started) {
    // A queued task moves to the back of the priority queue; a started one keeps its class,
    // because its slot is already counted.
    task->priority = true;
    if (removeFrom(normalQueue_, task)) priorityQueue_.push_back(task);
  }

  auto waiter = std::make_shared<Waiter>();
  waiter->group = group;
  task->waiters.push_back(waiter);
  // The waiter owns the group and the group holds this callback, so strong references would form a
  // cycle until the hook is removed.
  std::weak_ptr<ProbeTask> weakTask = task;
  std::weak_ptr<Waiter> weakWaiter = waiter;
  waiter->hook = group->add([this, weakTask, weakWaiter] {
    auto t = weakTask.lock();
    auto w = weakWaiter.lock();
    if (t && w) withdrawWaiter(t, w);
  });
  auto future = waiter->completion.future();
  // Comes after the waiter is registered and hooked, so even a run that ends at once finds it.
  pump();
  return future;
}

void ProbeScheduler::pump() {
  while (running_ < kLimit) {
    TaskPtr next;
    // With six priority and three normal tasks queued, four priority ones start, then two normal
    // ones. Without normal tasks, priority ones may fill all six slots.
    if (priorityQueue_.empty()) {
      if (normalQueue_.empty()) return;
      next = normalQueue_.front();
      normalQueue_.pop_front();
    } else if (!normalQueue_.empty() && runningPriority_ >= priorityCap()) {
      next = normalQueue_.front();
      normalQueue_.pop_front();
    } else {
      next = priorityQueue_.front();
      priorityQueue_.pop_front();
    }
    startTask(next);
  }
}

void ProbeScheduler::startTask(const TaskPtr& task) {
  task->started = true;
  // Records which counter this start raises, so that finishTask lowers the same one.
  task->startedAsPriority = task->priority;
  if (task->priority) ++runningPriority_;
  ++running_;
  common::spawn(runTask(task), QStringLiteral("ProbeScheduler run"));
}

QCoro::Task<> ProbeScheduler::runTask(TaskPtr task) {
  common::Completer<ProbeValue> result;
  auto timer = common::TimeSource::timers().createTimer();
  timer->setSingleShot(true);
  // The cut-off completes `result` itself, so the slot is freed even if the run ignores the abort
  // signal and never ends.
  QObject::connect(timer.get(), &common::Timer::timeout, [task, result]() mutable {
    task->abort->abort();
    result.complete(std::monostate{});
  });
  timer->start(kRunCutOffMs);
  // A run may be a lambda coroutine whose captures live in the closure: keep the closure alive
  // until the run has ended, also when the task is long gone by then.
  auto run = std::make_shared<ProbeRun>(task->run);
  // Catches a run that throws when called; a failure inside its coroutine arrives in the second
  // handler instead.
  try {
    (*run)(task->abort)
        .then([result, run](ProbeValue value) mutable { result.complete(std::move(value)); },
              [result, run](const std::exception&) mutable { result.complete(std::monostate{}); });
  } catch (...) {
    result.complete(std::monostate{});
  }
  ProbeValue value = co_await result.future().wait();
  timer->stop();
  finishTask(task, std::move(value));
}

void ProbeScheduler::finishTask(const TaskPtr& task, ProbeValue result) {
  --running_;
  if (task->startedAsPriority) --runningPriority_;
  task->done = true;
  // Leaves the map before the waiters are answered, so a request made in response starts a fresh
  // run.
  forget(task);
  // An aborted run delivers nothing, even if it still came up with an answer.
  const ProbeValue delivered = task->abort->aborted() ? ProbeValue{} : std::move(result);
  // Delivery walks a copy, so a withdrawal made meanwhile cannot disturb the loop.
  const auto waiters = task->waiters;
  for (const auto& waiter : waiters) {
    if (waiter->hook) {
      waiter->group->remove(*waiter->hook);
      waiter->hook.reset();
    }
    waiter->completion.complete(delivered);
  }
  task->waiters.clear();
  pump();
}

void ProbeScheduler::withdrawWaiter(const TaskPtr& task, const std::shared_ptr<Waiter>& waiter) {
  auto& waiters = task->waiters;
  auto it = std::find(waiters.begin(), waiters.end(), waiter);
  if (it == waiters.end()) return;
  waiters.erase(it);
  if (waiter->hook) {
    waiter->group->remove(*waiter->hook);
    waiter->hook.reset();
  }
  waiter->completion.complete(std::monostate{});
  // Other waiters keep the run going; only the last withdrawal drops or aborts it.
  if (!task->waiters.empty() || task->done) return;
  if (!task->started) {
    removeFrom(priorityQueue_, task);
    removeFrom(normalQueue_, task);
    forget(task);
    task->done = true;
    return;
  }
  // It keeps its slot until its run ends or its cut-off passes.
  forget(task);
  // The task has left the map by now, so a new request under its key cannot join a run that will
  // deliver nothing.
  task->abort->abort();
}

bool ProbeScheduler::removeFrom(std::deque<TaskPtr>& queue, const TaskPtr& task) {
  auto it = std::find(queue.begin(), queue.end(), task);
  if (it == queue.end()) return false;
  queue.erase(it);
  return true;
}

void ProbeScheduler::forget(const TaskPtr& task) {
  auto it = tasks_.find(task->key);
  // The key may already belong to a newer task if this one was abandoned, and that entry must
  // stay.
  if (it != tasks_.end() && it->second == task) tasks_.erase(it);
}

}  // namespace velmora::selection
