// Whether an item's focus came from the keyboard. A focus ring shows only then: after Tab or
// Backtab (or a shortcut), not after a click or a focus the program set. The window losing and
// regaining activation keeps what the focus was.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace velmora::common {

class KeyboardFocus : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QQuickItem* item READ item WRITE setItem NOTIFY itemChanged)
  Q_PROPERTY(bool active READ active NOTIFY activeChanged)

 public:
  explicit KeyboardFocus(QObject* parent = nullptr);

  QQuickItem* item() const { return item_; }
  void setItem(QQuickItem* item);
  bool active() const { return active_; }

  // What a focus change for `reason` makes of the keyboard flag that held before it.
  static bool fromKeyboard(Qt::FocusReason reason, bool before);

 signals:
  void itemChanged();
  void activeChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setActive(bool active);

  QPointer<QQuickItem> item_;
  bool active_ = false;
  bool keyboard_ = false;  // how the item's last focus came, kept while the window is inactive
};

}  // namespace velmora::common
