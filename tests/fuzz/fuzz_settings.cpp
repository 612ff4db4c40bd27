// The settings loader takes any file: it loads what it keeps, sets the rest aside with a
// warning, and the store it gives writes and reloads.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/common/storage/json_file_store.h"

using velmora::common::JsonFileStore;

namespace {

QTemporaryDir* folder = nullptr;

void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qInstallMessageHandler(quiet);
  folder = new QTemporaryDir();  // removed at exit
  std::atexit([] { delete folder; });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = folder->path() + QStringLiteral("/settings.json");
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
  }
  {
    JsonFileStore store(path);
    for (const QString& key : store.keys()) (void)store.value(key);
    if (!store.setString(QStringLiteral("fuzz"), QStringLiteral("kept"))) __builtin_trap();
    JsonFileStore again(path);
    if (again.getString(QStringLiteral("fuzz")) != QStringLiteral("kept")) __builtin_trap();
    if (!store.setAsidePath().isEmpty()) QFile::remove(store.setAsidePath());
  }
  QFile::remove(path);
  return 0;
}
