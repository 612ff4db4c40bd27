/*
 * Keeps settings in memory as a map and mirrors them to one JSON file. The constructor reads the
 * file once, moves an unusable one aside and starts empty in that case. Every change builds a new
 * map, writes it out whole and is adopted only after the write succeeded, so a failed save leaves
 * memory and file as they were. Values pass through toJson and fromJson, which agree on texts,
 * booleans, signed 64-bit integers and lists of texts.
 */
#include "app/common/storage/json_file_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <limits>
#include <nlohmann/json.hpp>

#include "app/common/json/json_parse.h"

namespace velmora::common {
namespace {

using Json = nlohmann::ordered_json;

Json toJson(const StoredValue& v) {
  return std::visit(
      [](const auto& x) -> Json {
        using T = std::decay_t<decltype(x)>;
        if constexpr (std::is_same_v<T, QString>) {
          return x.toStdString();
        } else if constexpr (std::is_same_v<T, QStringList>) {
          Json arr = Json::array();
          for (const auto& s : x) arr.push_back(s.toStdString());
          return arr;
        } else {
          return x;
        }
      },
      v);
}

// None means the value is of a kind the store does not hold; the constructor then drops that key
// and loads the rest.
std::optional<StoredValue> fromJson(const Json& j) {
  if (j.is_string()) return QString::fromStdString(j.get<std::string>());
  if (j.is_boolean()) return j.get<bool>();
  // An unsigned value above the signed range is not an integer of the store.
  if (j.is_number_unsigned() && j.get<uint64_t>() > uint64_t(std::numeric_limits<int64_t>::max()))
    return std::nullopt;
  // The library counts unsigned numbers as integers too, so the range check has to come first:
  // 9223372036854775807 is kept, while 9223372036854775808 would not fit the signed type.
  if (j.is_number_integer()) return j.get<int64_t>();
  if (j.is_array()) {
    QStringList list;
    for (const auto& item : j) {
      // One entry of another kind rejects the whole list; an empty list is accepted.
      if (!item.is_string()) return std::nullopt;
      list << QString::fromStdString(item.get<std::string>());
    }
    return list;
  }
  return std::nullopt;
}

// A single write may take only part of the data or be interrupted by a signal, so it goes on from
// the bytes already done.
bool writeAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

QString appDataFolder() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  // A relative value is ignored like an empty one, since it would make the folder depend on the
  // working directory.
  if (base.isEmpty() || !QDir::isAbsolutePath(base))
    base = QDir::homePath() + QStringLiteral("/.local/share");
  return base + QStringLiteral("/com.tarnwick.velmora");
}

// An existing folder is narrowed to its owner as well, not just a new one. The result tells only
// whether a folder is there at the end.
bool ensurePrivateFolder(const QString& path) {
  QDir dir(path);
  if (!dir.exists() && !QDir().mkpath(path)) return false;
  ::chmod(QFile::encodeName(path).constData(), 0700);
  return QFileInfo(path).isDir();
}

namespace {

// Reads the settings file: a regular file of at most kMaxSettingsFileBytes. None when there is
// no such file; `refused` says why a file that is there was not read.
std::optional<std::string> readSettingsFile(const QString& path, bool* present, QString* refused) {
  const QByteArray name = QFile::encodeName(path);
  // The link itself is examined, so a dangling symbolic link counts as present and is then refused
  // by the open, not mistaken for a first start.
  struct stat link {};
  *present = ::lstat(name.constData(), &link) == 0;
  if (!*present) return std::nullopt;
  // Non-blocking, so that a FIFO in its place does not hold the start.
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *refused = QStringLiteral("it cannot be opened");
    return std::nullopt;
  }
  std::optional<std::string> text;
  struct stat st {};
  // Asked of the open descriptor, so the answer holds for the very file that is read, even if the
  // path is replaced meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    *refused = QStringLiteral("it is not a regular file");
  } else if (st.st_size > JsonFileStore::kMaxSettingsFileBytes) {
    *refused =
        QStringLiteral("it is larger than %1 bytes").arg(JsonFileStore::kMaxSettingsFileBytes);
  } else {
    std::string data;
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n < 0) *refused = QStringLiteral("it cannot be read");
        break;
      }
      data.append(buffer, static_cast<size_t>(n));
      // The file grew while it was read: the size is checked on what arrives, too.
      if (data.size() > size_t(JsonFileStore::kMaxSettingsFileBytes)) {
        *refused =
            QStringLiteral("it is larger than %1 bytes").arg(JsonFileStore::kMaxSettingsFileBytes);
        break;
      }
    }
    // An empty reason is the mark of success, so the caller must pass refused in empty. Text
    // gathered before an error or past the limit is thrown away.
    if (refused->isEmpty()) text = std::move(data);
  }
  ::close(fd);
  return text;
}

// Words for the log about values that fromJson turned down. The array text fits because a list
// gets here only when some entry is not a text.
const char* kindName(const Json& j) {
  switch (j.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::object:
      return "an object";
    case Json::value_t::array:
      return "a list with entries that are not texts";
    case Json::value_t::number_float:
      return "a real number";
    case Json::value_t::number_unsigned:
      return "an integer above the signed 64-bit range";
    default:
      return "a value of another kind";
  }
}

}  // namespace

