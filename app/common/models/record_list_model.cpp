/*
 * Turns a JSON array into keyed rows and applies each new array to the old rows as removals,
 * moves, inserts and data changes. setRecords() first builds the incoming rows with their keys,
 * then edits rows_ between the begin and end calls that Qt requires, so attached views follow step
 * by step. Field names map to role numbers by their position in fields_, and data() reverses that
 * mapping. The JSON and QVariant copies of the whole list are rebuilt last, so during the row
 * signals they still hold the previous list.
 */
#include "app/common/models/record_list_model.h"

#include <QSet>
#include <utility>

namespace velmora::common {

namespace {
const QString kRecordName = QStringLiteral("record");
}

RecordListModel::RecordListModel(QStringList fields, QString idKey, QObject* parent)
    : QAbstractListModel(parent), idKey_(std::move(idKey)) {
  for (const QString& field : fields) {
    // Repeated names and "record" itself get no role of their own. For id, name, id the roles are
    // kRecordRole + 1 and kRecordRole + 2.
    if (field == kRecordName || roleOfField_.contains(field)) continue;
    roleOfField_.insert(field, kRecordRole + 1 + static_cast<int>(fields_.size()));
    fields_.push_back(field);
  }
}

void RecordListModel::learnFields(const Json& record) {
  if (rolesHandedOut_) return;  // a view holds the role table: keys stay reachable by "record"
  for (auto it = record.begin(); it != record.end(); ++it) {
    const QString field = QString::fromStdString(it.key());
    if (field == kRecordName || roleOfField_.contains(field)) continue;
    roleOfField_.insert(field, kRecordRole + 1 + static_cast<int>(fields_.size()));
    fields_.push_back(field);
  }
}

// The prefix keeps the kinds of key apart: the string "5" gives s:5, the number 5 gives n:5. An
// identifier of another type, such as null or a real number, falls back to the position.
QString RecordListModel::keyOf(const Json& record, int position) const {
  if (!idKey_.isEmpty()) {
    auto it = record.find(idKey_.toStdString());
    if (it != record.end()) {
      if (it->is_string())
        return QStringLiteral("s:") + QString::fromStdString(it->get<std::string>());
      if (it->is_number_integer() || it->is_number_unsigned())
        return QStringLiteral("n:") + QString::fromStdString(it->dump());
    }
  }
  return QStringLiteral("p:") + QString::number(position);
}

bool RecordListModel::setRecords(const Json& list) {
  std::vector<Row> incoming;
  if (list.is_array()) {
    incoming.reserve(list.size());
    QHash<QString, int> seen;
    for (const Json& element : list) {
      if (!element.is_object()) continue;
      // The position counts accepted rows, so skipped elements leave no gap in it.
      QString key = keyOf(element, static_cast<int>(incoming.size()));
      // A repeated identifier still gives each row a key of its own.
      if (const int n = seen[key]++; n > 0) key += QStringLiteral("#") + QString::number(n);
      // Runs before any row is inserted, so a view that asks for the roles on the first insert
      // finds these fields.
      learnFields(element);
      incoming.push_back(Row{std::move(key), element, {}});
    }
  }

  const int before = count();
  bool changed = false;

  QSet<QString> keep;
  for (const Row& row : incoming) keep.insert(row.key);
  // Going from the end keeps the lower indexes valid while rows are erased. Once the vanished keys
  // are gone, the next pass has only moves, inserts and updates to do.
  for (int r = count() - 1; r >= 0; --r) {
    if (keep.contains(rows_[r].key)) continue;
    beginRemoveRows(QModelIndex(), r, r);
    rows_.erase(rows_.begin() + r);
    endRemoveRows();
    changed = true;
  }

  // Rows before i already match the new list. From A, B, C to C, A, D: B was removed above, C
  // moves from 1 to 0, A is then in place, and D is inserted at 2.
  for (int i = 0; i < static_cast<int>(incoming.size()); ++i) {
    Row& in = incoming[i];
    if (i >= count() || rows_[i].key != in.key) {
      int from = -1;
      for (int j = i + 1; j < count(); ++j) {
        if (rows_[j].key == in.key) {
          from = j;
          break;
        }
      }
      if (from >= 0) {
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), i);
        Row moved = std::move(rows_[from]);
        rows_.erase(rows_.begin() + from);
        rows_.insert(rows_.begin() + i, std::move(moved));
        endMoveRows();
      } else {
        beginInsertRows(QModelIndex(), i, i);
        in.value = jsonToVariant(in.json).toMap();
        rows_.insert(rows_.begin() + i, std::move(in));
        endInsertRows();
        changed = true;
        // The inserted row took over the contents of in, so the comparison below must not read it.
        continue;
      }
      changed = true;
    }
    Row& row = rows_[i];
    if (row.json != in.json) {
      row.json = std::move(in.json);
      row.value = jsonToVariant(row.json).toMap();
      // No roles are listed, which tells views that all of them may have changed.
      emit dataChanged(index(i), index(i));
      changed = true;
    }
  }

  if (changed) {
    json_ = Json::array();
    list_.clear();
    list_.reserve(count());
    for (const Row& row : rows_) {
      json_.push_back(row.json);
      list_.push_back(row.value);
    }
  }
  // Replacing one record by another changes rows but not the count, so the result can be true
  // without this signal.
  if (count() != before) emit countChanged();
  return changed;
}

QVariantMap RecordListModel::get(int row) const {
  if (row < 0 || row >= count()) return {};
  return rows_[row].value;
}

int RecordListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : count();
}

QVariant RecordListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= count()) return {};
  const Row& row = rows_[index.row()];
  if (role == kRecordRole) return row.value;
  const int field = role - kRecordRole - 1;
  if (field < 0 || field >= fields_.size()) return {};
  // A field that this record lacks gives an invalid QVariant, as records need not share the same
  // keys.
  return row.value.value(fields_[field]);
}

QHash<int, QByteArray> RecordListModel::roleNames() const {
  // Set even when the list is still empty; from here on learnFields() adds no roles.
  rolesHandedOut_ = true;
  QHash<int, QByteArray> names;
  names.insert(kRecordRole, kRecordName.toUtf8());
  for (int i = 0; i < fields_.size(); ++i) names.insert(kRecordRole + 1 + i, fields_[i].toUtf8());
  return names;
}

}  // namespace velmora::common
