// What the rule-set and preparation tests share: the operator stand-in over real HTTPS, a rule-set
// folder and an asset folder of their own, an in-memory preferences store, virtual time, and a
// helper that runs a coroutine to its end.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/api/http/http_client.h"
#include "app/api/preference_keys.h"
#include "app/common/storage/key_value_store.h"
#include "app/common/time/clock.h"
#include "app/tunnel/config/rule_set_files.h"
#include "tests/app/api/standin_fixture.h"
#include "tools/operator-standin/route_sets.h"

namespace velmora::tunnel::testing {

namespace si = velmora::standin;
using velmora::testing::processEventsUntil;

// Runs coroutines to their end on the test thread by pumping the event loop, and gives rule-set
// tests the surroundings RuleSetFiles needs. SetUp installs the virtual clock, creates the folders
// and then points the static RuleSetFiles environment at the fixture through lambdas, which read
// its members when called, so a test can change them midway. It also fills the URL map that the
// plain download() uses. RuleSetFiles is reset at both ends because its state is static and would
// otherwise carry over into the next test.
template <typename T>
T runTask(QCoro::Task<T> task) {
  // An optional marks completion by itself and spares T a default constructor.
  std::optional<T> result;
  task.then([&](T value) { result.emplace(std::move(value)); });
  EXPECT_TRUE(processEventsUntil([&] { return result.has_value(); }, 60000));
  return std::move(*result);
}
inline void runTask(QCoro::Task<> task) {
  bool done = false;
  task.then([&] { done = true; });
  EXPECT_TRUE(processEventsUntil([&] { return done; }, 60000));
}

// Returns the first match. A missing header and an empty one both come back as an empty string.
inline std::string headerOf(const si::LoggedRequest& r, const std::string& name) {
  for (const auto& [k, v] : r.headers)
    if (QString::fromStdString(k).compare(QString::fromStdString(name), Qt::CaseInsensitive) == 0)
      return v;
  return {};
}

struct RuleSetFilesTest : api::testing::ApiStandinTest {
  void SetUp() override {
    ApiStandinTest::SetUp();
    // Milliseconds times 1000 gives the microseconds the virtual clock counts in.
    time = std::make_unique<common::VirtualTime>(QDateTime::currentMSecsSinceEpoch() * 1000);
    time->install();
    ASSERT_TRUE(QDir().mkpath(rules()));
    ASSERT_TRUE(QDir().mkpath(assets() + "/rules"));
    RuleSetFiles::resetForTesting();
    auto& env = RuleSetFiles::environment();
    env.ruleSetDir = [this]() -> QCoro::Task<std::optional<QString>> { co_return rules(); };
    // A null pointer stands for "no store"; withStore is looked at on each call.
    env.preferences = [this] { return withStore ? &prefs : nullptr; };
    env.assetsDir = [this] { return assets(); };
    for (const char* name : si::kRuleSetFileNames)
      urls.put(QString::fromLatin1(name), QString::fromStdString(si::ruleSetUrl(name)));
  }
  void TearDown() override {
    RuleSetFiles::resetForTesting();
    time.reset();
    ApiStandinTest::TearDown();
  }

  QString rules() const { return dir.path() + "/rules"; }
  QString assets() const { return dir.path() + "/assets"; }
  QString file(const QString& name) const { return rules() + "/" + name; }
  // The marker text keeps a missing file apart from an empty one in comparisons.
  static QByteArray read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
  }
  static void write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
  }
  int download(const RuleSetUrlMap& map) { return runTask(RuleSetFiles::downloadRuleSets(map)); }
  int download() { return download(urls); }
  // 86,400,000,000 microseconds are exactly 24 hours, the length of the refresh gate.
  void nextDay() { time->setNowMicros(time->nowMicros() + 86'400'000'000LL); }
  std::vector<si::LoggedRequest> ruleRequests() {
    return standin().requests().entries(std::string(si::kApiHost));
  }

  QTemporaryDir dir;
  common::MemoryKeyValueStore prefs;
  bool withStore = true;
  RuleSetUrlMap urls;
};

}  // namespace velmora::tunnel::testing
