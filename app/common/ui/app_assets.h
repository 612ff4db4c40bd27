// Where the app's asset folder is (images, the icon font), and URLs of the files in it.
// The shell sets the folder from the project it was loaded from; otherwise it is
// $VELMORA_ASSETS_DIR, else the folder "assets" beside the binary that holds this code.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QUrl>

namespace velmora::common {

class AppAssets : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QString dir READ dir NOTIFY changed)

 public:
  static AppAssets* instance();
  static AppAssets* create(QQmlEngine*, QJSEngine*);

  static QString dir();
  static void setDir(const QString& dir);
  // A file URL of `relativePath` ("logo.png", "fonts/fa-solid-900.ttf") inside the folder.
  Q_INVOKABLE static QUrl url(const QString& relativePath);
  static QString path(const QString& relativePath);

 signals:
  void changed();

 private:
  // Only through instance()/create(): one object for the whole process.
  explicit AppAssets(QObject* parent = nullptr) : QObject(parent) {}
};

}  // namespace velmora::common
