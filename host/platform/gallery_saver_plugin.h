// Gallery saver: writes a PNG or JPEG picture the app made (a QR share card, for example) into
// the user's pictures folder, under "Velmora", with a file name the host chooses.
//
// Channel "tarnwick/gallery_saver" (standard method codec):
//   "saveImage" {"bytes": byte list, "name": optional base name of letters, digits, "-" and "_",
//                at most 64}
//       -> {"path": the saved file}; the extension follows the picture's format and an existing
//          file is never overwritten (a counter is added).
//       errors: "invalid_image" (no bytes, or neither PNG nor JPEG), "invalid_name",
//               "save_failed".
#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <span>

#include "host/platform/host_plugin.h"

namespace velmora::host {

inline constexpr char kGallerySaverChannel[] = "tarnwick/gallery_saver";
inline constexpr char kGallerySaverPluginName[] = "GallerySaverPlugin";

// "png" or "jpg" from the picture's signature; missing for anything else.
std::optional<QString> ImageExtension(std::span<const uint8_t> bytes);

// Whether an app-given base name may become part of a file name.
bool IsSafeImageBaseName(const QString& name);

// ~/Pictures/Velmora (the desktop's pictures folder when it names one).
QString DefaultGalleryFolder();

// Saves into `folder`, creating it. Returns the path, or missing with `errorCode` set.
std::optional<QString> SaveImageToFolder(const QString& folder, std::span<const uint8_t> bytes,
                                         const QString& baseName, std::string* errorCode);

std::unique_ptr<HostPlugin> RegisterGallerySaverPlugin(engine::PluginRegistrar* registrar,
                                                       const QString& folder = {});

}  // namespace velmora::host
