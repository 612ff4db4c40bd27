// The devices page: the account's signed-in devices against the account's limit, one tile per
// device (the provider's device list model), the detail sheet's values and the removal of a
// device other than this one.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QJSValue>
#include <QVariantMap>
#include <vector>

#include "app/common/controls/curves.h"
#include "app/common/ui/icons.h"
#include "app/screens/account/screen_state.h"

namespace velmora::account {

class DevicesPageState : public velmora::account::ScreenState {
  Q_OBJECT
  QML_ELEMENT
  // The provider's devices (null until it was found).
  Q_PROPERTY(QObject* devices READ devicesModel NOTIFY changed)
  Q_PROPERTY(QString countText READ countText NOTIFY changed)
  Q_PROPERTY(bool loading READ loading NOTIFY changed)
  Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
  Q_PROPERTY(qreal listProgress READ listProgress NOTIFY listProgressChanged)

 public:
  static constexpr int64_t kListAnimationMs = 1200;

  explicit DevicesPageState(QObject* parent = nullptr);

  QObject* devicesModel() const;
  int deviceCount() const;
  QString countText() const;
  bool loading() const { return api() && api()->isLoading(); }
  QString errorMessage() const { return api() ? api()->errorMessageText() : QString(); }
  qreal listProgress() const { return listDriver_.value(); }

  // The opacity of tile `index` at list progress `progress` (the tile also moves down by
  // 20 * (1 - value)).
  Q_INVOKABLE qreal itemValue(int index, qreal progress) const {
    return itemValueAt(index, progress);
  }
  static qreal itemValueAt(int index, qreal progress);

  // Reload (pull and refresh button): a promise that settles when the load has ended.
  Q_INVOKABLE QJSValue reload();
  // The error state's "Retry": starts a load without waiting.
  Q_INVOKABLE void retry();
  // After the sheet has closed: removes the device with this serial.
  Q_INVOKABLE void removeDevice(const QString& serial);
  // Puts the whole serial on the clipboard and says so.
  Q_INVOKABLE void copySerial(const QString& serial);
  Q_INVOKABLE void back();
  // The label and the icon of a device's system text, and its masked serial.
  Q_INVOKABLE QString platformLabel(const QString& system) const;
  Q_INVOKABLE velmora::common::IconGlyph platformGlyph(const QString& system) const;
  Q_INVOKABLE QString maskSerial(const QString& serial) const;

  QCoro::Task<> removeDeviceTask(QString serial);

 signals:
  void listProgressChanged();

 protected:
  void onAttached() override;

 private:
  common::ProgressDriver listDriver_{kListAnimationMs};
};

}  // namespace velmora::account
