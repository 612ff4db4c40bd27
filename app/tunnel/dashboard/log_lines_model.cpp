/*
 * Mirrors a list of strings as Qt rows and works out a line's level from its text when asked.
 * sync() is the sole writer of lines_: it turns the difference to the new list into a removal at
 * the front plus an append, or into a full reset when the two do not overlap cleanly.
 */
#include "app/tunnel/dashboard/log_lines_model.h"

#include "app/tunnel/dashboard/dashboard_logic.h"

namespace velmora::dashboard {

int LogLinesModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(lines_.size());
}

QVariant LogLinesModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= lines_.size()) return {};
  const QString& line = lines_.at(index.row());
  if (role == TextRole || role == Qt::DisplayRole) return line;
  if (role == LevelRole) return int(logLevelOf(line));
  return {};
}

QHash<int, QByteArray> LogLinesModel::roleNames() const {
  return {{TextRole, "line"}, {LevelRole, "level"}};
}

void LogLinesModel::sync(const QStringList& lines) {
  const int before = int(lines_.size());
  if (lines == lines_) return;
  // The tail only grows at the end and loses lines at the front; find how many were dropped.
  int dropped = -1;
  if (!lines_.isEmpty() && !lines.isEmpty()) {
    const int first = int(lines_.indexOf(lines.first()));
    if (first >= 0) {
      // The old rows from first to the end must match the start of the new list. Held a, b, c
      // against b, c, d: first is 1, kept is 2, both match, so one row goes and d is appended. A
      // mismatch leaves dropped at -1, which resets.
      const int kept = before - first;
      if (kept <= lines.size()) {
        bool same = true;
        for (int i = 0; i < kept && same; ++i) same = lines_.at(first + i) == lines.at(i);
        if (same) dropped = first;
      }
    }
  } else if (lines_.isEmpty()) {
    dropped = 0;
  }
  if (dropped < 0) {
    beginResetModel();
    lines_ = lines;
    endResetModel();
  } else {
    if (dropped > 0) {
      beginRemoveRows({}, 0, dropped - 1);
      lines_.remove(0, dropped);
      endRemoveRows();
    }
    const int have = int(lines_.size());
    if (lines.size() > have) {
      beginInsertRows({}, have, int(lines.size()) - 1);
      for (int i = have; i < lines.size(); ++i) lines_.append(lines.at(i));
      endInsertRows();
    }
  }
  if (int(lines_.size()) != before) emit countChanged();
}

}  // namespace velmora::dashboard
