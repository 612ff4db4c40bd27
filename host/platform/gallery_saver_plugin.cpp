/*
 * Saves a picture sent by the app as a new file in one gallery folder and answers with its path.
 * The handler checks the arguments, then the save step recognises the format by the first bytes,
 * creates the folder and looks for a free file name. A refused picture or name touches nothing on
 * disk, and a failure comes back as an error code that the handler turns into the app's error.
 */
#include "host/platform/gallery_saver_plugin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/host_log.h"
#include "host/utf8.h"

namespace velmora::host {
namespace {

constexpr int kMaxNameAttempts = 1000;

class GallerySaverPlugin : public HostPlugin {
 public:
  GallerySaverPlugin(engine::BinaryMessenger* messenger, QString folder)
      : channel_(messenger, kGallerySaverChannel), folder_(std::move(folder)) {
    channel_.setMethodCallHandler(
        [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
          Handle(call, *result);
        });
  }
  ~GallerySaverPlugin() override { channel_.setMethodCallHandler({}); }

 private:
  void Handle(const engine::MethodCall& call, engine::MethodResult& result) {
    if (call.method != "saveImage") {
      result.notImplemented();
      return;
    }
    const engine::EncodableValue* bytesValue = call.arguments.find("bytes");
    const auto* bytes = bytesValue ? bytesValue->getIf<std::vector<uint8_t>>() : nullptr;
    if (bytes == nullptr) {
      result.error("invalid_image", "Picture bytes are required");
      return;
    }
    QString baseName;
    // A missing or null name leaves baseName empty, and the save step then builds one from the
    // time. An empty text is not the same: it is refused as invalid_name.
    if (const auto* nameValue = call.arguments.find("name"); nameValue && !nameValue->isNull()) {
      const auto* name = nameValue->getIf<std::string>();
      if (name == nullptr || !IsValidUtf8(*name) ||
          !IsSafeImageBaseName(QString::fromStdString(*name))) {
        result.error("invalid_name", "The picture name may hold only letters, digits, - and _");
        return;
      }
      baseName = QString::fromStdString(*name);
    }
    std::string errorCode;
    const auto path = SaveImageToFolder(folder_, *bytes, baseName, &errorCode);
    if (!path) {
      result.error(errorCode, errorCode == "invalid_image" ? "Only PNG and JPEG pictures are saved"
                                                           : "The picture could not be saved");
      return;
    }
    HostLog(QStringLiteral("[GallerySaver] saved %1 bytes").arg(bytes->size()));
    result.success(engine::EncodableMap{{"path", path->toStdString()}});
  }

  engine::MethodChannel channel_;
  QString folder_;
};

}  // namespace

std::optional<QString> ImageExtension(std::span<const uint8_t> bytes) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  const auto startsWith = [&](std::span<const uint8_t> signature) {
    // Strictly longer than the signature: this keeps the comparison inside the data and turns away
    // a bare signature, so the eight PNG bytes with nothing after them are no picture.
    return bytes.size() > signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin());
  };
  if (startsWith(kPng)) return QStringLiteral("png");
  if (startsWith(kJpeg)) return QStringLiteral("jpg");
  return std::nullopt;
}

bool IsSafeImageBaseName(const QString& name) {
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  return pattern.match(name).hasMatch();
}

QString DefaultGalleryFolder() {
  QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
  if (pictures.isEmpty()) pictures = QDir::homePath() + QStringLiteral("/Pictures");
  return pictures + QStringLiteral("/Velmora");
}

// errorCode must not be null: it is written on every path and ends up empty only on success.
std::optional<QString> SaveImageToFolder(const QString& folder, std::span<const uint8_t> bytes,
                                         const QString& baseName, std::string* errorCode) {
  const auto extension = ImageExtension(bytes);
  if (!extension) {
    *errorCode = "invalid_image";
    return std::nullopt;
  }
  if (!baseName.isEmpty() && !IsSafeImageBaseName(baseName)) {
    *errorCode = "invalid_name";
    return std::nullopt;
  }
  *errorCode = "save_failed";
  QDir dir(folder);
  // An empty folder is tested first because QDir would take it as the current directory. mkpath
  // creates missing parents and also succeeds when the folder exists.
  if (folder.isEmpty() || !dir.mkpath(QStringLiteral("."))) return std::nullopt;

  const QString stem = baseName.isEmpty()
                           ? QStringLiteral("velmora-") + QDateTime::currentDateTime().toString(
                                                              QStringLiteral("yyyyMMdd-HHmmss"))
                           : baseName;
  // With the stem cat and a PNG, the names tried are cat.png, cat-1.png and so on to cat-999.png;
  // if all are taken the save fails. Two unnamed pictures saved within one second share a stem and
  // part here.
  for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
    const QString fileName = (attempt == 0 ? stem : stem + QStringLiteral("-%1").arg(attempt)) +
                             QLatin1Char('.') + *extension;
    QFile file(dir.filePath(fileName));
    // NewOnly: an existing picture is never replaced, even when it appears meanwhile.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
      // A taken name leads to the next number. Any other failure, such as a folder without write
      // permission, would repeat for each name, so it ends the search.
      if (file.exists()) continue;
      return std::nullopt;
    }
    const qint64 size = static_cast<qint64>(bytes.size());
    // The flush brings out a late write error, such as a full disk, while it can still be
    // reported; the partial picture is then removed.
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.flush()) {
      file.close();
      file.remove();
      return std::nullopt;
    }
    file.close();
    errorCode->clear();
    return QFileInfo(file).absoluteFilePath();
  }
  return std::nullopt;
}

std::unique_ptr<HostPlugin> RegisterGallerySaverPlugin(engine::PluginRegistrar* registrar,
                                                       const QString& folder) {
  return std::make_unique<GallerySaverPlugin>(registrar->messenger(),
                                              folder.isEmpty() ? DefaultGalleryFolder() : folder);
}

}  // namespace velmora::host
