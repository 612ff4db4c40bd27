// Cost of the dashboard tab in the app's shell.
//
// 1. A tab switch: from the switch to the dashboard tab (from the shop tab) to the first frame
//    presented with the dashboard page, against a switch from the shop tab to an empty page that
//    the shell puts into its tab host by the same call (`showTab`, the router's `createPage`).
//    The two switches alternate; medians are shown, and the first (cold) switch of each apart.
// 2. The frames while the connect visual animates: the tunnel core's start is held, so the
//    dashboard stays in its connecting state (the pulse and the pose change) for a few seconds;
//    the time between presented frames from the tap on, median and longest, and where the long
//    ones fall.
//
// The whole app runs in this process as in the whole-app tests: the app's root view in a window
// of its own, the operator stand-in on 127.0.0.1 with the demo user signed in, and the host's
// core bridge over the stand-in tunnel core.
//
//   velmora_bench_navigation [--runs N]
// runs offscreen, then again under xvfb-run (xcb) when xvfb-run is installed; each platform in a
// process of its own.
//   velmora_bench_navigation --platform NAME [--runs N] [--results FILE]
// is one platform's run (figures to FILE, else to stderr with the app's log).
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "app/shell/app_router.h"
#include "app/state/app_state_store.h"
#include "core/tessary_testing.h"
#include "tests/e2e/app_harness.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::e2e::AppHarness;
using velmora::e2e::HarnessOptions;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs the event loop (not a polling loop: timers and frames come when they are due) until
// `done` holds or `limitMs` has passed; `done` is looked at every millisecond.
bool spin(int limitMs, const std::function<bool()>& done = {}) {
  QEventLoop loop;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
  QTimer check;
  if (done) {
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
      if (done()) loop.quit();
    });
    check.start(1);
  }
  limit.start(limitMs);
  if (!done || !done()) loop.exec();
  return !done || done();
}

// Watches the window's frames from the thread that renders them. After `arm()`, the first
// frame whose scene was synchronised after the call is the one that shows what the call
// changed; while recording, every presented frame's time is kept.
class FrameWatch {
 public:
  explicit FrameWatch(QQuickWindow* window) {
    QObject::connect(
        window, &QQuickWindow::afterSynchronizing, window,
        [this] {
          if (armed_.load()) synced_.store(true);
        },
        Qt::DirectConnection);
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [this] {
          const Clock::time_point now = Clock::now();
          if (synced_.exchange(false) && armed_.exchange(false)) {
            std::lock_guard lock(mutex_);
            presented_ = now;
          }
          if (recording_.load()) {
            std::lock_guard lock(mutex_);
            swaps_.push_back(now);
          }
        },
        Qt::DirectConnection);
  }

  void arm() {
    {
      std::lock_guard lock(mutex_);
      presented_.reset();
    }
    synced_.store(false);
    armed_.store(true);
  }
  std::optional<Clock::time_point> presented() {
    std::lock_guard lock(mutex_);
    return presented_;
  }
  void record(bool on) {
    if (on) {
      std::lock_guard lock(mutex_);
      swaps_.clear();
    }
    recording_.store(on);
  }
  std::vector<Clock::time_point> swaps() {
    std::lock_guard lock(mutex_);
    return swaps_;
  }

 private:
  std::atomic<bool> armed_{false};
  std::atomic<bool> synced_{false};
  std::atomic<bool> recording_{false};
  std::mutex mutex_;
  std::optional<Clock::time_point> presented_;
  std::vector<Clock::time_point> swaps_;
};

struct SwitchTime {
  double toFrameMs = 0;  // from the switch to the frame that presents it
  double callMs = 0;     // of that, the switch call itself (the page is built in it)
};

// None when no frame came.
std::optional<SwitchTime> timeSwitch(FrameWatch& frames, const std::function<void()>& doSwitch) {
  const Clock::time_point start = Clock::now();
  doSwitch();
  const Clock::time_point built = Clock::now();
  frames.arm();
  if (!spin(5000, [&] { return frames.presented().has_value(); })) return std::nullopt;
  return SwitchTime{msBetween(start, *frames.presented()), msBetween(start, built)};
}

