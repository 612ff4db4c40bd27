// The two providers as QML sees them: typed properties of the module Velmora.State on a root
// object (no context properties), and bindings that follow the one `changed()` signal.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>

#include "app/api/api_client.h"
#include "app/api/network_manager.h"
#include "app/api/service/api_service.h"
#include "app/common/models/record_list_model.h"
#include "app/common/providers/provider_lookup.h"
#include "app/common/storage/key_value_store.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "tests/support/event_loop.h"

// Statically linked QML plugins must be referenced explicitly, or the linker may drop them and the
// imports below fail. The macros stand at global scope because they refer to plugin symbols
// declared there.
Q_IMPORT_QML_PLUGIN(Velmora_StatePlugin)
Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)

namespace velmora::state {
namespace {

// Finishes without suspending and returns a fixed map, so the store's load needs no device
// information from the platform.
QCoro::Task<QVariantMap> identity() { co_return QVariantMap{{"serial", "s"}}; }

// The root object is created before the store has loaded and is never written to afterwards; each
// new value read from it must therefore have come through a binding.
TEST(QmlExposure, BindingsFollowTheStoreAndTheProvider) {
  common::MemoryKeyValueStore prefs;
  // The key is spelled out instead of taken from a constant, so a change to the stored name would
  // leave the zone at "Auto" and fail this test.
  prefs.setString(QStringLiteral("tarnwick.velmora.v1.selected_zone"), QStringLiteral("Japan"));
  AppStateStoreDeps deps;
  deps.preferences = &prefs;
  deps.deviceIdentity = identity;
  // Declared ahead of the engine and root, so that destruction in reverse order removes the QML
  // objects before the providers their bindings read.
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
  // Module imports are resolved below this resource path, so it has to be added before the
  // component is given its source.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  // The typed properties and the enum value AppStateStore.Dark only resolve if the module
  // registers both classes; a missing registration shows up as a creation error.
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
  // Required properties have to be supplied at creation; setting them on the finished object would
  // be too late, and creation would fail with a null root.
  std::unique_ptr<QObject> root(component.createWithInitialProperties(
      {{"store", QVariant::fromValue(&store)}, {"provider", QVariant::fromValue(&provider)}}));
  ASSERT_TRUE(root) << component.errorString().toStdString();
  // Although "Japan" is already in the preferences, the binding still shows the unloaded state,
  // because the event loop has not yet run the load.
  EXPECT_EQ(root->property("zone").toString(), "Auto");
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return store.isReady(); }));
  EXPECT_EQ(root->property("zone").toString(), "Japan");
  EXPECT_EQ(root->property("zoneFromStore").toString(), "Japan");
  // Checked before the toggle too, so that the true afterwards proves the binding was evaluated
  // again.
  EXPECT_FALSE(root->property("dark").toBool());
  store.toggleTheme();
  EXPECT_TRUE(root->property("dark").toBool());
  EXPECT_FALSE(root->property("signedIn").toBool());
}

