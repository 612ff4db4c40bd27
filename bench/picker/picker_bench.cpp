// The dashboard's server picker with a long server list while its latency pass reports.
//
// The whole app runs in this process as in the whole-app tests, signed in with the demo user.
// The service lists 5,000 servers in 120 countries (no node listeners behind them: the probes are
// not real). The latency pass is a stand-in that reports a few results
// every millisecond, about what six probe slots against near nodes give, so every result reaches
// the page and the picker at the rate real ones could. Measured, each from its start until its
// last result is shown: the page's refresh with its own pass, the picker's opening, and the
// picker's pass; for each the time it took, the time between presented frames (median, longest)
// and the longest time the event loop did not come round (a 1 ms timer's longest gap).
//
//   velmora_bench_picker [--servers N] [--countries N] [--per-ms K]
// runs on the platform that QT_QPA_PLATFORM names (offscreen unless set); for a real window run
// it under xvfb-run with QT_QPA_PLATFORM=xcb.
#include <QAbstractItemModel>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "app/common/country/country_helper.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "app/tunnel/dashboard/dashboard_ports.h"
#include "app/tunnel/dashboard/dashboard_state.h"
#include "app/tunnel/dashboard/server_picker_state.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/standin.h"

namespace {

using velmora::common::Json;
using velmora::dashboard::DashboardServices;
using velmora::dashboard::LatencyPassHandle;
using velmora::dashboard::ServerPickerState;

// A pass that reports `perMs` servers a millisecond of real time, in list order, with made-up
// times; when the event loop was away the results that came meanwhile are reported together.
class TimedPass : public LatencyPassHandle {
 public:
  TimedPass(Json servers, std::function<void(const Json&, std::optional<int64_t>)> onResult,
            int perMs)
      : servers_(std::move(servers)), onResult_(std::move(onResult)) {
    clock_.start();
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this, perMs] {
      const size_t due = std::min(servers_.size(), size_t(clock_.elapsed() + 1) * size_t(perMs));
      for (; next_ < due; ++next_) {
        const int64_t ms = 20 + int64_t((next_ * 7919) % 400);
        onResult_(servers_[next_], next_ % 11 == 0 ? std::nullopt : std::optional<int64_t>(ms));
      }
      if (next_ >= servers_.size()) timer_.stop();
    });
    timer_.start(1);
  }
  void cancel() override { timer_.stop(); }

 private:
  Json servers_;
  std::function<void(const Json&, std::optional<int64_t>)> onResult_;
  QElapsedTimer clock_;
  QTimer timer_;
  size_t next_ = 0;
};

// `servers` servers spread over the first `countries` country codes, as the service lists them.
void seedServers(velmora::standin::OperatorModel& model, int servers, int countries) {
  std::vector<QString> codes(velmora::common::CountryHelper::knownCodes().begin(),
                             velmora::common::CountryHelper::knownCodes().end());
  std::sort(codes.begin(), codes.end());
  codes.resize(std::min<size_t>(codes.size(), size_t(countries)));
  model.change([&](velmora::standin::OperatorState& s) {
    s.servers.clear();
    for (int i = 0; i < servers; ++i) {
      velmora::standin::ServerNode node;
      node.id = 90000 + i;
      node.country = codes[size_t(i) % codes.size()].toStdString();
      node.zone = node.country + "_Auto";
      node.addr = "n" + std::to_string(i) + ".nodes.velmora.test";
      node.city = "City " + std::to_string(i % 37);
      node.createdAt = node.updatedAt = "2026-06-01T00:00:00Z";
      s.servers.push_back(node);
    }
    return 0;
  });
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Every country of the picker shows a finished tally.
bool allShown(const QAbstractItemModel* model) {
  if (!model || model->rowCount() == 0) return false;
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex at = model->index(row, 0);
    const int total = model->data(at, ServerPickerState::TotalRole).toInt();
    if (total < 0 || model->data(at, ServerPickerState::DoneRole).toInt() < total) return false;
  }
  return true;
}

// The window's presented frames (from the thread that renders them) and the event loop's longest
// absence (a 1 ms timer's longest gap) while it runs.
class Watch {
 public:
  explicit Watch(QQuickWindow* window) {
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this] {
          std::lock_guard lock(mutex_);
          if (on_) swaps_.push_back(clock_.nsecsElapsed());
        },
        Qt::DirectConnection);
    QObject::connect(&ticker_, &QTimer::timeout, [this] {
      const qint64 now = clock_.elapsed();
      stall_ = std::max(stall_, now - lastTick_);
      lastTick_ = now;
    });
  }
  void start() {
    {
      std::lock_guard lock(mutex_);
      swaps_.clear();
      on_ = true;
    }
    clock_.start();
    lastTick_ = 0;
    stall_ = 0;
    ticker_.start(1);
  }
  qint64 elapsed() const { return clock_.elapsed(); }
  // Stops and prints one line.
  void report(const char* what) {
    ticker_.stop();
    const qint64 took = clock_.elapsed();
    std::vector<double> gaps;
    {
      std::lock_guard lock(mutex_);
      on_ = false;
      for (size_t i = 1; i < swaps_.size(); ++i)
        gaps.push_back(double(swaps_[i] - swaps_[i - 1]) / 1e6);
    }
    const double longest = gaps.empty() ? 0 : *std::max_element(gaps.begin(), gaps.end());
    std::printf(
        "  %-32s %6lld ms; %4zu frames, median %5.1f ms, longest %6.1f ms; longest "
        "event-loop stall %5lld ms\n",
        what, static_cast<long long>(took), gaps.size() + (gaps.empty() ? 0 : 1), median(gaps),
        longest, static_cast<long long>(stall_));
  }

 private:
  std::mutex mutex_;
  bool on_ = false;
  std::vector<qint64> swaps_;  // nanoseconds
  QElapsedTimer clock_;
  QTimer ticker_;
  qint64 lastTick_ = 0, stall_ = 0;
};

