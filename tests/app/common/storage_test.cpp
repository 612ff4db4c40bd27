/*
 * Exercises the key-value stores, in memory and in a JSON file, and the choice of the data folder.
 * Most tests write through one store and open a second on the same path, so that what is checked
 * came from the disk and not from the first store's memory. Others put damaged or odd content in
 * the file's place first and then check that the store starts empty, keeps the old content aside
 * and can write again. Each fixture test has a temporary folder of its own.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <limits>

#include "app/common/storage/json_file_store.h"
#include "app/common/storage/key_value_store.h"

namespace velmora::common {
namespace {

// The warnings logged while it lives.
struct WarningCapture {
  // Qt takes a plain function pointer as handler, so the lambda can capture nothing and the lines
  // live in a static list. The list is emptied here, which means only one capture may be in use at
  // a time. Messages below or above warning level are swallowed while it lives.
  WarningCapture() {
    lines().clear();
    previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
          if (type == QtWarningMsg) lines() << text;
        });
  }
  ~WarningCapture() { qInstallMessageHandler(previous); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  QtMessageHandler previous;
};

struct StoreKinds : ::testing::Test {
  QTemporaryDir dir;
  // The "nested" folder does not exist at first, so a store that writes here must create it; tests
  // that place a file by hand make it themselves.
  QString path() const { return dir.path() + "/nested/settings.json"; }
};

void exerciseKinds(KeyValueStore& s) {
  ASSERT_TRUE(s.setString("t", "text ü"));
  ASSERT_TRUE(s.setBool("f", true));
  // This is -(2^53 + 1), which a double cannot hold: a store that passed integers through a double
  // would give back ...992 instead of ...993.
  ASSERT_TRUE(s.setInt("i", -9007199254740993));
  // The empty item in the middle shows that list entries are not dropped or merged.
  ASSERT_TRUE(s.setStringList("l", {"a", "", "c"}));
}

// Takes the store by const reference and expects exactly what exerciseKinds wrote, so the same
// check serves both the memory store and a reopened file.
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
    // The inner scope ends the first store before the file is opened again.
    JsonFileStore s(path());
    exerciseKinds(s);
  }
  JsonFileStore again(path());
  checkKinds(again);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
  // The mask leaves only the permission bits: the file is for its owner alone, and so is the
  // folder the store made.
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
  // One key has gone by name already, so the prefix has "b" left to take; the key outside the
  // prefix must survive both removals.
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

  // A hook that answers false makes the write fail just before the new file would replace the old
  // one, the last moment at which the old content is still in place.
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
  // Three ways to be unusable: broken syntax, valid JSON that is not an object, and no content at
  // all.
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
    // Removing the kept file leaves nothing of this round behind; the settings file written below
    // is truncated by the next round's open.
    kept.remove();
    // The store works on from defaults.
    EXPECT_TRUE(s.setBool("ok", true));
  }
}

TEST_F(StoreKinds, ValuesOfUnknownShapeAreIgnoredOnLoadWithAWarningNamingTheKey) {
  QDir().mkpath(dir.path() + "/nested");
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // 18446744073709551615 is 2^64 - 1, whose bits read as a signed 64-bit number would be -1.
  // 9223372036854775807 is 2^63 - 1, the largest value that still fits.
  f.write(R"({"real": 1.5, "obj": {}, "nothing": null, "mixed": ["a", 1],)"
          R"( "huge": 18446744073709551615, "good": "yes", "big": 9223372036854775807})");
  f.close();
  // The capture must exist before the store, because the file is loaded and the warnings are
  // logged during construction.
  WarningCapture warnings;
  JsonFileStore s(path());
  EXPECT_EQ(s.keys(), (QStringList{"big", "good"}));
  EXPECT_EQ(s.getInt("big"), std::numeric_limits<int64_t>::max());
  // An unsigned value above the signed range is refused, not read as -1.
  EXPECT_FALSE(s.getInt("huge"));
  for (const char* key : {"real", "obj", "nothing", "mixed", "huge"})
    EXPECT_EQ(warnings.lines().filter(QString("\"%1\"").arg(key)).size(), 1)
        << key << ": " << warnings.lines().join('\n').toStdString();
  EXPECT_TRUE(warnings.lines().filter("\"good\"").isEmpty());
}

// What is in the settings file's place decides nothing at the start: only a regular file of a
// bounded size holding a JSON object of a bounded nesting is read; anything else is set aside
// with a warning, the start goes on from defaults, and nothing hangs or grows without bound.
TEST_F(StoreKinds, OnlyARegularBoundedFileIsReadAnythingElseIsSetAside) {
  QDir().mkpath(dir.path() + "/nested");
  const QByteArray name = QFile::encodeName(path());
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  // Each entry builds its obstacle at the settings path when called, not when the table is made,
  // since only one can stand there at a time.
  const Case cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(name.constData(), 0600), 0); }},
      {"a link to a device", [&] { ASSERT_EQ(::symlink("/dev/zero", name.constData()), 0); }},
      {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(path())); }},
      {"a file larger than the bound",
       [&] {
         // Resizing sets the length without writing the content; one byte over the bound is enough
         // to be refused.
         QFile f(path());
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         ASSERT_TRUE(f.resize(JsonFileStore::kMaxSettingsFileBytes + 1));
       }},
      {"ten thousand levels of nesting",
       [&] {
         QFile f(path());
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("{\"a\":" + QByteArray(10000, '[') + QByteArray(10000, ']') + "}");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    WarningCapture warnings;
    JsonFileStore s(path());
    EXPECT_TRUE(s.keys().isEmpty());
    EXPECT_FALSE(s.setAsidePath().isEmpty());
    EXPECT_FALSE(warnings.lines().filter("[Settings]").isEmpty());
    // exists() follows links, so a link whose target is missing would look like an empty place;
    // isSymLink() catches that.
    EXPECT_FALSE(QFileInfo::exists(path()) || QFileInfo(path()).isSymLink());
    // The store works on from defaults, in a regular file of its own.
    EXPECT_TRUE(s.setBool("ok", true));
    EXPECT_TRUE(QFileInfo(path()).isFile());
    JsonFileStore again(path());
    EXPECT_EQ(again.getBool("ok"), true);
    // Both the new settings file and what was set aside are cleared, so the next obstacle can be
    // made at the same path. A folder needs a recursive removal, everything else a plain one.
    QFile::remove(path());
    QFileInfo aside(s.setAsidePath());
    if (aside.isDir())
      QDir(s.setAsidePath()).removeRecursively();
    else
      QFile::remove(s.setAsidePath());
  }
}

TEST(AppDataFolder, FollowsXdgDataHome) {
  const QByteArray before = qgetenv("XDG_DATA_HOME");
  // An unset variable and an empty one both read as an empty array, so whether it was set is
  // remembered separately for the restore at the end.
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