JsonFileStore::JsonFileStore(QString path) : path_(std::move(path)) {
  ensurePrivateFolder(QFileInfo(path_).absolutePath());
  bool present = false;
  QString refused;
  const std::optional<std::string> text = readSettingsFile(path_, &present, &refused);
  // No file is the normal first start: the store is empty and nothing is logged.
  if (!present) return;
  std::optional<Json> doc;
  if (text) {
    doc = tryParseJson(*text);
    if (!doc || !doc->is_object()) {
      refused = QStringLiteral("it is not a JSON object (or nested too deep)");
      doc.reset();
    }
  }
  if (!doc) {
    qWarning().noquote() << "[Settings] the settings file is not used:" << refused;
    // Moving the file away keeps its contents from being overwritten by the next save; the time in
    // the name keeps earlier copies apart. setAside_ stays filled only if the move worked.
    setAside_ = path_ + QStringLiteral(".unreadable-") +
                QString::number(QDateTime::currentMSecsSinceEpoch());
    if (QFile::rename(path_, setAside_)) {
      qWarning().noquote() << "[Settings] the settings file could not be read; it was moved to"
                           << setAside_ << "and defaults are used";
    } else {
      qWarning().noquote() << "[Settings] the settings file could not be read and not be moved;"
                           << "defaults are used";
      setAside_.clear();
    }
    return;
  }
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    const QString key = QString::fromStdString(it.key());
    if (auto v = fromJson(it.value())) {
      values_[key] = *v;
    } else {
      // Kept neither now nor at the next write: say so, naming the key.
      qWarning().noquote() << QStringLiteral(
                                  "[Settings] dropped the value of \"%1\" (%2): not a "
                                  "kind the settings keep")
                                  .arg(key, QLatin1String(kindName(it.value())));
    }
  }
}

std::optional<StoredValue> JsonFileStore::value(const QString& key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

QStringList JsonFileStore::keys() const {
  QStringList out;
  for (const auto& [k, v] : values_) out << k;
  return out;
}

// The file is written before memory changes, so value never returns something that failed to be
// saved. Each call rewrites the whole file, even when the value is the same.
bool JsonFileStore::put(const QString& key, StoredValue v) {
  auto next = values_;
  next[key] = std::move(v);
  if (!write(next)) return false;
  values_ = std::move(next);
  return true;
}

bool JsonFileStore::remove(const QString& key) {
  // An unknown key counts as removed, without touching the disk.
  if (!values_.count(key)) return true;
  auto next = values_;
  next.erase(key);
  if (!write(next)) return false;
  values_ = std::move(next);
  return true;
}

bool JsonFileStore::removeWithPrefix(const QString& prefix) {
  auto next = values_;
  std::erase_if(next, [&](const auto& kv) { return kv.first.startsWith(prefix); });
  // Equal sizes mean that nothing matched, so the write is spared. An empty prefix matches every
  // key and clears the store.
  if (next.size() == values_.size()) return true;
  if (!write(next)) return false;
  values_ = std::move(next);
  return true;
}

// Replaces the file in one step: the text goes to a temporary file, is flushed to disk, and is
// then renamed over the target. A reader sees either the old or the new contents, and a crash
// midway leaves the old file in place.
bool JsonFileStore::write(const std::map<QString, StoredValue>& values) {
  Json doc = Json::object();
  for (const auto& [k, v] : values) doc[k.toStdString()] = toJson(v);
  const std::string text = doc.dump(2) + "\n";

  const QByteArray target = QFile::encodeName(path_);
  // It sits beside the target because a rename is atomic only within one file system. The random
  // suffix avoids leftovers of earlier runs, and O_EXCL makes the open fail if the name is taken
  // after all.
  const QByteArray temp =
      target + ".tmp-" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
  const int fd =
      ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    qWarning() << "[Settings] cannot create a temporary settings file:" << strerror(errno);
    return false;
  }
  // The flush must come before the rename; otherwise a power cut could leave the new name pointing
  // at incomplete data.
  bool ok = writeAll(fd, text) && ::fsync(fd) == 0;
  // The close stands first in the condition so that the descriptor is released even after a failed
  // write.
  ok = (::close(fd) == 0) && ok;
  // A hook that returns false abandons the save at the last moment, with the temporary file
  // complete but the target untouched.
  if (ok && beforeRename_) ok = beforeRename_();
  // If the path is a symbolic link, the link itself is replaced, not the file it points to.
  if (ok) ok = ::rename(temp.constData(), target.constData()) == 0;
  if (!ok) {
    qWarning() << "[Settings] saving the settings failed; the previous file is kept";
    ::unlink(temp.constData());
    return false;
  }
  // Make the rename itself durable.
  const int dirFd = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failing to flush the folder is not reported: the new file is already in place, so the save
  // counts as done.
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace velmora::common
