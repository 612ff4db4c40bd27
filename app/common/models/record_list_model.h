// A list of JSON records as a Qt list model, for the lists screens show in scrolling views. Each
// record becomes one row; every field of the record is a role named exactly as its JSON key, and
// the role "record" holds the whole record as a QVariantMap. Each record is converted to QVariant
// once, when it arrives or changes. A new list is applied in place, row by row, matched by the
// identifier field: rows that stay keep their delegates (a changed one only reports its data
// changed), so a view keeps its scroll position across a reload.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <vector>

#include "app/common/json/json_variant.h"

namespace velmora::common {

class RecordListModel : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A provider or a page state owns its list models.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  static constexpr int kRecordRole = Qt::UserRole + 1;

  // `fields`: the record's keys, one role each (keys first seen in the data join them, up to the
  // first time a view asks for the role names). `idKey`: the field that identifies a record; rows
  // without it (or an empty `idKey`) are matched by position.
  explicit RecordListModel(QStringList fields, QString idKey = QStringLiteral("id"),
                           QObject* parent = nullptr);

  // Applies `list` (a JSON array of objects; anything else counts as an empty list; elements
  // that are not objects are skipped). Answers whether anything changed.
  bool setRecords(const Json& list);
  void clear() { setRecords(Json::array()); }

  int count() const { return static_cast<int>(rows_.size()); }
  // The record of a row as a map (an empty map outside the list).
  Q_INVOKABLE QVariantMap get(int row) const;
  // The whole list as QML values, in order (converted once per change).
  Q_INVOKABLE QVariantList toList() const { return list_; }
  const QVariantList& list() const { return list_; }
  // The records as held, in order.
  const Json& records() const { return json_; }
  const QString& idKey() const { return idKey_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

 signals:
  void countChanged();

 private:
  struct Row {
    QString key;
    Json json;
    QVariantMap value;
  };
  void learnFields(const Json& record);
  QString keyOf(const Json& record, int position) const;

  QStringList fields_;
  QString idKey_;
  QHash<QString, int> roleOfField_;
  mutable bool rolesHandedOut_ = false;
  std::vector<Row> rows_;
  Json json_ = Json::array();
  QVariantList list_;
};

}  // namespace velmora::common
