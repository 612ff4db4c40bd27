// The app's one message bar: success, error, warning and info messages shown floating at the
// bottom of the window, one at a time. A new message drops the waiting ones and closes the bar on
// screen; the next bar appears when the closing one has gone. The queue, the phases and every
// timer live here (on the app's timer source); the QML MessageBarHost only draws the current bar.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/common/time/clock.h"
#include "app/common/ui/icons.h"
#include "app/common/ui/theme.h"

namespace velmora::common {

namespace qrk_messenger_type {
Q_NAMESPACE
QML_NAMED_ELEMENT(QrkMessengerType)
enum QrkMessengerType { Success, Error, Warning, Info };
Q_ENUM_NS(QrkMessengerType)
}  // namespace qrk_messenger_type
using QrkMessengerType = qrk_messenger_type::QrkMessengerType;

// "QrkMessengerType.success" ...
QString toString(QrkMessengerType type);

// Background, text/icon colour and icon of a level under a colour scheme.
struct MessengerLevelStyle {
  QColor background;
  QColor content;
  IconGlyph icon;
};
MessengerLevelStyle messengerLevelStyle(QrkMessengerType type, const ThemeColors& colors);

struct MessengerAction {
  QString label;
  std::function<void()> callback;
};

class QrkMessenger : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool barVisible READ barVisible NOTIFY changed)
  Q_PROPERTY(int barId READ barId NOTIFY changed)
  Q_PROPERTY(Phase barPhase READ barPhase NOTIFY changed)
  Q_PROPERTY(QString barMessage READ barMessage NOTIFY changed)
  Q_PROPERTY(int barLevel READ barLevel NOTIFY changed)
  Q_PROPERTY(QColor barBackground READ barBackground NOTIFY changed)
  Q_PROPERTY(QColor barContent READ barContent NOTIFY changed)
  Q_PROPERTY(velmora::common::IconGlyph barIcon READ barIcon NOTIFY changed)
  Q_PROPERTY(bool barHasAction READ barHasAction NOTIFY changed)
  Q_PROPERTY(QString barActionLabel READ barActionLabel NOTIFY changed)
  Q_PROPERTY(int barDuration READ barDuration NOTIFY changed)
  Q_PROPERTY(int queuedCount READ queuedCount NOTIFY changed)
  Q_PROPERTY(int enterDuration READ enterDuration CONSTANT)
  Q_PROPERTY(int exitDuration READ exitDuration CONSTANT)
  Q_PROPERTY(QObject* rootContext READ rootContext NOTIFY changed)

 public:
  enum Phase { Hidden, Entering, Shown, Closing };
  Q_ENUM(Phase)

  static constexpr int kEnterMs = 250;
  static constexpr int kExitMs = 250;
  static constexpr int kSuccessMs = 2500;
  static constexpr int kErrorMs = 2500;
  static constexpr int kWarningMs = 2500;
  static constexpr int kInfoMs = 1500;

  static QrkMessenger* instance();
  static QrkMessenger* create(QQmlEngine*, QJSEngine*);

  // The app's root item: the context used when a caller gives none. Registered once by the root
  // view; a later registration replaces it.
  Q_INVOKABLE void registerRoot(QObject* root);
  QObject* rootContext() const { return root_; }

  // The general form; every level function goes through it.
  void show(QObject* context, const QString& message, QrkMessengerType level, int durationMs,
            std::optional<MessengerAction> action = std::nullopt);

  Q_INVOKABLE void showSuccessMessage(QObject* context, const QString& message);
  Q_INVOKABLE void showErrorMessage(QObject* context, const QString& message);
  Q_INVOKABLE void showWarningMessage(QObject* context, const QString& message,
                                      int durationMs = kWarningMs);
  // `action` from QML: {label: "...", callback: function() {...}}.
  Q_INVOKABLE void showInfoMessage(QObject* context, const QString& message,
                                   int durationMs = kInfoMs, const QJSValue& action = QJSValue());
  void showInfoMessage(QObject* context, const QString& message, int durationMs,
                       MessengerAction action);

  // Starts closing the bar on screen with its closing animation (whichever bar it is).
  Q_INVOKABLE void hideCurrent();
  // The action button of the bar `barId` was tapped.
  Q_INVOKABLE void triggerAction(int barId);

  bool barVisible() const { return current_ != nullptr; }
  int barId() const { return current_ ? current_->id : 0; }
  Phase barPhase() const { return current_ ? current_->phase : Hidden; }
  QString barMessage() const { return current_ ? current_->message : QString(); }
  int barLevel() const { return current_ ? int(current_->level) : -1; }
  QColor barBackground() const { return current_ ? current_->style.background : QColor(); }
  QColor barContent() const { return current_ ? current_->style.content : QColor(); }
  IconGlyph barIcon() const { return current_ ? current_->style.icon : IconGlyph{}; }
  bool barHasAction() const { return current_ && current_->action.has_value(); }
  QString barActionLabel() const { return barHasAction() ? current_->action->label : QString(); }
  int barDuration() const { return current_ ? current_->durationMs : 0; }
  int queuedCount() const { return int(queue_.size()); }
  static int enterDuration() { return kEnterMs; }
  static int exitDuration() { return kExitMs; }

  // Drops every bar and timer (tests, and the root view going away).
  Q_INVOKABLE void reset();

 signals:
  void changed();

 private:
  struct Bar {
    int id = 0;
    QString message;
    QrkMessengerType level = QrkMessengerType::Info;
    MessengerLevelStyle style;
    int durationMs = 0;
    std::optional<MessengerAction> action;
    Phase phase = Hidden;
    std::unique_ptr<Timer> phaseTimer;  // entrance end, own duration, closing end
  };

  explicit QrkMessenger(QObject* parent = nullptr);
  void enqueue(std::unique_ptr<Bar> bar);
  void showNext();
  void onPhaseTimer();
  // A one-shot timer that closes the current bar if `context` still exists when it fires.
  void startCloseTimer(QObject* context, int ms);

  QPointer<QObject> root_;
  std::unique_ptr<Bar> current_;
  std::deque<std::unique_ptr<Bar>> queue_;
  std::vector<std::unique_ptr<Timer>> closeTimers_;
  int nextId_ = 1;
};

}  // namespace velmora::common
