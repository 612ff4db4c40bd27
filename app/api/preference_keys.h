// Keys the API client keeps in the app's key-value store (common::KeyValueStore).
#pragma once

#include <QString>

namespace velmora::api::prefs {

inline const QString kEndpoint = QStringLiteral("tarnwick.velmora.v1.api_endpoint_encoded");
inline const QString kAppOpenCount = QStringLiteral("tarnwick.velmora.v1.app_open_count");
inline const QString kSeedPoolCache = QStringLiteral("tarnwick.velmora.v1.seed_pool_cache");
inline const QString kSeedPoolRefreshedAt =
    QStringLiteral("tarnwick.velmora.v1.seed_pool_refreshed_at");
inline const QString kBootstrapUnsupported =
    QStringLiteral("tarnwick.velmora.v1.bootstrap_unsupported");

}  // namespace velmora::api::prefs
