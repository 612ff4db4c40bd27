// The two providers as QML sees them: typed properties of the module Velmora.State on a root
// object (no context properties), and bindings that follow the one `changed()` signal.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <memory>

#include "app/api/api_client.h"
#include "app/api/network_manager.h"
#include "app/api/service/api_service.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/storage/key_value_store.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "tests/support/event_loop.h"

Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)

namespace velmora::state {
namespace {

QCoro::Task<QVariantMap> identity() { co_return QVariantMap{{"serial", "s"}}; }

TEST(QmlExposure, BindingsFollowTheStoreAndTheProvider) {
  common::MemoryKeyValueStore prefs;
  prefs.setString(QStringLiteral("tarnwick.velmora.v1.selected_zone"), QStringLiteral("Japan"));
  AppStateStoreDeps deps;
  deps.preferences = &prefs;
  deps.deviceIdentity = identity;
  AppStateStore store(std::move(deps));
  api::NetworkManager network;
  api::ApiClient client(network);
  api::ApiService service(client);
  ApiProvider provider(service);
  provider.attachStore(&store);

  // The screens' look-up recognises both.
  EXPECT_TRUE(common::Providers::fits(&provider, common::Providers::Kind::Api));
  EXPECT_TRUE(common::Providers::fits(&store, common::Providers::Kind::Settings));

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData(R"(
    import QtQml
    import Velmora.State
    QtObject {
      required property AppStateStore store
      required property ApiProvider provider
      property bool dark: store.themeMode === AppStateStore.Dark
      property string zone: provider.selectedNodeLabel
      property bool signedIn: provider.isLoggedIn
      property var zoneFromStore: store.selectedZone
    })",
                    QUrl());
  std::unique_ptr<QObject> root(component.createWithInitialProperties(
      {{"store", QVariant::fromValue(&store)}, {"provider", QVariant::fromValue(&provider)}}));
  ASSERT_TRUE(root) << component.errorString().toStdString();
  EXPECT_EQ(root->property("zone").toString(), "Auto");
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return store.isReady(); }));
  EXPECT_EQ(root->property("zone").toString(), "Japan");
  EXPECT_EQ(root->property("zoneFromStore").toString(), "Japan");
  EXPECT_FALSE(root->property("dark").toBool());
  store.toggleTheme();
  EXPECT_TRUE(root->property("dark").toBool());
  EXPECT_FALSE(root->property("signedIn").toBool());
}

}  // namespace
}  // namespace velmora::state
