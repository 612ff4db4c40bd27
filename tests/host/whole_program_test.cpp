// The whole program, started as the user starts it (offscreen): the app sets the title through
// the title channel, a close ends the process with exit code 0, and a missing app library ends
// it with exit code 1.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <utility>
#include <vector>

#include "tests/support/socket_folder.h"

namespace {

const QString kBinDir = QStringLiteral(VELMORA_TEST_BIN_DIR);

struct HostRun {
  int exitCode = -1;
  bool crashed = true;
  QString output;
  QString errors;
};

// Variables to set; an empty value removes the variable.
using Environment = std::vector<std::pair<QString, QString>>;

// The environment of one session of the program: a runtime folder of its own (where the copy of
// the session holds its lock), offscreen, closing after its first frame unless told otherwise.
QProcessEnvironment SessionEnvironment(const QString& runtimeDir, const Environment& changes) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("VELMORA_TEST_CLOSE_AFTER_FIRST_FRAME"), QStringLiteral("1"));
  for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    env.remove(QString::fromLatin1(name));
  }
  env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
  for (const auto& [name, value] : changes) {
    if (value.isEmpty()) {
      env.remove(name);
    } else {
      env.insert(name, value);
    }
  }
  return env;
}

HostRun RunHost(const QString& program, const QString& workingDir, const Environment& changes = {},
                const QString& runtimeDir = {}) {
  velmora::testing::SocketFolder session;
  QProcess process;
  process.setProcessEnvironment(
      SessionEnvironment(runtimeDir.isEmpty() ? session.path() : runtimeDir, changes));
  process.setWorkingDirectory(workingDir);
  process.setProcessChannelMode(QProcess::SeparateChannels);
  process.start(program, {QStringLiteral("--first"), QStringLiteral("second")});
  HostRun run;
  if (!process.waitForStarted() || !process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
    return run;
  }
  run.exitCode = process.exitCode();
  run.crashed = process.exitStatus() != QProcess::NormalExit;
  run.output = QString::fromUtf8(process.readAllStandardOutput());
  run.errors = QString::fromUtf8(process.readAllStandardError());
  return run;
}

TEST(WholeProgram, TheAppSetsTheTitleAndACloseEndsWithExitCodeZero) {
  const HostRun run = RunHost(kBinDir + QStringLiteral("/velmora"), kBinDir);
  ASSERT_FALSE(run.crashed) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral(", title Velmora\n"))) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("[Window] title set: Velmora\n")))
      << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("[Window] shown on first frame\n")))
      << run.output.toStdString();
}

// The window is shown with its first frame (the landing's backdrop) before the app loads its root
// view and opens the first page.
TEST(WholeProgram, TheWindowIsShownBeforeTheRootViewLoads) {
  velmora::testing::SocketFolder session;
  QProcess process;
  process.setProcessEnvironment(SessionEnvironment(session.path(), {}));
  process.setWorkingDirectory(kBinDir);
  // One stream: the host's lines and the app's log in the order they were written.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(kBinDir + QStringLiteral("/velmora"), {});
  ASSERT_TRUE(process.waitForStarted());
  if (!process.waitForFinished(60000)) {
    process.kill();
    process.waitForFinished();
  }
  const QString output = QString::fromUtf8(process.readAll());
  const qsizetype shown = output.indexOf(QStringLiteral("[Window] shown on first frame\n"));
  const qsizetype firstPage = output.indexOf(QStringLiteral("[Router] go /\n"));
  ASSERT_GE(shown, 0) << output.toStdString();
  ASSERT_GE(firstPage, 0) << output.toStdString();
  EXPECT_LT(shown, firstPage) << output.toStdString();
}

