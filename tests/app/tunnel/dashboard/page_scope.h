// What the dashboard's state tests over the provider share: a page item in the catalogue's
// scope (the state's texts come from it and the message bar shows on it), and a record of what
// the bar showed.
#pragma once

#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QStringList>
#include <QUrl>
#include <memory>

#include "app/common/messenger/qrk_messenger.h"

namespace velmora::dashboard::testing {

// A page item in the app's catalogue scope; null when it could not be made (`error` says why).
inline std::unique_ptr<QObject> makeCataloguePage(QQmlEngine& engine, QString* error = nullptr) {
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  QQmlComponent component(&engine);
  component.setData(
      "import QtQuick\nimport Velmora.L10n\nItem { property string t: L10n.connected }", QUrl());
  std::unique_ptr<QObject> page(component.create());
  if (!page && error) *error = component.errorString();
  return page;
}

// The bar, emptied, shows on `page`; each new message it shows is added to `messages` (one that
// stays on is not added again). Disconnect the connection before `messages` goes.
inline QMetaObject::Connection recordBarMessages(QObject* page, QStringList& messages) {
  auto* bar = common::QrkMessenger::instance();
  bar->reset();
  bar->registerRoot(page);
  return QObject::connect(bar, &common::QrkMessenger::changed, [bar, &messages] {
    const QString m = bar->barMessage();
    if (!m.isEmpty() && (messages.isEmpty() || messages.last() != m)) messages << m;
  });
}

}  // namespace velmora::dashboard::testing
