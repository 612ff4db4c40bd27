/*
 * Groups the API's server list into one sorted row per country and keeps the rows current as probe
 * results arrive. rebuild() is the centre: it counts servers, joins each country's tally from
 * tallies_, and updates rows_ in place or resets the model. The first build that finds servers
 * queues startProbes(), whose results go through onProbeResult() into tallies_ and reach the rows
 * by a coalesced rebuild. A choice is written to the API object before the sheet is asked to close
 * and the dashboard restarts. After dispose(), builds and late results are ignored.
 */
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

// Gives an empty string for a server without a text country. startProbes() skips those, as
// rebuild() does in its own count, so totals and rows cover the same servers.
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

// Tries the translations around this object, then those around the dashboard, then falls back to
// "en". The underscore of a locale name becomes a hyphen: pt_BR gives pt-BR.
QString ServerPickerState::languageTag() const {
  const AppLocalizations* l = AppLocalizations::of(this);
  if (!l && dashboard_) l = AppLocalizations::of(dashboard_);
  QString tag = l ? l->localeName() : QStringLiteral("en");
  return tag.replace(QLatin1Char('_'), QLatin1Char('-'));
}

// The reference points into names_. Later insertions leave it valid, but a call with another tag
// clears the map, so copy the value before changing language.
const QString& ServerPickerState::nameOf(const QString& code, const QString& tag) {
  if (tag != namesTag_) {
    names_.clear();
    namesTag_ = tag;
  }
  auto it = names_.find(code);
  if (it == names_.end())
    it = names_.emplace(code, common::CountryHelper::localizedName(code, tag)).first;
  return it->second;
}

void ServerPickerState::scheduleRebuild() {
  if (!disposed_) rebuilds_.request();
}

void ServerPickerState::rebuild() {
  if (disposed_) return;
  rebuilds_.cancel();
  auto* a = dashboard_ ? dashboard_->api() : nullptr;
  std::vector<Row> rows;
  if (a) {
    const common::Json& servers = a->servers();
    if (!probesStarted_ && !probesQueued_ && servers.is_array() && !servers.empty()) {
      // The pass keeps the list of this build, whatever the provider holds later.
      probesQueued_ = true;
      // Deferring to the event loop keeps startProbes(), which calls rebuild() itself, from
      // running inside this build. Until then probesQueued_ stops further builds from queuing a
      // second pass.
      QPointer<ServerPickerState> self(this);
      QTimer::singleShot(0, this, [self, list = servers] {
        if (self) self->startProbes(list);
      });
    }
    // Counted by the country's text as stored: no conversion per server.
    std::map<std::string, int> counts;
    // Pointers to the keys of counts, in first-seen order. A std::map does not move its nodes, so
    // they stay valid while more countries are added.
    std::vector<const std::string*> order;
    if (servers.is_array()) {
      for (const auto& server : servers) {
        if (!server.is_object()) continue;
        auto it = server.find("country");
        if (it == server.end() || !it->is_string()) continue;
        const std::string& code = it->get_ref<const std::string&>();
        if (code.empty()) continue;
        auto [slot, added] = counts.try_emplace(code, 0);
        if (added) order.push_back(&slot->first);
        ++slot->second;
      }
    }
    const QString tag = languageTag();
    const QString selectedLabel = a->selectedNodeLabel();
    const bool smart = a->isSmartSelection();
    rows.reserve(order.size());
    for (const std::string* key : order) {
      Row row;
      row.code = QString::fromStdString(*key);
      row.name = nameOf(row.code, tag);
      row.servers = counts[*key];
      // selectCountry() stores the country code as the label, so the two compare directly. Under
      // smart selection no row is marked, whatever the label says.
      row.selected = !smart && selectedLabel == row.code;
      row.restricted = a->isCountryRestricted(row.code);
      row.tally = tallyOf(row.code);
      rows.push_back(std::move(row));
    }
    // Stable, so countries with equal names keep their first-seen order and do not swap places
    // between builds of the same list.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& x, const Row& y) { return x.name < y.name; });
  }
  const bool sameCodes = rows.size() == rows_.size() &&
                         std::equal(rows.begin(), rows.end(), rows_.begin(),
                                    [](const Row& x, const Row& y) { return x.code == y.code; });
  if (sameCodes) {
    // In place: only the rows that changed are told, with the roles that changed.
    int runStart = -1;
    QList<int> runRoles;
    // Closes the open run of neighbouring changed rows with one signal. If rows 2 and 3 change and
    // 4 does not, reaching 4 emits 2 to 3 with the union of their roles; the call after the loop
    // closes a run that reaches the last row.
    auto endRun = [&](int endRow) {
      if (runStart < 0) return;
      emit dataChanged(index(runStart), index(endRow), runRoles);
      runStart = -1;
      runRoles.clear();
    };
    for (size_t i = 0; i < rows.size(); ++i) {
      const QList<int> roles = changedRoles(rows_[i], rows[i]);
      if (roles.isEmpty()) {
        endRun(int(i) - 1);
        continue;
      }
      rows_[i] = std::move(rows[i]);
      if (runStart < 0) runStart = int(i);
      for (int role : roles) {
        if (!runRoles.contains(role)) runRoles.push_back(role);
      }
    }
    endRun(int(rows_.size()) - 1);
  } else {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  const Shown shown{hasApi(), smartSelection(), count(), probesStarted_};
  if (shown != shown_) {
    shown_ = shown;
    emit changed();
  }
}

// Code and flag are not compared: rebuild() comes here when the codes match by position, and the
// flag derives from the code. A missing tally counts as total -1 and done 0, as in data().
QList<int> ServerPickerState::changedRoles(const Row& was, const Row& now) {
  QList<int> roles;
  if (was.name != now.name) roles << NameRole;
  if (was.servers != now.servers) roles << ServerCountRole;
  if (was.selected != now.selected) roles << SelectedRole;
  if (was.restricted != now.restricted) roles << RestrictedRole;
  const auto total = [](const Row& r) { return r.tally ? r.tally->total : -1; };
  const auto done = [](const Row& r) { return r.tally ? r.tally->done : 0; };
  const auto best = [](const Row& r) { return r.tally ? r.tally->best : std::nullopt; };
  if (total(was) != total(now)) roles << TotalRole;
  if (done(was) != done(now)) roles << DoneRole;
  if (best(was) != best(now)) roles << BestRole;
  return roles;
}

// Totals are filled before the pass begins, since onProbeResult() drops a result whose country has
// no tally. Servers in DE, DE and FR give totals of 2 and 1.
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
  // The callback may come after this object is gone or after dispose(): the guarded pointer covers
  // the first case, the shared flag the second.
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
  scheduleRebuild();
}

// Returns a copy, so a row keeps the figures it last showed and changedRoles() can tell them from
// the live tally.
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
  const auto& tally = row.tally;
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
  // The close signal may lead to this object's destruction, so after it just the local guarded
  // pointer is used, not the members.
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
  // A restricted country stops here: nothing is recorded and the picker is not asked to close.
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

// The destructor calls this too, so a second call must do nothing. Clearing *live_ silences
// callbacks that hold the shared flag, and cancelling the coalescer drops a build still due.
void ServerPickerState::dispose() {
  if (disposed_) return;
  disposed_ = true;
  *live_ = false;
  rebuilds_.cancel();
  if (pass_) pass_->cancel();
  pass_.reset();
}

}  // namespace velmora::dashboard
