// Build settings of the app that its pages read.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace velmora::shell {

class ShellSettings : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The address users write to for help; the same in every language.
  Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

 public:
  using QObject::QObject;
  QString supportEmail() const { return QStringLiteral(VELMORA_SUPPORT_EMAIL); }
};

}  // namespace velmora::shell