QQuickItem* shellPage(AppHarness& app) { return app.find(QStringLiteral("shell-page")); }

void showInTab(AppHarness& app, const QVariantMap& page) {
  QMetaObject::invokeMethod(shellPage(app), "showTab", Q_ARG(QVariant, QVariant(page)));
}

// Where the figures and the bench's own errors go (the app logs on stdout and stderr).
FILE* out = stderr;

int measure(const QString& platform, int runs) {
  QTemporaryDir pages;
  const QString emptyFile = pages.filePath(QStringLiteral("EmptyPage.qml"));
  {
    QFile file(emptyFile);
    if (!file.open(QIODevice::WriteOnly)) return 1;
    file.write("import QtQuick\nimport QtQuick.Controls.Material\nPage {}\n");
  }

  HarnessOptions options;
  options.withCoreHost = true;
  AppHarness app(options);
  if (!app.startAndLand() || !app.signInDemo()) {
    std::fprintf(out, "%s: the app did not reach the signed-in dashboard\n", qPrintable(platform));
    return 1;
  }
  auto* router = velmora::shell::AppRouter::instance();
  FrameWatch frames(app.window());
  auto toShop = [&] {
    router->selectTab(1);
    spin(1500);  // the shop's page loads what it shows
  };
  toShop();
  if (shellPage(app) == nullptr) return 1;
  QVariantMap empty = router->entryAt(0);
  empty.insert(QStringLiteral("url"), QUrl::fromLocalFile(emptyFile).toString());
  empty.insert(QStringLiteral("flags"), QVariantMap());

  std::vector<double> dashboardMs, emptyMs, dashboardCallMs, emptyCallMs;
  std::optional<double> firstDashboard, firstEmpty;
  for (int i = 0; i < runs + 1; ++i) {
    // Alternating which goes first.
    for (int k = 0; k < 2; ++k) {
      const bool dashboard = (k == 0) == (i % 2 == 0);
      std::optional<SwitchTime> ms;
      if (dashboard) {
        ms = timeSwitch(frames, [&] { router->selectTab(0); });
        spin(1200);  // the dashboard's own start (server list, latency pass) ends
        toShop();
      } else {
        ms = timeSwitch(frames, [&] { showInTab(app, empty); });
        spin(300);
        showInTab(app, router->entryAt(0));  // the shop again, as the router has it
        spin(1500);
      }
      if (!ms) {
        std::fprintf(out, "%s: a switch presented no frame\n", qPrintable(platform));
        return 1;
      }
      auto& first = dashboard ? firstDashboard : firstEmpty;
      if (!first) {
        first = ms->toFrameMs;  // cold: the page's component is loaded by this switch
        continue;
      }
      (dashboard ? dashboardMs : emptyMs).push_back(ms->toFrameMs);
      (dashboard ? dashboardCallMs : emptyCallMs).push_back(ms->callMs);
    }
  }
  const double dash = median(dashboardMs), bare = median(emptyMs);
  std::fprintf(out, "%-10s %-36s %8.1f ms (first %.1f ms; building the page %.1f ms)\n",
               qPrintable(platform), "shop -> dashboard tab, first frame", dash, *firstDashboard,
               median(dashboardCallMs));
  std::fprintf(out, "%-10s %-36s %8.1f ms (first %.1f ms; building the page %.1f ms)\n",
               qPrintable(platform), "shop -> empty page, first frame", bare, *firstEmpty,
               median(emptyCallMs));
  std::fprintf(out, "%-10s %-36s %8.2f x  (goal: at most 2 x)\n", qPrintable(platform), "ratio",
               dash / bare);

  // The connect visual: the core holds the start, so the page stays in its connecting state.
  router->selectTab(0);
  spin(2500);
  TessaryTestSetFault(TESSARY_OP_SERVICE_START, TESSARY_FAULT_STALL);
  // From the tap: the frames that bring the connecting state in (its colours, pose and caption)
  // are the ones a user would see stutter.
  frames.record(true);
  const Clock::time_point tapped = Clock::now();
  if (!app.tap(QStringLiteral("connect-tap-surface")) ||
      !spin(10000, [&] { return TessaryTestWaitStalled(TESSARY_OP_SERVICE_START, 0) == 1; })) {
    std::fprintf(out, "%s: the connect control did not start the tunnel\n", qPrintable(platform));
    TessaryTestReset();
    return 1;
  }
  spin(std::max(0, 4000 - int(msBetween(tapped, Clock::now()))));
  frames.record(false);
  TessaryTestReset();  // the start goes on
  spin(20000, [&] { return app.textOf(QStringLiteral("dashboard-status-text")) == "Connected"; });
  const std::vector<Clock::time_point> swaps = frames.swaps();
  std::vector<double> gaps;
  for (size_t i = 1; i < swaps.size(); ++i) gaps.push_back(msBetween(swaps[i - 1], swaps[i]));
  if (gaps.empty()) {
    std::fprintf(out, "%s: no frames while connecting\n", qPrintable(platform));
    return 1;
  }
  const double frameMedian = median(gaps);
  const double longest = *std::max_element(gaps.begin(), gaps.end());
  std::fprintf(out,
               "%-10s %-36s %8.1f ms median, %.1f ms longest of %zu frames (%.2f x; goal: at "
               "most 2 x)\n",
               qPrintable(platform), "frames while connecting", frameMedian, longest, gaps.size(),
               longest / frameMedian);
  // Where the long ones fall: from the tap, so that they can be set against what the tap starts.
  for (size_t i = 0; i < gaps.size(); ++i) {
    if (gaps[i] < 1.5 * frameMedian) continue;
    std::fprintf(out, "%-10s   long frame: %.1f ms, ending %.0f ms after the tap\n",
                 qPrintable(platform), gaps[i], msBetween(tapped, swaps[i + 1]));
  }
  app.tap(QStringLiteral("connect-tap-surface"));
  spin(5000, [&] { return app.textOf(QStringLiteral("dashboard-status-text")) == "Disconnected"; });
  std::fflush(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 15;
  QString platform;
  const char* results = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, atoi(argv[++i]));
    if (qstrcmp(argv[i], "--platform") == 0 && i + 1 < argc) platform = argv[++i];
    if (qstrcmp(argv[i], "--results") == 0 && i + 1 < argc) results = argv[++i];
  }
  if (!platform.isEmpty()) {
    qputenv("QT_QPA_PLATFORM", platform.toUtf8());
    qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
    if (results) out = std::fopen(results, "a");
    if (!out) return 1;
    QGuiApplication app(argc, argv);
    const int rc = measure(platform, runs);
    if (out != stderr) std::fclose(out);
    return rc;
  }

  QCoreApplication app(argc, argv);
  const QString self = QCoreApplication::applicationFilePath();
  std::printf("Dashboard tab switch and connect visual; medians of %d switches each\n", runs);
  std::fflush(stdout);
  // A session of its own: no desktop portal, no secret store of the user's.
  QTemporaryDir home;
  const QString resultsFile = home.filePath(QStringLiteral("results.txt"));
  const QStringList args = {QStringLiteral("--runs"), QString::number(runs),
                            QStringLiteral("--results"), resultsFile};
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
  auto runChild = [&](const QString& program, const QStringList& arguments) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setStandardOutputFile(QProcess::nullDevice());
    child.start(program, arguments);
    const bool ok = child.waitForFinished(15 * 60 * 1000) &&
                    child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0;
    QFile file(resultsFile);
    if (file.open(QIODevice::ReadOnly)) std::fputs(file.readAll().constData(), stdout);
    QFile::remove(resultsFile);
    std::fflush(stdout);
    return ok;
  };
  bool ok =
      runChild(self, QStringList{QStringLiteral("--platform"), QStringLiteral("offscreen")} + args);
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty()) {
    std::printf("xcb: xvfb-run is not installed; skipped\n");
    return ok ? 0 : 1;
  }
  ok = runChild(xvfb, QStringList{QStringLiteral("-a"), QStringLiteral("-s"),
                                  QStringLiteral("-screen 0 1920x1080x24"), self,
                                  QStringLiteral("--platform"), QStringLiteral("xcb")} +
                          args) &&
       ok;
  return ok ? 0 : 1;
}
