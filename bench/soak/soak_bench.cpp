// Memory over a long session: the whole app (as in the whole-app tests: the app's root view in a
// window of its own, the operator stand-in on 127.0.0.1, the demo user signed in) is driven
// through its three tabs and the pages opened over the shell, round after round, for a bounded
// time. The resident memory is sampled as it goes; the figure is the last sample against the one
// taken when the first minutes were over (goal: at most 1.05).
//
//   velmora_bench_soak [--minutes N] [--warm-up-minutes M] [--platform NAME] [--keep-request-log]
// N defaults to 30, M to 2; the platform to offscreen. Runs on its own, a window of its own, and
// ends by itself. The stand-in's log of requests is emptied every round unless it is to be kept
// (to see what it adds).
#include <malloc.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "app/shell/app_router.h"
#include "host/host_main.h"
#include "tests/e2e/app_harness.h"
#include "tools/operator-standin/standin.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmora::e2e::AppHarness;

// The resident set of this process in MiB (from /proc, as the kernel counts it).
double residentMiB() {
  QFile statm(QStringLiteral("/proc/self/statm"));
  if (!statm.open(QIODevice::ReadOnly)) return 0;
  const QList<QByteArray> fields = statm.readAll().split(' ');
  if (fields.size() < 2) return 0;
  return fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The threads of this process (the app's and the stand-in's), from /proc.
int threadCount() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("Threads:")) return line.mid(8).trimmed().toInt();
  }
  return 0;
}

// The allocator's heap: what is allocated and what it holds free (MiB). A heap whose allocated
// part levels off while the resident set still moves is the allocator's high water, not a leak.
// "Allocated" includes the blocks each thread keeps cached for its next allocations, so threads
// that serve in turn (the stand-in's, which runs in this process) show up here too.
struct Heap {
  double inUse = 0;
  double free = 0;
};
Heap heapMiB() {
  const struct mallinfo2 info = ::mallinfo2();
  constexpr double kMiB = 1024.0 * 1024.0;
  return {double(info.uordblks + info.hblkhd) / kMiB, double(info.fordblks) / kMiB};
}

// Runs the event loop for `ms` (timers, frames and replies come when they are due).
void spin(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

double minutesSince(Clock::time_point start) {
  return std::chrono::duration<double, std::ratio<60>>(Clock::now() - start).count();
}

// The app logs on stdout and stderr; the bench's figures alone are wanted there.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

int soak(double minutes, double warmUpMinutes, bool keepRequestLog) {
  AppHarness app;
  if (!app.startAndLand() || !app.signInDemo()) {
    std::fprintf(stderr, "soak: the app did not reach the signed-in dashboard\n");
    return 1;
  }
  auto* router = velmora::shell::AppRouter::instance();
  // One round: each tab, then each page that opens over the shell and back to a tab, as a user
  // moves around; each step is given the time a page needs to load what it shows.
  const std::vector<std::function<void()>> steps = {
      [&] { router->selectTab(0); },
      [&] { router->selectTab(1); },
      [&] { router->selectTab(2); },
      [&] { app.push(QStringLiteral("/wallet")); },
      [&] { router->selectTab(0); },
      [&] { app.push(QStringLiteral("/order")); },
      [&] { router->selectTab(1); },
      [&] { app.push(QStringLiteral("/referral")); },
      [&] { router->selectTab(2); },
      [&] { app.push(QStringLiteral("/support")); },
      [&] { router->selectTab(0); },
      [&] { app.push(QStringLiteral("/notices")); },
      [&] { app.go(QStringLiteral("/dashboard")); },
      [&] { app.push(QStringLiteral("/device")); },
      [&] { app.go(QStringLiteral("/shop")); },
      [&] { app.push(QStringLiteral("/user")); },
      [&] { app.go(QStringLiteral("/profile")); },
  };

  const Clock::time_point start = Clock::now();
  double warm = 0;
  double peak = 0;
  long rounds = 0;
  double nextSample = 0;
  std::printf("%8s %10s %10s %10s %8s %8s\n", "minutes", "RSS MiB", "heap used", "heap free",
              "threads", "rounds");
  while (minutesSince(start) < minutes) {
    for (const auto& step : steps) {
      step();
      spin(400);
    }
    ++rounds;
    // The stand-in runs in this process and keeps every request it was sent (the tests read
    // them); that log is the test tool's memory, not the app's, so it is emptied every round.
    if (!keepRequestLog) AppHarness::standin().requests().clear();
    const double now = minutesSince(start);
    const double rss = residentMiB();
    peak = std::max(peak, rss);
    if (warm == 0 && now >= warmUpMinutes) warm = rss;
    if (now >= nextSample) {
      const Heap heap = heapMiB();
      std::printf("%8.1f %10.1f %10.1f %10.1f %8d %8ld\n", now, rss, heap.inUse, heap.free,
                  threadCount(), rounds);
      std::fflush(stdout);
      nextSample += 1.0;
    }
  }
  const double last = residentMiB();
  if (warm == 0) warm = last;
  std::printf("\nafter %.1f minutes: %.1f MiB; after the first %.1f: %.1f MiB; peak %.1f MiB\n",
              minutesSince(start), last, warmUpMinutes, warm, peak);
  std::printf("ratio %.3f (goal: at most 1.05) over %ld rounds of %zu steps\n", last / warm, rounds,
              steps.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // As the program's own entry does.
  velmora::host::LimitAllocatorArenas();
  double minutes = 30;
  double warmUp = 2;
  QByteArray platform = "offscreen";
  bool keepRequestLog = false;
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--keep-request-log") == 0) keepRequestLog = true;
    if (i + 1 >= argc) break;
    if (qstrcmp(argv[i], "--minutes") == 0)
      minutes = std::max(0.1, atof(argv[++i]));
    else if (qstrcmp(argv[i], "--warm-up-minutes") == 0)
      warmUp = std::max(0.0, atof(argv[++i]));
    else if (qstrcmp(argv[i], "--platform") == 0)
      platform = argv[++i];
  }
  // A session of its own: no desktop portal, no secret store of the user's, no files left.
  QTemporaryDir home;
  qputenv("XDG_DATA_HOME", QFile::encodeName(home.path()));
  qputenv("QT_QPA_PLATFORM", platform);
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");
  qInstallMessageHandler(quiet);
  QGuiApplication app(argc, argv);
  std::printf("Soak: tabs and pages for %.0f minutes (%s)\n", minutes, platform.constData());
  return soak(minutes, std::min(warmUp, minutes), keepRequestLog);
}