// The look-up from QML hands out the providers as their own types, and the lists are models: a
// view keeps its delegates when a list is reloaded and shows the changed fields.
TEST(QmlExposure, TheLookUpIsTypedAndListViewsKeepTheirDelegatesAcrossAReload) {
  common::MemoryKeyValueStore prefs;
  AppStateStoreDeps deps;
  deps.preferences = &prefs;
  deps.deviceIdentity = identity;
  AppStateStore store(std::move(deps));
  api::NetworkManager network;
  api::ApiClient client(network);
  api::ApiService service(client);
  ApiProvider provider(service);
  provider.attachStore(&store);
  // The look-up is one instance shared by the whole process, so registrations left by another test
  // are dropped before these are made.
  common::Providers::instance()->clear();
  common::Providers::instance()->provide(&provider);
  common::Providers::instance()->provide(&store);
  // The delegate below reads "name" as a role of its own but takes the price from model.record, so
  // both ways of reaching a field are tested.
  common::RecordListModel list({"id", "name", "price"});
  list.setRecords(Json::parse(R"([{"id": "a", "name": "Monthly", "price": 999},
                                 {"id": "b", "name": "Yearly", "price": 7199}])"));

  QQmlEngine engine;
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  // The look-ups are made two ways: by functions that start from an item, and by plain properties
  // of Providers. The counts fall back to -1, which tells a missing provider from an empty list.
  component.setData(R"(
    import QtQuick
    import Velmora.State
    Window {
      id: root
      required property var items
      property ApiProvider api: Providers.findApiProvider(view)
      property AppStateStore settings: Providers.findSettingsProvider(view)
      property ApiProvider currentApi: Providers.api
      property AppStateStore currentSettings: Providers.settings
      property int productCount: api ? api.products.count : -1
      property int orderCount: api ? api.orders.count : -1
      width: 200; height: 200
      ListView {
        id: view
        objectName: "view"
        anchors.fill: parent
        model: root.items
        delegate: Item {
          objectName: "row-" + model.id
          property string name: model.name
          property int price: model.record.price
          width: 200; height: 20
        }
      }
    })",
                    QUrl());
  std::unique_ptr<QObject> root(
      component.createWithInitialProperties({{"items", QVariant::fromValue(&list)}}));
  ASSERT_TRUE(root) << component.errorString().toStdString();
  auto* window = qobject_cast<QQuickWindow*>(root.get());
  ASSERT_TRUE(window);
  // The view creates its delegates once it is laid out in a shown window and events are processed,
  // which is why the rows are awaited further down.
  window->show();
  EXPECT_EQ(root->property("api").value<ApiProvider*>(), &provider);
  EXPECT_EQ(root->property("settings").value<AppStateStore*>(), &store);
  // The typed properties follow the registrations, whatever their scope.
  EXPECT_EQ(root->property("currentApi").value<ApiProvider*>(), &provider);
  EXPECT_EQ(root->property("currentSettings").value<AppStateStore*>(), &store);
  // Withdrawing must reach the binding as null. Registering again under a scope object that is
  // unrelated to the window must still bring the provider back.
  common::Providers::instance()->withdraw(&provider);
  EXPECT_EQ(root->property("currentApi").value<ApiProvider*>(), nullptr);
  QObject scope;
  common::Providers::instance()->provide(&provider, &scope);
  EXPECT_EQ(root->property("currentApi").value<ApiProvider*>(), &provider);
  // Zero rather than -1 means that the provider was found and its lists are empty.
  EXPECT_EQ(root->property("productCount").toInt(), 0);
  EXPECT_EQ(root->property("orderCount").toInt(), 0);

  auto* view = root->findChild<QQuickItem*>(QStringLiteral("view"));
  ASSERT_TRUE(view);
  // A ListView parents its delegates to its content item, so they are searched for there by object
  // name. Null means that the row does not exist yet, which the waits rely on.
  auto row = [&](const char* id) -> QQuickItem* {
    auto* content = view->property("contentItem").value<QQuickItem*>();
    for (QQuickItem* item : content->childItems())
      if (item->objectName() == QString("row-") + id) return item;
    return nullptr;
  };
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return row("a") && row("b"); }));
  // These pointers serve as identities: a delegate destroyed and rebuilt by the reload would
  // normally have another address.
  QQuickItem* first = row("a");
  QQuickItem* second = row("b");
  EXPECT_EQ(second->property("name").toString(), "Yearly");

  // One record stays equal, one changes name and price, and one is new, so the reload covers
  // keeping, updating and inserting at once.
  list.setRecords(Json::parse(R"([{"id": "a", "name": "Monthly", "price": 999},
                                 {"id": "b", "name": "Yearly+", "price": 6999},
                                 {"id": "c", "name": "Weekly", "price": 299}])"));
  // The new row's appearance shows that the view has handled the reload; comparing pointers
  // earlier could pass merely because nothing had happened yet.
  ASSERT_TRUE(velmora::testing::processEventsUntil([&] { return row("c") != nullptr; }));
  EXPECT_EQ(row("a"), first);
  EXPECT_EQ(row("b"), second);
  EXPECT_EQ(second->property("name").toString(), "Yearly+");
  EXPECT_EQ(second->property("price").toInt(), 6999);
  // The registered objects live on this function's stack, so the shared look-up must let go of
  // them before they are destroyed.
  common::Providers::instance()->clear();
}

}  // namespace
}  // namespace velmora::state
