// A tunnel provider for the dashboard's tests: it answers the toggle as the real provider does
// (busy until the host's events arrive) and plays the host's events on a script in virtual time.
#pragma once

#include <QColor>
#include <QObject>
#include <QStringList>
#include <memory>
#include <vector>

#include "app/common/time/clock.h"
#include "app/tunnel/dashboard/dashboard_ports.h"

namespace velmora::dashboard::testing {

class FakeTunnel : public QObject, public DashboardTunnel {
  Q_OBJECT
  Q_PROPERTY(QString status READ status NOTIFY changed)
  Q_PROPERTY(QColor statusColor READ statusColor NOTIFY changed)
  Q_PROPERTY(QStringList logLines READ logLines NOTIFY changed)

 public:
  // What a start does: the states it goes through, each after its delay (virtual ms).
  struct Step {
    int64_t afterMs;
    QString state;
  };
  std::vector<Step> startScript{{50, "STARTING"}, {200, "STARTED"}};
  std::vector<QString> startConfigs;  // the texts handed to each start
  int stops = 0;
  int clears = 0;
  QStringList lines;
  bool applyRouteModeAnswer = false;
  int routeModeCalls = 0;

  QString status() const override { return status_; }
  bool busy() const override { return busy_; }
  QColor statusColor() const { return Qt::red; }
  QStringList logLines() const override { return lines; }
  QObject* notifier() override { return this; }
  void clearLogs() override {
    ++clears;
    lines.clear();
    emit changed();
  }
  QString exportLogs() const override {
    return QStringLiteral("=== Service Logs ===\n") + lines.join('\n');
  }
  QCoro::Task<bool> applyRouteMode(bool) override {
    ++routeModeCalls;
    co_return applyRouteModeAnswer;
  }
  QCoro::Task<> toggleConnection(QObject*, std::optional<QString> config) override {
    if (busy_ || status_ == "STARTING" || status_ == "STOPPING") co_return;
    busy_ = true;
    emit changed();
    if (status_ == "STARTED") {
      ++stops;
      play({{10, "STOPPING"}, {20, "STOPPED"}});
    } else {
      startConfigs.push_back(config.value_or(QString()));
      play(startScript);
    }
    co_return;
  }
  Q_INVOKABLE void setLines(const QStringList& l) {
    lines = l;
    emit changed();
  }
  Q_INVOKABLE int startCount() const { return int(startConfigs.size()); }
  // The host's event.
  Q_INVOKABLE void setState(const QString& s) {
    status_ = s;
    busy_ = (s == "STARTING" || s == "STOPPING");
    emit changed();
  }

 signals:
  void changed();

 private:
  void play(const std::vector<Step>& steps) {
    int64_t at = 0;
    for (const auto& step : steps) {
      at += step.afterMs;
      auto timer = common::TimeSource::timers().createTimer();
      timer->setSingleShot(true);
      QObject::connect(timer.get(), &common::Timer::timeout, this,
                       [this, s = step.state] { setState(s); });
      timer->start(at);
      timers_.push_back(std::move(timer));
    }
  }
  QString status_ = "STOPPED";
  bool busy_ = false;
  std::vector<std::unique_ptr<common::Timer>> timers_;
};

}  // namespace velmora::dashboard::testing
