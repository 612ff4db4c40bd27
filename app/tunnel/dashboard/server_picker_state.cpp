#include "app/tunnel/dashboard/server_picker_state.h"

#include <QTimer>
#include <algorithm>

#include "app/common/async/spawn.h"
#include "app/common/country/country_helper.h"
#include "app/l10n/app_localizations.h"
#include "app/state/api_provider.h"
#include "app/tunnel/dashboard/dashboard_state.h"

namespace velmora::dashboard {

namespace {

QString countryOf(const common::Json& server) {
  if (!server.is_object()) return {};
  auto it = server.find("country");
  if (it == server.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

ServerPickerState::ServerPickerState(QObject* parent) : QAbstractListModel(parent) {}

ServerPickerState::~ServerPickerState() { dispose(); }

void ServerPickerState::setDashboard(DashboardState* dashboard) {
  if (dashboard_ == dashboard) return;
  dashboard_ = dashboard;
  rebuild();
}

bool ServerPickerState::hasApi() const { return dashboard_ && dashboard_->api(); }

bool ServerPickerState::smartSelection() const {
  auto* a = dashboard_ ? dashboard_->api() : nullptr;
  return a && a->isSmartSelection();
}

QString ServerPickerState::languageTag() const {
  const AppLocalizations* l =
      dashboard_ && dashboard_->page() ? AppLocalizations::of(dashboard_->page()) : nullptr;
  QString tag = l ? l->localeName() : QStringLiteral("en");
  return tag.replace(QLatin1Char('_'), QLatin1Char('-'));
}

void ServerPickerState::rebuild() {
  if (disposed_) return;
  auto* a = dashboard_ ? dashboard_->api() : nullptr;
  std::vector<Row> rows;
  if (a) {
    const common::Json servers = a->servers();
    if (!probesStarted_ && servers.is_array() && !servers.empty()) {
      QPointer<ServerPickerState> self(this);
      QTimer::singleShot(0, this, [self, servers] {
        if (self) self->startProbes(servers);
      });
    }
    std::map<QString, int> counts;
    std::vector<QString> order;
    if (servers.is_array()) {
      for (const auto& server : servers) {
        const QString code = countryOf(server);
        if (code.isEmpty()) continue;
        if (counts[code]++ == 0) order.push_back(code);
      }
    }
    const QString tag = languageTag();
    for (const QString& code : order) {
      Row row;
      row.code = code;
      row.name = common::CountryHelper::localizedName(code, tag);
      row.servers = counts[code];
      row.selected = a->selectedNodeLabel() == code && !a->isSmartSelection();
      row.restricted = a->isCountryRestricted(code);
      rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& x, const Row& y) { return x.name < y.name; });
  }
  const bool sameCodes = rows.size() == rows_.size() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(),
                                    [](const Row& x, const Row& y) { return x.code == y.code; });
  if (sameCodes) {
    rows_ = std::move(rows);
    if (!rows_.empty()) emit dataChanged(index(0), index(int(rows_.size()) - 1));
  } else {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  emit changed();
}

void ServerPickerState::startProbes(const common::Json& servers) {
  if (probesStarted_ || disposed_) return;
  probesStarted_ = true;
  tallies_.clear();
  for (const auto& server : servers) {
    const QString code = countryOf(server);
    if (code.isEmpty()) continue;
    tallies_[code].total += 1;
  }
  rebuild();
  QPointer<ServerPickerState> self(this);
  auto live = live_;
  pass_ = DashboardServices::current().probeServerLatencies(
      servers, [self, live](const common::Json& server, std::optional<int64_t> ms) {
        if (!self || !*live) return;
        self->onProbeResult(server, ms);
      });
}

void ServerPickerState::onProbeResult(const common::Json& server,
                                      std::optional<int64_t> latencyMs) {
  if (disposed_) return;
  auto it = tallies_.find(countryOf(server));
  if (it == tallies_.end()) return;
  it->second.add(latencyMs);
  rebuild();
}

std::optional<LatencyTally> ServerPickerState::tallyOf(const QString& code) const {
  auto it = tallies_.find(code);
  if (it == tallies_.end()) return std::nullopt;
  return it->second;
}

int ServerPickerState::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ServerPickerState::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= int(rows_.size())) return {};
  const Row& row = rows_[size_t(index.row())];
  const auto tally = tallyOf(row.code);
  auto* a = dashboard_ ? dashboard_->api() : nullptr;
  switch (role) {
    case CodeRole:
      return row.code;
    case NameRole:
      return row.name;
    case FlagRole:
      return common::CountryHelper::flagEmoji(row.code);
    case ServerCountRole:
      return qint64(row.servers) + (a ? a->serverCountOffset() : 0);
    case SelectedRole:
      return row.selected;
    case RestrictedRole:
      return row.restricted;
    case TotalRole:
      return tally ? tally->total : -1;
    case DoneRole:
      return tally ? tally->done : 0;
    case BestRole:
      return tally && tally->best ? double(*tally->best) : -1.0;
  }
  return {};
}

QHash<int, QByteArray> ServerPickerState::roleNames() const {
  return {{CodeRole, "code"},         {NameRole, "name"},
          {FlagRole, "flag"},         {ServerCountRole, "serverCount"},
          {SelectedRole, "selected"}, {RestrictedRole, "restricted"},
          {TotalRole, "total"},       {DoneRole, "done"},
          {BestRole, "best"}};
}

void ServerPickerState::selectAuto() {
  common::spawn(runSelectAuto(), QStringLiteral("[Dashboard] automatic server choice"));
}

void ServerPickerState::selectCountry(const QString& code, bool restricted) {
  common::spawn(runSelectCountry(code, restricted), QStringLiteral("[Dashboard] server choice"));
}

QCoro::Task<> ServerPickerState::runSelectAuto() {
  QPointer<DashboardState> dash(dashboard_);
  if (!dash) co_return;
  if (auto* a = dash->api()) {
    a->selectNode(QStringLiteral("Smart"));
    a->setSelectedNodeLabel(QStringLiteral("Auto"));
  }
  emit closeRequested();
  if (dash) co_await dash->restartWithNewConfig(std::nullopt, false, false, true);
}

QCoro::Task<> ServerPickerState::runSelectCountry(QString code, bool restricted) {
  QPointer<DashboardState> dash(dashboard_);
  if (!dash) co_return;
  if (restricted) {
    emit usageLimitRequested();
    co_return;
  }
  if (auto* a = dash->api()) {
    a->setSelectedNodeLabel(code);
    a->selectNode(code);
  }
  emit closeRequested();
  if (dash) co_await dash->restartWithNewConfig(code, false, false, true);
}

void ServerPickerState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *live_ = false;
  if (pass_) pass_->cancel();
  pass_.reset();
}

}  // namespace velmora::dashboard
