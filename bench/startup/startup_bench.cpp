// Startup cost of the host with its app library next to a minimal Qt Quick window on the same Qt:
// the time from starting the process to its first presented frame, and its resident memory
// (VmRSS) at that moment, and for the app the time until the landing page itself was drawn
// (the first frame shows the landing's backdrop while the root view loads behind it) and until
// its start-up checks are done. Each program is started several times, alternately, each time with
// an empty app-data folder; medians are shown. Point a demo build at the operator stand-in
// (VELMORA_DEMO_STATE_DIR, as scripts/run does) to measure the checks against a reachable
// service; without one they end when discovery gives up.
//
//   velmora_bench_startup [--runs N] [--host PATH]
// runs offscreen, then again under xvfb-run (xcb) when xvfb-run is installed.
//   velmora_bench_startup --minimal-window
// is the minimal program itself.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr char kMinimalMarker[] = "[Minimal] first frame presented";
constexpr char kHostMarker[] = "[Window] first frame presented";
// The landing page's start-up marks (on the log channel): drawn, and its checks done.
constexpr char kLandingFrameMarker[] = "landing first frame";
constexpr char kLandingMarker[] = "landing checks done";
constexpr int kTimeoutMs = 60000;

// A Qt Quick window with one page, drawn with the same style as the app.
int RunMinimalWindow(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport QtQuick.Controls.Material\n"
      "Page { anchors.fill: parent; Label { anchors.centerIn: parent; text: \"Velmora\";"
      " font.pixelSize: 32 } }",
      QUrl());
  QQuickWindow window;
  window.resize(720, 445);
  auto* page = qobject_cast<QQuickItem*>(component.beginCreate(engine.rootContext()));
  if (page == nullptr) {
    std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
    return 1;
  }
  page->setParentItem(window.contentItem());
  component.completeCreate();
  QObject::connect(
      &window, &QQuickWindow::frameSwapped, &window,
      [] {
        std::printf("%s\n", kMinimalMarker);
        std::fflush(stdout);
      },
      Qt::SingleShotConnection);
  window.show();
  return QGuiApplication::exec();
}

std::optional<double> ResidentMiB(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) {
      const QByteArray kib = line.mid(6).trimmed().split(' ').value(0);
      return kib.toDouble() / 1024.0;
    }
  }
  return std::nullopt;
}

struct Sample {
  double firstFrameMs = 0;
  double residentMiB = 0;
  double landingFrameMs = 0;  // 0: not seen
  double landingDoneMs = 0;   // 0: not waited for
};

// Starts `program` and reads its output until `marker` (the first frame); with `thenMarker`,
// goes on until that one too (the landing's checks). Each run starts with an empty app-data
// folder, as a first start does.
std::optional<Sample> Measure(const QString& program, const QStringList& arguments,
                              const QByteArray& marker, const QString& platform,
                              const QByteArray& thenMarker = {}) {
  QProcess process;
  QTemporaryDir home;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
  process.setProcessEnvironment(env);
  process.setProcessChannelMode(QProcess::MergedChannels);
  QElapsedTimer clock;
  clock.start();
  process.start(program, arguments);
  if (!process.waitForStarted(kTimeoutMs)) return std::nullopt;
  QByteArray output;
  std::optional<Sample> sample;
  bool done = false;
  while (!done && process.state() == QProcess::Running) {
    if (!process.waitForReadyRead(kTimeoutMs)) break;
    output += process.readAllStandardOutput();
    if (!sample && output.contains(marker)) {
      const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      const auto rss = ResidentMiB(process.processId());
      if (!rss) break;
      sample = Sample{ms, *rss, 0, 0};
      done = thenMarker.isEmpty();
    }
    if (sample && !thenMarker.isEmpty() && sample->landingFrameMs == 0 &&
        output.contains(kLandingFrameMarker)) {
      sample->landingFrameMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    if (sample && !thenMarker.isEmpty() && output.contains(thenMarker)) {
      sample->landingDoneMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      done = true;
    }
  }
  if (sample && !thenMarker.isEmpty() && sample->landingDoneMs == 0) sample.reset();
  if (process.state() != QProcess::NotRunning) {
    process.kill();
    process.waitForFinished();
  }
  return sample;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int RunBenchmark(const QString& platform, const QString& host, int runs) {
  const QString self = QCoreApplication::applicationFilePath();
  std::vector<double> hostMs, hostMiB, minimalMs, minimalMiB, landingFrameMs, landingMs;
  for (int i = 0; i < runs; ++i) {
    const auto h = Measure(host, {}, kHostMarker, platform, kLandingMarker);
    const auto m = Measure(self, {QStringLiteral("--minimal-window")}, kMinimalMarker, platform);
    if (!h || !m) {
      std::fprintf(stderr, "%s: a run did not reach its first frame\n", qPrintable(platform));
      return 1;
    }
    hostMs.push_back(h->firstFrameMs);
    landingFrameMs.push_back(h->landingFrameMs);
    landingMs.push_back(h->landingDoneMs);
    hostMiB.push_back(h->residentMiB);
    minimalMs.push_back(m->firstFrameMs);
    minimalMiB.push_back(m->residentMiB);
  }
  const double hms = Median(hostMs), hmb = Median(hostMiB);
  const double mms = Median(minimalMs), mmb = Median(minimalMiB);
  std::printf("%-10s %-22s %10.1f ms %9.1f MiB\n", qPrintable(platform), "velmora + app.so", hms,
              hmb);
  std::printf("%-10s %-22s %10.1f ms %9.1f MiB\n", qPrintable(platform), "minimal Qt Quick", mms,
              mmb);
  std::printf("%-10s %-22s %10.2f x  %9.2f x\n", qPrintable(platform), "ratio", hms / mms,
              hmb / mmb);
  const double fms = Median(landingFrameMs);
  std::printf("%-10s %-22s %10.1f ms (%.2f x the minimal first frame)\n", qPrintable(platform),
              "landing drawn", fms, fms / mms);
  const double lms = Median(landingMs);
  std::printf("%-10s %-22s %10.1f ms (%.2f x the minimal first frame)\n", qPrintable(platform),
              "landing checks done", lms, lms / mms);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (qstrcmp(argv[i], "--minimal-window") == 0) return RunMinimalWindow(argc, argv);
  }
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  int runs = 5;
  QString host = QStringLiteral(VELMORA_BIN_DIR "/velmora");
  bool xcbOnly = false;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--runs") && i + 1 < args.size()) runs = args[++i].toInt();
    if (args[i] == QLatin1String("--host") && i + 1 < args.size()) host = args[++i];
    if (args[i] == QLatin1String("--xcb-only")) xcbOnly = true;
  }
  runs = std::max(runs, 1);

  if (xcbOnly) return RunBenchmark(QStringLiteral("xcb"), host, runs);

  std::printf("Startup to first presented frame, and VmRSS then; median of %d runs each\n", runs);
  int rc = RunBenchmark(QStringLiteral("offscreen"), host, runs);

  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (xvfb.isEmpty()) {
    std::printf("xcb: xvfb-run is not installed; skipped\n");
    return rc;
  }
  std::fflush(stdout);
  QProcess inner;
  inner.setProcessChannelMode(QProcess::ForwardedChannels);
  inner.start(xvfb,
              {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1920x1080x24"),
               QCoreApplication::applicationFilePath(), QStringLiteral("--xcb-only"),
               QStringLiteral("--runs"), QString::number(runs), QStringLiteral("--host"), host});
  if (!inner.waitForFinished(10 * 60 * 1000) || inner.exitCode() != 0) rc = 1;
  return rc;
}