TEST(WholeProgram, ASecondLaunchHandsOverToTheRunningCopyAndEndsWithExitCodeZero) {
  velmora::testing::SocketFolder session;
  QProcess first;
  first.setProcessEnvironment(SessionEnvironment(
      session.path(), {{QStringLiteral("VELMORA_TEST_CLOSE_AFTER_FIRST_FRAME"), QString()}}));
  first.setWorkingDirectory(kBinDir);
  first.setProcessChannelMode(QProcess::MergedChannels);
  first.start(kBinDir + QStringLiteral("/velmora"), {});
  ASSERT_TRUE(first.waitForStarted());
  QString firstOutput;
  auto waitForFirst = [&](const QString& line) {
    QDeadlineTimer deadline(30000);
    while (!firstOutput.contains(line) && !deadline.hasExpired() &&
           first.state() == QProcess::Running) {
      first.waitForReadyRead(100);
      firstOutput += QString::fromUtf8(first.readAll());
    }
    return firstOutput.contains(line);
  };
  ASSERT_TRUE(waitForFirst(QStringLiteral("[Window] shown on first frame\n")))
      << firstOutput.toStdString();

  const HostRun second = RunHost(kBinDir + QStringLiteral("/velmora"), kBinDir, {}, session.path());
  EXPECT_FALSE(second.crashed);
  EXPECT_EQ(second.exitCode, 0) << second.output.toStdString() << second.errors.toStdString();
  EXPECT_TRUE(second.output.contains(QStringLiteral("already running")))
      << second.output.toStdString();
  EXPECT_FALSE(second.output.contains(QStringLiteral("shown on first frame")));
  EXPECT_TRUE(waitForFirst(QStringLiteral("[Window] a second launch asked for the window\n")))
      << firstOutput.toStdString();
  EXPECT_EQ(first.state(), QProcess::Running) << "the running copy goes on";
  first.kill();
  first.waitForFinished();
}

TEST(WholeProgram, TheFirstTitleFollowsTheUiLanguage) {
  const QString chinese = QStringLiteral("\u7EF4\u58A8\u62C9");
  const QString japanese = QStringLiteral("\u30F4\u30A7\u30EB\u30E2\u30E9");
  const struct {
    Environment env;
    QString title;
    QString appTitle;  // the product name in the language the app picks
  } cases[] = {
      {{{QStringLiteral("LANGUAGE"), QStringLiteral("zh_TW:en")}}, chinese, chinese},
      {{{QStringLiteral("LC_ALL"), QStringLiteral("zh_CN.UTF-8")}}, chinese, chinese},
      {{{QStringLiteral("LANG"), QStringLiteral("zh_HK.UTF-8")}}, chinese, chinese},
      {{{QStringLiteral("LANGUAGE"), QStringLiteral("ja_JP:zh_CN")}},
       QStringLiteral("Velmora"),
       japanese},
      {{{QStringLiteral("LANG"), QStringLiteral("de_DE.UTF-8")}},
       QStringLiteral("Velmora"),
       QStringLiteral("Velmora")},
  };
  for (const auto& c : cases) {
    const HostRun run = RunHost(kBinDir + QStringLiteral("/velmora"), QDir::tempPath(), c.env);
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString() << run.errors.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral(", title ") + c.title + QLatin1Char('\n')))
        << run.output.toStdString();
    // The app replaces it with the product name in its own language.
    EXPECT_TRUE(run.output.contains(QStringLiteral("[Window] title set: ") + c.appTitle +
                                    QLatin1Char('\n')))
        << run.output.toStdString();
  }
}

TEST(WholeProgram, WithoutADisplayTheProgramEndsWithExitCodeOne) {
  const HostRun run = RunHost(kBinDir + QStringLiteral("/velmora"), QDir::tempPath(),
                              {{QStringLiteral("QT_QPA_PLATFORM"), QString()},
                               {QStringLiteral("DISPLAY"), QString()},
                               {QStringLiteral("WAYLAND_DISPLAY"), QString()}});
  ASSERT_FALSE(run.crashed) << run.errors.toStdString();
  EXPECT_EQ(run.exitCode, 1) << run.errors.toStdString();
}

TEST(WholeProgram, WithoutItsAppLibraryTheProgramEndsWithExitCodeOneAndShowsNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString copy = dir.filePath(QStringLiteral("velmora"));
  ASSERT_TRUE(QFile::copy(kBinDir + QStringLiteral("/velmora"), copy));
  // Started from the folder that does hold data/app.so: the library is looked for next to the
  // program, never in the working directory.
  const HostRun run = RunHost(copy, kBinDir);
  ASSERT_FALSE(run.crashed) << run.output.toStdString();
  EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
  EXPECT_FALSE(run.output.contains(QStringLiteral("shown on first frame")));
}

}  // namespace
