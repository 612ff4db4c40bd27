/*
 * Serves the devices page by reading the device data from the account provider at each call, so no
 * copy of the list is kept here. Attaching starts a load and the tiles' entrance animation;
 * reload, retry and removal go through the provider as coroutines. The page can close while a
 * removal is waiting, so that task holds a guarded pointer and checks it before it touches the
 * page again.
 */
#include "app/screens/account/devices_page_state.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlEngine>

#include "app/common/async/js_promise.h"
#include "app/common/async/spawn.h"
#include "app/common/providers/app_navigation.h"
#include "app/l10n/app_localizations.h"
#include "app/screens/account/account_rules.h"

namespace velmora::account {
DevicesPageState::DevicesPageState(QObject* parent) : ScreenState(parent) {
  listDriver_.onTick = [this] { emit listProgressChanged(); };
}

// The entrance animation starts at once, with or without a provider, and does not wait for the
// load to end.
void DevicesPageState::onAttached() {
  if (api()) common::spawn(api()->loadDevices(), QStringLiteral("[Devices] load"));
  listDriver_.forward();
}

QObject* DevicesPageState::devicesModel() const { return api() ? api()->devicesModel() : nullptr; }

int DevicesPageState::deviceCount() const { return api() ? int(api()->devices().size()) : 0; }

QString DevicesPageState::platformLabel(const QString& system) const {
  return account::platformLabel(system, catalogue());
}

common::IconGlyph DevicesPageState::platformGlyph(const QString& system) const {
  switch (account::platformIcon(system)) {
    case PlatformIcon::PhoneWithHomeButton:
      return common::Icons::mobileScreenButton();
    case PlatformIcon::Android:
      return common::Icons::android();
    case PlatformIcon::Laptop:
      return common::Icons::laptop();
    case PlatformIcon::Monitor:
      return common::Icons::desktop();
    case PlatformIcon::Phone:
      break;
  }
  return common::Icons::mobile();
}

QString DevicesPageState::maskSerial(const QString& serial) const {
  return account::maskSerial(serial);
}

QString DevicesPageState::countText() const {
  const qint64 count = api() ? qint64(api()->devices().size()) : 0;
  const qint64 limit = api() ? api()->deviceLimit() : 10;
  return QString::number(count) + QStringLiteral(" / ") + QString::number(limit);
}

// A tile fades in over its own window of the list progress: index 3 runs from 0.24 to 0.54. The
// caps keep late tiles in range, so from index 12 on the window is 0.9 to 1.0 and never shrinks to
// nothing.
qreal DevicesPageState::itemValueAt(int index, qreal progress) {
  const qreal start = std::min(0.08 * index, 0.9);
  const qreal end = std::min(start + 0.3, 1.0);
  return common::intervalCurve(progress, start, end, common::CubicCurve::easeOutCubic());
}

QJSValue DevicesPageState::reload() {
  auto* engine = qmlEngine(this);
  // The page is passed as a parameter, not captured: a coroutine copies its parameters into its
  // frame, while the captures would die with this temporary lambda.
  auto task = [](QPointer<DevicesPageState> self) -> QCoro::Task<> {
    if (!self || !self->api()) co_return;
    co_await self->api()->loadDevices();
  }(this);
  if (!engine) {
    common::spawn(std::move(task), QStringLiteral("[Devices] reload"));
    return {};
  }
  return common::toJsPromise(engine, std::move(task));
}

void DevicesPageState::retry() {
  if (api()) common::spawn(api()->loadDevices(), QStringLiteral("[Devices] retry"));
}

void DevicesPageState::removeDevice(const QString& serial) {
  common::spawn(removeDeviceTask(serial), QStringLiteral("[Devices] remove"));
}

// The serial is taken by value because the caller's string may be gone when the task resumes.
QCoro::Task<> DevicesPageState::removeDeviceTask(QString serial) {
  if (serial.isEmpty()) {
    showError(QStringLiteral("Device ID not found"));
    co_return;
  }
  if (!api()) co_return;
  QPointer<DevicesPageState> self(this);
  const bool ok = co_await api()->removeDevice(serial);
  if (!self) co_return;
  // Fetched after the wait, so that the message follows a language change made meanwhile.
  const auto* l10n = catalogue();
  if (ok) {
    if (l10n) showSuccess(l10n->deviceRemoved());
    co_return;
  }
  const QString message = api() ? api()->errorMessageText() : QString();
  if (!message.isEmpty())
    showError(message);
  else if (l10n)
    showError(l10n->somethingWentWrong());
}

void DevicesPageState::copySerial(const QString& serial) {
  QGuiApplication::clipboard()->setText(serial);
  if (const auto* l10n = catalogue()) showSuccess(l10n->copiedToClipboard());
}

void DevicesPageState::back() { common::Navigation::instance()->pop(); }

}  // namespace velmora::account
