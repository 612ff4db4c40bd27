// Stand-ins for the providers node selection binds to: a tunnel provider with a status and a busy
// flag, a settings store with the encoded configuration and zone, and a connectivity watcher.
#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <vector>

#include "app/api/connectivity.h"

namespace velmora::selection::testing {

class FakeTunnel : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(bool busy READ busy NOTIFY changed)
 public:
  QString status() const { return status_; }
  bool busy() const { return busy_; }
  void set(const QString& status, bool busy) {
    status_ = status;
    busy_ = busy;
    emit changed();
  }
 signals:
  void changed();

 private:
  QString status_ = QStringLiteral("STOPPED");
  bool busy_ = false;
};

class FakeSettings : public QObject {
  Q_OBJECT
 public:
  std::optional<QString> config;
  std::optional<QString> zone;
  void setConfig(const QString& text) {
    config = text;
    emit changed();
  }
 signals:
  void changed();
};

class FakeConnectivity : public api::Connectivity {
  Q_OBJECT
 public:
  std::vector<api::ConnectivityKind> kinds{api::ConnectivityKind::Wifi};
  bool fail = false;
  QCoro::Task<std::vector<api::ConnectivityKind>> currentKinds() override {
    if (fail) throw std::runtime_error("watcher failed");
    std::vector<api::ConnectivityKind> copy = kinds;  // GCC 12 would move the member out
    co_return copy;
  }
  void report(std::vector<api::ConnectivityKind> next) {
    kinds = next;
    emit changed(kinds);
  }
};

}  // namespace velmora::selection::testing
