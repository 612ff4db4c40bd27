// What one typical change of the app-state provider wakes: the whole app runs in this process
// against the operator stand-in (the whole-app harness) with the demo user signed in, stands on a
// page, and then one change is made (a wallet load, a notice load, a session refresh, a
// membership refresh). For each change the figures are
//   provider  the listeners of the provider's signals that went out (the QML bindings that read
//             one of its properties, and the C++ connections, such as the page states'), summed
//             over the signals: each one is a binding re-evaluated or a handler run;
//   one signal  what the provider's listeners would have been woken with one signal for all its
//             properties (each notification times all of them);
//   states    the same for the signals of the app's own objects in the window (the page states,
//             most of which pass a provider change on to their own bindings).
// Each change is made several times; medians are shown. The counts do not depend on the
// machine, only on what the app does.
//
//   velmora_bench_provider [--runs N]
#include <QCoro/QCoroTask>
#include <QGuiApplication>
#include <QMetaMethod>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "app/state/api_provider.h"
#include "tests/e2e/app_harness.h"

namespace {

using velmora::e2e::AppHarness;
using velmora::state::ApiProvider;

// How many listeners a signal has, QML bindings included (QObject::receivers counts both; it is
// protected, and a pointer to it may be taken from a class that derives from QObject).
struct ReceiverCount : QObject {
  static int of(const QObject* object, const QMetaMethod& signal) {
    const QByteArray name = QByteArray("2") + signal.methodSignature();
    return (object->*(&ReceiverCount::receivers))(name.constData());
  }
};

// Every notify signal of one object (or, with `all`, every signal it declares without
// arguments), each with a spy.
class SignalWatch {
 public:
  explicit SignalWatch(QObject* object, bool all = false) : object_(object) {
    const QMetaObject* meta = object->metaObject();
    std::set<int> seen;
    if (all) {
      for (int i = QObject::staticMetaObject.methodCount(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() != QMetaMethod::Signal || method.parameterCount() != 0) continue;
        signals_.push_back(method);
        spies_.push_back(std::make_unique<QSignalSpy>(object, method));
      }
      return;
    }
    for (int i = 0; i < meta->propertyCount(); ++i) {
      const QMetaProperty property = meta->property(i);
      if (!property.hasNotifySignal() || !seen.insert(property.notifySignalIndex()).second)
        continue;
      signals_.push_back(property.notifySignal());
      spies_.push_back(std::make_unique<QSignalSpy>(object, property.notifySignal()));
    }
  }
  void clear() {
    for (auto& spy : spies_) spy->clear();
  }
  // What one signal shared by all would have woken: every emission of `shared` times the
  // listeners of all the signals (an upper bound: a binding that reads several groups listened
  // to the one signal once).
  int wokenIfShared(const char* shared) const {
    int emissions = 0, listeners = 0;
    for (size_t i = 0; i < spies_.size(); ++i) {
      if (object_.isNull()) continue;
      if (signals_[i].name() == shared) emissions = static_cast<int>(spies_[i]->count());
      listeners += std::max(0, ReceiverCount::of(object_, signals_[i]) - 1);
    }
    return emissions * listeners;
  }
  // Listeners woken since the last clear (each emission wakes every listener but the spy).
  int woken() const {
    int sum = 0;
    for (size_t i = 0; i < spies_.size(); ++i)
      if (!object_.isNull())
        sum += static_cast<int>(spies_[i]->count()) *
               std::max(0, ReceiverCount::of(object_, signals_[i]) - 1);
    return sum;
  }

 private:
  QPointer<QObject> object_;
  std::vector<QMetaMethod> signals_;
  std::vector<std::unique_ptr<QSignalSpy>> spies_;
};

int median(std::vector<int> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The app's own objects in the window: its items (by the item tree: an item's QObject parent
// may be another object) and the objects they hold.
void collect(QObject* object, std::set<QObject*>& seen) {
  if (!seen.insert(object).second) return;
  for (QObject* child : object->children()) collect(child, seen);
  if (auto* item = qobject_cast<QQuickItem*>(object))
    for (QQuickItem* child : item->childItems()) collect(child, seen);
}
std::vector<QObject*> appObjects(QQuickWindow* window, const QObject* except) {
  std::set<QObject*> seen;
  collect(window, seen);
  collect(window->contentItem(), seen);
  std::vector<QObject*> out;
  for (QObject* object : seen) {
    if (object == except) continue;
    if (QByteArray(object->metaObject()->className()).startsWith("velmora::"))
      out.push_back(object);
  }
  return out;
}

struct Change {
  const char* name;
  std::function<QCoro::Task<>(ApiProvider&)> run;
};

QCoro::Task<> discard(QCoro::Task<bool> task) { co_await task; }

int measure(int runs) {
  AppHarness app;
  if (!app.startAndLand() || !app.signInDemo()) {
    std::fprintf(stderr, "the app did not reach the signed-in dashboard\n");
    return 1;
  }
  ApiProvider* provider = app.apiProvider();
  const Change changes[] = {
      {"a wallet load", [](ApiProvider& p) { return p.loadWallet(); }},
      {"a notice load", [](ApiProvider& p) { return discard(p.loadNotices()); }},
      {"a session refresh", [](ApiProvider& p) { return discard(p.verifySession()); }},
      {"a membership refresh", [](ApiProvider& p) { return p.refreshMembership(); }},
  };
  const char* const places[] = {"/dashboard", "/shop", "/wallet", "/notices"};
  // The app logs on stdout and stderr: the figures are printed together at the end.
  QString table = QString::asprintf("%-12s %-22s %10s %10s %10s\n", "page", "change", "provider",
                                    "one signal", "states");
  for (const char* place : places) {
    app.go(QString::fromLatin1(place));
    app.settle(1500);  // the page's own loads end
    for (const Change& change : changes) {
      std::vector<int> fromProvider, ifShared, fromStates;
      for (int i = 0; i < runs; ++i) {
        SignalWatch providerWatch(provider, true);
        std::vector<std::unique_ptr<SignalWatch>> stateWatches;
        const auto objects = appObjects(app.window(), provider);
        for (QObject* object : objects)
          stateWatches.push_back(std::make_unique<SignalWatch>(object));
        auto task = change.run(*provider);
        if (!app.waitUntil([&] { return task.isReady(); }, 20000)) {
          std::fprintf(stderr, "%s did not end\n", change.name);
          return 1;
        }
        fromProvider.push_back(providerWatch.woken());
        ifShared.push_back(providerWatch.wokenIfShared("changed"));
        int states = 0;
        for (const auto& watch : stateWatches) states += watch->woken();
        fromStates.push_back(states);
        app.settle(200);
      }
      table += QString::asprintf("%-12s %-22s %10d %10d %10d\n", place, change.name,
                                 median(fromProvider), median(ifShared), median(fromStates));
    }
  }
  std::printf("\nListeners woken per change (medians of %d)\n%s", runs, qPrintable(table));
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  for (int i = 1; i < argc; ++i)
    if (qstrcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  QGuiApplication app(argc, argv);
  return measure(runs);
}