int measure(int servers, int countries, int perTick) {
  DashboardServices services = DashboardServices::current();
  services.probeServerLatencies = [perTick](Json list, auto onResult) {
    return std::shared_ptr<LatencyPassHandle>(
        std::make_shared<TimedPass>(std::move(list), std::move(onResult), perTick));
  };
  DashboardServices::install(services);

  velmora::e2e::HarnessOptions options;
  options.prepareStandin = [&](velmora::standin::OperatorStandin& standin) {
    seedServers(standin.model(), servers, countries);
  };
  velmora::e2e::AppHarness app(options);
  if (!app.startAndLand() || !app.signInDemo()) {
    std::fprintf(stderr, "the app did not reach the signed-in dashboard\n");
    return 1;
  }
  if (!app.waitUntil([&] { return app.apiProvider()->servers().size() == size_t(servers); })) {
    std::fprintf(stderr, "the long server list was not taken (%zu servers)\n",
                 app.apiProvider()->servers().size());
    return 1;
  }
  auto* page = app.find(QStringLiteral("dashboard_page"));
  auto* dash = page ? page->property("dashboardState").value<velmora::dashboard::DashboardState*>()
                    : nullptr;
  if (!dash) return 1;
  auto pagePassDone = [&] {
    return dash->latencyTally() && dash->latencyTally()->done >= dash->latencyTally()->total;
  };
  app.waitUntil(pagePassDone, 15 * 60 * 1000);  // the pass after the first frame
  app.settle(500);
  std::printf("%s: %d servers in %d countries, %d results per ms\n",
              qPrintable(QGuiApplication::platformName()), servers, countries, perTick);
  Watch watch(app.window());
  // Something that moves all the time, so that every frame is drawn and a slow one shows.
  QQmlComponent spinner(app.engine());
  spinner.setData(
      "import QtQuick\nRectangle { width: 2; height: 2; color: \"transparent\"\n"
      "  RotationAnimation on rotation { from: 0; to: 360; duration: 1000; "
      "loops: Animation.Infinite } }",
      QUrl());
  std::unique_ptr<QObject> mover(spinner.create());
  if (auto* item = qobject_cast<QQuickItem*>(mover.get()))
    item->setParentItem(app.window()->contentItem());

  // The page's refresh: the lists again, then its own pass over every server.
  watch.start();
  if (!app.tap(QStringLiteral("dashboard-refresh")) ||
      !app.waitUntil([&] { return !pagePassDone(); }) ||
      !app.waitUntil(pagePassDone, 15 * 60 * 1000)) {
    std::fprintf(stderr, "the page's refresh did not run its pass\n");
    return 1;
  }
  watch.report("page refresh and its pass");
  app.settle(500);

  // The picker: its opening, then its pass.
  watch.start();
  if (!app.tap(QStringLiteral("dashboard-node-card")) ||
      !app.waitFor(QStringLiteral("server-picker-list"))) {
    std::fprintf(stderr, "the picker did not open\n");
    return 1;
  }
  QQuickItem* list = app.find(QStringLiteral("server-picker-list"));
  auto* model = qobject_cast<QAbstractItemModel*>(list->property("model").value<QObject*>());
  watch.report("picker opening");
  watch.start();
  if (!app.waitUntil([&] { return allShown(model); }, 15 * 60 * 1000)) {
    std::fprintf(stderr, "the pass was not shown in full\n");
    return 1;
  }
  watch.report("picker pass, every country shown");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int servers = 5000, countries = 120, perTick = 3;
  for (int i = 1; i + 1 < argc; ++i) {
    if (qstrcmp(argv[i], "--servers") == 0) servers = std::max(1, atoi(argv[++i]));
    if (qstrcmp(argv[i], "--countries") == 0) countries = std::max(1, atoi(argv[++i]));
    if (qstrcmp(argv[i], "--per-ms") == 0) perTick = std::max(1, atoi(argv[++i]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  // A session of its own: no desktop portal, no secret store of the user's.
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", home.path().toUtf8());
  QGuiApplication app(argc, argv);
  return measure(servers, countries, perTick);
}
