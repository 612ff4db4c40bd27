// The service-log lines as a list model that follows the tunnel provider's tail in place: new
// lines are appended, lines dropped at the front are removed, so the list keeps its delegates and
// its scroll position while the log grows.
#pragma once

#include <QAbstractListModel>
#include <QStringList>

namespace velmora::dashboard {

class LogLinesModel : public QAbstractListModel {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  enum Role { TextRole = Qt::UserRole + 1, LevelRole };

  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;
  int count() const { return int(lines_.size()); }

  // Takes the provider's present list (oldest first).
  void sync(const QStringList& lines);

 signals:
  void countChanged();

 private:
  QStringList lines_;
};

}  // namespace velmora::dashboard
