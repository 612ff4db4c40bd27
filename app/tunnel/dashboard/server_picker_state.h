// The server picker's state: the servers grouped by country and ordered by the country's name in
// the page's language, a latency pass over every server with the best value per country, and the
// choice, which records the node, closes the sheet and has the dashboard prepare the
// configuration again (restarting a running tunnel).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <map>
#include <memory>
#include <vector>

#include "app/common/json/json_variant.h"
#include "app/tunnel/dashboard/dashboard_logic.h"
#include "app/tunnel/dashboard/dashboard_ports.h"
#include "app/tunnel/dashboard/frame_coalescer.h"

namespace velmora::dashboard {

class DashboardState;

class ServerPickerState : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::dashboard::DashboardState* dashboard READ dashboard WRITE setDashboard NOTIFY
                 changed)
  Q_PROPERTY(bool hasApi READ hasApi NOTIFY changed)
  Q_PROPERTY(bool smartSelection READ smartSelection NOTIFY changed)
  Q_PROPERTY(int count READ count NOTIFY changed)
  Q_PROPERTY(bool probesStarted READ probesStarted NOTIFY changed)

 public:
  enum Role {
    CodeRole = Qt::UserRole + 1,
    NameRole,
    FlagRole,
    ServerCountRole,
    SelectedRole,
    RestrictedRole,
    TotalRole,
    DoneRole,
    BestRole
  };

  explicit ServerPickerState(QObject* parent = nullptr);
  ~ServerPickerState() override;

  DashboardState* dashboard() const { return dashboard_; }
  void setDashboard(DashboardState* dashboard);
  bool hasApi() const;
  bool smartSelection() const;
  int count() const { return int(rows_.size()); }
  bool probesStarted() const { return probesStarted_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  // Builds the list again from the present server list (and starts the pass once).
  Q_INVOKABLE void rebuild();
  // A rebuild at the next frame at the latest; requests before it runs join it, so a burst of
  // probe results costs one rebuild per frame however many arrive.
  void scheduleRebuild();
  Q_INVOKABLE void selectAuto();
  Q_INVOKABLE void selectCountry(const QString& code, bool restricted);
  Q_INVOKABLE void dispose();

  QCoro::Task<> runSelectAuto();
  QCoro::Task<> runSelectCountry(QString code, bool restricted);
  void startProbes(const common::Json& servers);
  void onProbeResult(const common::Json& server, std::optional<int64_t> latencyMs);
  std::optional<LatencyTally> tallyOf(const QString& code) const;

 signals:
  void changed();
  // The sheet closes itself.
  void closeRequested();
  // A restricted country was chosen: the usage-limit explanation is shown over the picker.
  void usageLimitRequested();

 private:
  struct Row {
    QString code;
    QString name;
    int servers = 0;
    bool selected = false;
    bool restricted = false;
    // The country's tally as this row shows it.
    std::optional<LatencyTally> tally;
  };
  // What the `changed` properties read, to tell them only when it changes.
  struct Shown {
    bool hasApi = false;
    bool smart = false;
    int count = 0;
    bool probesStarted = false;
    bool operator==(const Shown&) const = default;
  };
  static QList<int> changedRoles(const Row& was, const Row& now);
  QString languageTag() const;
  // The localized name of a country, kept per language (the lookup is dear on large lists).
  const QString& nameOf(const QString& code, const QString& tag);

  QPointer<DashboardState> dashboard_;
  std::vector<Row> rows_;
  FrameCoalescer rebuilds_{[this] { rebuild(); }};
  QString namesTag_;
  std::map<QString, QString> names_;
  std::map<QString, LatencyTally> tallies_;
  Shown shown_;
  bool probesStarted_ = false;
  // The pass is to start after the present frame (with the list of that build).
  bool probesQueued_ = false;
  bool disposed_ = false;
  std::shared_ptr<LatencyPassHandle> pass_;
  std::shared_ptr<bool> live_ = std::make_shared<bool>(true);
};

}  // namespace velmora::dashboard
