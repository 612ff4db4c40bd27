/*
 * Tests the localisation singleton through a real QML engine. SetUp creates an inline object whose
 * properties are bound to singleton properties and to method calls on its messages. The tests read
 * those properties, switch the locale from C++ and read them again, so a binding that fails to
 * update shows as an old text.
 */
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <memory>

#include "app/l10n/l10n.h"

// In a static build nothing else refers to the plugin, so without this import the linker could
// drop it and the QML import would fail.
Q_IMPORT_QML_PLUGIN(Velmora_L10nPlugin)

namespace {

// Qt keeps references to argc and argv for as long as the application object lives, so they are
// static too. The first call creates the object and later calls return the same one.
QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "l10n_qml_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication instance(argc, argv);
  return instance;
}

class L10nQmlTest : public testing::Test {
 protected:
  void SetUp() override {
    app();
    engine_ = std::make_unique<QQmlEngine>();
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(engine_.get());
    component.setData(R"(
      import QtQml
      import Velmora.L10n
      QtObject {
        property string cancel: L10n.cancel
        property string locale: L10n.localeName
        property string ago: L10n.messages.daysAgo(3)
        property string days: L10n.messages.dayUnit(1)
        property string pair: L10n.messages.promoCodeApplied("AB12CD34", 15)
        property string logout: L10n.messages.lateBound("logout")
      })",
                      QUrl(QStringLiteral("inline.qml")));
    // create() returns null if the QML has an error, and the ASSERT then prints the reason and
    // keeps the test body from running.
    root_.reset(component.create());
    ASSERT_TRUE(root_) << component.errorString().toStdString();
    // The engine owns the singleton, so this pointer is only borrowed and must not be deleted.
    l10n_ = engine_->singletonInstance<L10n*>(qmlTypeId("Velmora.L10n", 1, 0, "L10n"));
    ASSERT_NE(l10n_, nullptr);
  }

  std::string prop(const char* name) const {
    return root_->property(name).toString().toStdString();
  }

  std::unique_ptr<QQmlEngine> engine_;
  // Declared after the engine, so it is destroyed before it.
  std::unique_ptr<QObject> root_;
  L10n* l10n_ = nullptr;
};

TEST_F(L10nQmlTest, StartsInEnglishWithPropertiesAndMethods) {
  EXPECT_EQ(prop("cancel"), "Cancel");
  EXPECT_EQ(prop("locale"), "en");
  EXPECT_EQ(prop("ago"), "3d ago");
  EXPECT_EQ(prop("days"), "day");
  EXPECT_EQ(prop("pair"), "Applied AB12CD34 (15% off)");
  EXPECT_EQ(prop("logout"), "Logout");
  ASSERT_NE(AppLocalizations::of(root_.get()), nullptr);
  EXPECT_EQ(AppLocalizations::of(root_.get())->localeName(), u"en");
  EXPECT_EQ(AppLocalizations::of(nullptr), nullptr);
  QObject orphan;  // not created by any engine: no scope
  EXPECT_EQ(AppLocalizations::of(&orphan), nullptr);
}

TEST_F(L10nQmlTest, ChangesTogetherOnceWhenTheLanguageChanges) {
  QSignalSpy spy(l10n_, &L10n::changed);
  EXPECT_TRUE(l10n_->setLocale(QStringLiteral("zh-Hant-SG")));
  // One signal covers the whole switch. The region decides here: a tag with traditional script but
  // region SG ends at zh_SG.
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(prop("locale"), "zh_SG");
  EXPECT_EQ(AppLocalizations::of(root_.get())->localeName(), u"zh_SG");
  EXPECT_EQ(root_->property("cancel").toString(), l10n_->catalogue()->cancel());

  // The same class again is no change.
  EXPECT_TRUE(l10n_->setLocale(QStringLiteral("zh_SG")));
  EXPECT_EQ(spy.count(), 1);

  // An unsupported locale leaves the scope without a catalogue.
  EXPECT_FALSE(l10n_->setLocale(QStringLiteral("nl")));
  EXPECT_EQ(spy.count(), 2);
  EXPECT_FALSE(l10n_->available());
  EXPECT_EQ(prop("cancel"), "");
  EXPECT_EQ(prop("ago"), "");
  EXPECT_EQ(prop("logout"), "");
  EXPECT_EQ(AppLocalizations::of(root_.get()), nullptr);

  // Regional English is served by the English catalogue. The bindings must recover after the time
  // without one.
  EXPECT_TRUE(l10n_->setLocale(QStringLiteral("en_GB")));
  EXPECT_EQ(spy.count(), 3);
  EXPECT_EQ(prop("cancel"), "Cancel");
  EXPECT_EQ(prop("ago"), "3d ago");
}

}  // namespace
