#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/common/storage/json_file_store.h"
#include "app/common/storage/key_value_store.h"

namespace velmora::common {
namespace {

struct StoreKinds : ::testing::Test {
  QTemporaryDir dir;
  QString path() const { return dir.path() + "/nested/settings.json"; }
};

void exerciseKinds(KeyValueStore& s) {
  ASSERT_TRUE(s.setString("t", "text ü"));
  ASSERT_TRUE(s.setBool("f", true));
  ASSERT_TRUE(s.setInt("i", -9007199254740993));
  ASSERT_TRUE(s.setStringList("l", {"a", "", "c"}));
}

void checkKinds(const KeyValueStore& s) {
  EXPECT_EQ(s.getString("t"), "text ü");
  EXPECT_EQ(s.getBool("f"), true);
  EXPECT_EQ(s.getInt("i"), -9007199254740993);
  EXPECT_EQ(s.getStringList("l"), (QStringList{"a", "", "c"}));
  // A value of another kind reads as missing.
  EXPECT_FALSE(s.getInt("t"));
  EXPECT_FALSE(s.getString("f"));
  EXPECT_FALSE(s.getBool("i"));
  EXPECT_FALSE(s.getString("l"));
  EXPECT_FALSE(s.getString("absent"));
}

TEST_F(StoreKinds, MemoryStoreKeepsEveryKind) {
  MemoryKeyValueStore s;
  exerciseKinds(s);
  checkKinds(s);
}

TEST_F(StoreKinds, FileStoreRoundTripsAcrossReopen) {
  {
    JsonFileStore s(path());
    exerciseKinds(s);
  }
  JsonFileStore again(path());
  checkKinds(again);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(QFile::encodeName(dir.path() + "/nested").constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(StoreKinds, RemoveAndPrefixRemoval) {
  JsonFileStore s(path());
  s.setString("tarnwick.velmora.v1.a", "1");
  s.setString("tarnwick.velmora.v1.b", "2");
  s.setString("rule_set_etag", "x");
  ASSERT_TRUE(s.remove("tarnwick.velmora.v1.a"));
  ASSERT_TRUE(s.removeWithPrefix("tarnwick.velmora.v1."));
  JsonFileStore again(path());
  EXPECT_EQ(again.keys(), QStringList{"rule_set_etag"});
}

TEST_F(StoreKinds, AFailedWriteLeavesTheOldFileWhole) {
  JsonFileStore s(path());
  ASSERT_TRUE(s.setString("k", "old"));
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();

  s.setBeforeRenameHookForTesting([] { return false; });
  EXPECT_FALSE(s.setString("k", "new"));
  EXPECT_EQ(s.getString("k"), "old");  // memory matches the disk
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  // No temporary file is left behind.
  EXPECT_EQ(QDir(dir.path() + "/nested").entryList(QDir::Files), QStringList{"settings.json"});
}

TEST_F(StoreKinds, AnUnreadableFileIsSetAsideNotDeleted) {
  QDir().mkpath(dir.path() + "/nested");
  for (const QByteArray& junk : {QByteArray("{not json"), QByteArray("[1,2]"), QByteArray("")}) {
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(junk);
    f.close();
    JsonFileStore s(path());
    EXPECT_TRUE(s.keys().isEmpty());
    ASSERT_FALSE(s.setAsidePath().isEmpty()) << junk.toStdString();
    QFile kept(s.setAsidePath());
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), junk);
    kept.remove();
    // The store works on from defaults.
    EXPECT_TRUE(s.setBool("ok", true));
  }
}

TEST_F(StoreKinds, ValuesOfUnknownShapeAreIgnoredOnLoad) {
  QDir().mkpath(dir.path() + "/nested");
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(R"({"real": 1.5, "obj": {}, "mixed": ["a", 1], "good": "yes"})");
  f.close();
  JsonFileStore s(path());
  EXPECT_EQ(s.keys(), QStringList{"good"});
}

TEST(AppDataFolder, FollowsXdgDataHome) {
  const QByteArray before = qgetenv("XDG_DATA_HOME");
  const bool had = qEnvironmentVariableIsSet("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", "/tmp/xdg-test");
  EXPECT_EQ(appDataFolder(), "/tmp/xdg-test/com.tarnwick.velmora");
  qputenv("XDG_DATA_HOME", "relative/path");  // not absolute: ignored
  EXPECT_EQ(appDataFolder(), QDir::homePath() + "/.local/share/com.tarnwick.velmora");
  // The rest of the program keeps the test run's folder.
  had ? qputenv("XDG_DATA_HOME", before) : qunsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace velmora::common
