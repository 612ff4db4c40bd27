// Parts of the shell that the pages show but do not own: the notice bell in a page header and
// the share-bonus sheet that a bonus card opens. The shell, which knows every screen, sets them
// once its root view is built; a page shows a part when it is set and leaves its place empty
// otherwise (a page loaded on its own, as in a page test).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQmlComponent>

namespace velmora::common {

class ShellParts : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QQmlComponent* noticeBell READ noticeBell WRITE setNoticeBell NOTIFY changed)
  Q_PROPERTY(
      QQmlComponent* shareBonusSheet READ shareBonusSheet WRITE setShareBonusSheet NOTIFY changed)

 public:
  explicit ShellParts(QObject* parent = nullptr) : QObject(parent) {}

  QQmlComponent* noticeBell() const { return noticeBell_; }
  void setNoticeBell(QQmlComponent* component);
  // Made with the properties bonus, api and rightToLeft; it opens itself with open().
  QQmlComponent* shareBonusSheet() const { return shareBonusSheet_; }
  void setShareBonusSheet(QQmlComponent* component);

 signals:
  void changed();

 private:
  QPointer<QQmlComponent> noticeBell_;
  QPointer<QQmlComponent> shareBonusSheet_;
};

}  // namespace velmora::common
