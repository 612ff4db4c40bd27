// The real host program, bound to the stand-in core at load time, answering a stand-in app that
// drives the core and status channels; closing the window stops the tunnel it left running.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include "tests/support/socket_folder.h"

namespace {

// Both paths are string literals set by the build; QStringLiteral takes nothing else.
const QString kBinDir = QStringLiteral(VELMORA_TEST_BIN_DIR);
const QString kProbeApp = QStringLiteral(VELMORA_TEST_PROBE_APP);

TEST(WholeProgramCore, TheHostAnswersTheCoreChannelAndStopsTheTunnelOnClose) {
  // The program finds its app in "data" next to itself: a copy of it gets the probe app.
  velmora::testing::SocketFolder root;
  ASSERT_TRUE(root.isValid());
  const QString bin = root.filePath(QStringLiteral("bin"));
  ASSERT_TRUE(QDir().mkpath(bin + QStringLiteral("/data")));
  // QFile::copy returns false rather than overwrite, so this relies on the folder being new and
  // empty.
  ASSERT_TRUE(QFile::copy(kBinDir + QStringLiteral("/velmora"), bin + QStringLiteral("/velmora")));
  ASSERT_TRUE(QFile::copy(kProbeApp, bin + QStringLiteral("/data/app.so")));
  // This replaces the whole mode: the owner can read, write and start the copy, and group and
  // others get nothing.
  QFile::setPermissions(bin + QStringLiteral("/velmora"),
                        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  // Nobody is there to close the window, so without this the wait below would run out.
  env.insert(QStringLiteral("VELMORA_TEST_CLOSE_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  // The log and rules paths expected further down lie under this folder, which also keeps the run
  // out of the user's own data.
  env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("share")));
  // A runtime folder of its own: another test's copy of the program is another session.
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.path());
  // The environment began as a copy of the caller's, so a value set in the shell would otherwise
  // reach the program.
  env.remove(QStringLiteral("TESSARY_FAULTS"));
  // Under ThreadSanitizer the program's Qt-internal reports are not this test's subject.
  env.insert(QStringLiteral("TSAN_OPTIONS"),
             env.value(QStringLiteral("TSAN_OPTIONS")) +
                 QStringLiteral(" suppressions=" VELMORA_TEST_TSAN_SUPPRESSIONS));
  // Has to come before start(), which hands the environment to the child.
  process.setProcessEnvironment(env);
  process.setWorkingDirectory(root.path());
  process.start(bin + QStringLiteral("/velmora"), {});
  ASSERT_TRUE(process.waitForStarted());
  // Gives up after 60 seconds; the QProcess destructor then kills a program that is still running.
  ASSERT_TRUE(process.waitForFinished(60000));
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  // Checked beside the exit code, which means nothing after a crash.
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0) << out.toStdString();

  const QString appData = root.filePath(QStringLiteral("share/com.tarnwick.velmora"));
  QStringList probe;
  for (const QString& line : out.split(QLatin1Char('\n'))) {
    // The prefix is 7 characters long, so "probe: done" is kept as "done"; the host's own lines
    // are dropped.
    if (line.startsWith(QStringLiteral("probe: "))) probe << line.mid(7);
  }
  // Order matters: the events a call causes come before its reply. The first two failing starts
  // cause no event, while the third goes from STARTING to STOPPED before its error. The last start
  // has no matching stop, so the tunnel still runs at "done".
  const QStringList expected = {
      QStringLiteral("event status STOPPED"),
      QStringLiteral("listen -> null"),
      QStringLiteral("getQrkStatus -> STOPPED"),
      QStringLiteral("isUACEnabled -> ") +
          (QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()
               ? QStringLiteral("false")
               : QStringLiteral("true")),
      QStringLiteral("getLogFilePath -> ") + appData + QStringLiteral("/debug.log"),
      QStringLiteral("getRuleSetDir -> ") + appData + QStringLiteral("/rules"),
      QStringLiteral("selectOutbound -> not implemented"),
      QStringLiteral("startQrk -> error INVALID_ARGS"),
      QStringLiteral("startQrk -> error INVALID_CONFIG"),
      QStringLiteral("event status STARTING"),
      QStringLiteral("event status STOPPED"),
      QStringLiteral("startQrk -> error START_FAILED"),
      QStringLiteral("event status STARTING"),
      QStringLiteral("event status STARTED"),
      QStringLiteral("startQrk -> true"),
      QStringLiteral("getQrkStatus -> STARTED"),
      QStringLiteral("event status STOPPING"),
      QStringLiteral("event status STOPPED"),
      QStringLiteral("stopQrk -> true"),
      QStringLiteral("event status STARTING"),
      QStringLiteral("event status STARTED"),
      QStringLiteral("startQrk -> true"),
      QStringLiteral("done"),
  };
  EXPECT_EQ(probe, expected) << out.toStdString();
  // The text stops before the number, so the config's length is left open.
  EXPECT_TRUE(out.contains(QStringLiteral("Starting Windows service with config (length: ")));
  EXPECT_TRUE(out.contains(
      QStringLiteral("[VPNService] Failed to create service: config: missing outbounds")));
  // The close stopped the tunnel that was left running.
  EXPECT_EQ(out.count(QStringLiteral("[VPNService] Service stopped\n")), 2) << out.toStdString();

  QFile log(appData + QStringLiteral("/debug.log"));
  // Opened without the Text flag, so the "\r\n" endings checked below arrive unchanged.
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(log.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("] Log file initialized\r\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("] INFO[0000] tessary: started\r\n")))
      << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("] Service stopped\r\n")));
  EXPECT_FALSE(text.contains(QStringLiteral("DEBUG")));
}

}  // namespace
