// The list model of the scrolling views: a new list is applied in place by identifier (rows that
// stay are neither removed nor reset), every record field is a role named as its key, and the
// whole record is the role "record". Qt's model tester checks every signal the model sends.
#include "app/common/models/record_list_model.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace velmora::common {
namespace {

// The price defaults to 0 but is always present, so a record with another price differs in one
// field's value and not in its set of keys.
Json rec(const char* id, const char* name, int64_t price = 0) {
  return Json{{"id", id}, {"name", name}, {"price", price}};
}

// Counts what a view would see.
struct Changes {
  // Counting starts at construction, so build this after the first list is set. Otherwise the
  // initial insertions would be counted as well.
  explicit Changes(RecordListModel& m)
      : inserted(&m, &QAbstractItemModel::rowsInserted),
        removed(&m, &QAbstractItemModel::rowsRemoved),
        moved(&m, &QAbstractItemModel::rowsMoved),
        data(&m, &QAbstractItemModel::dataChanged),
        reset(&m, &QAbstractItemModel::modelReset),
        count(&m, &RecordListModel::countChanged) {}
  QSignalSpy inserted, removed, moved, data, reset, count;
};

// A record without an "id" shows up as "?", so it still takes a place in the compared list.
std::vector<std::string> ids(const RecordListModel& m) {
  std::vector<std::string> out;
  for (const auto& r : m.records()) out.push_back(r.value("id", std::string("?")));
  return out;
}

TEST(RecordListModel, ANewListIsAppliedRowByRowByIdentifier) {
  struct Case {
    const char* name;
    Json before, after;
    int inserted, removed, moved, dataChanged;
  };
  // The four numbers are signal counts, not row counts. Emptying two rows expects two removals,
  // one for each row, and taking "c" from the end to the front expects a single move instead of a
  // removal and an insertion.
  const Case cases[] = {
      {"same list: nothing", Json::array({rec("a", "A"), rec("b", "B")}),
       Json::array({rec("a", "A"), rec("b", "B")}), 0, 0, 0, 0},
      {"one field changed: that row's data only", Json::array({rec("a", "A"), rec("b", "B")}),
       Json::array({rec("a", "A"), rec("b", "B", 5)}), 0, 0, 0, 1},
      {"appended at the end", Json::array({rec("a", "A")}),
       Json::array({rec("a", "A"), rec("b", "B")}), 1, 0, 0, 0},
      {"inserted in front", Json::array({rec("a", "A")}),
       Json::array({rec("z", "Z"), rec("a", "A")}), 1, 0, 0, 0},
      {"one removed from the middle", Json::array({rec("a", "A"), rec("b", "B"), rec("c", "C")}),
       Json::array({rec("a", "A"), rec("c", "C")}), 0, 1, 0, 0},
      {"reordered: moves, no reset", Json::array({rec("a", "A"), rec("b", "B"), rec("c", "C")}),
       Json::array({rec("c", "C"), rec("a", "A"), rec("b", "B")}), 0, 0, 1, 0},
      {"emptied", Json::array({rec("a", "A"), rec("b", "B")}), Json::array(), 0, 2, 0, 0},
      {"not a list counts as empty", Json::array({rec("a", "A")}), Json::object(), 0, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordListModel m({"id", "name", "price"});
    // Fatal mode aborts the run at the first inconsistent signal, so a broken model can't get as
    // far as the count checks below.
    QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
    m.setRecords(c.before);
    Changes seen(m);
    m.setRecords(c.after);
    EXPECT_EQ(seen.inserted.count(), c.inserted);
    EXPECT_EQ(seen.removed.count(), c.removed);
    EXPECT_EQ(seen.moved.count(), c.moved);
    EXPECT_EQ(seen.data.count(), c.dataChanged);
    EXPECT_EQ(seen.reset.count(), 0);
    EXPECT_EQ(m.records(), c.after.is_array() ? c.after : Json::array());
    EXPECT_EQ(m.count(), m.rowCount());
    // countChanged is sent once for a whole update, however many rows it touches: emptying two
    // rows gives 1, and a pure move or a data change gives 0.
    EXPECT_EQ(seen.count.count(), c.inserted + c.removed > 0 ? 1 : 0);
  }
}

TEST(RecordListModel, RolesAreTheRecordKeysAndTheWholeRecord) {
  // Only "id" and "name" are declared up front. "premium" and "nested" must become roles from the
  // first record set.
  RecordListModel m({"id", "name"});
  m.setRecords(
      Json::array({Json{{"id", 7}, {"name", "Tokyo"}, {"premium", true}, {"nested", {{"k", 1}}}}}));
  const auto roles = m.roleNames();
  QHash<QByteArray, int> byName;
  // roleNames maps number to name. The test needs the reverse, because role numbers are the
  // model's own choice.
  for (auto it = roles.begin(); it != roles.end(); ++it) byName.insert(it.value(), it.key());
  for (const char* name : {"id", "name", "premium", "nested", "record"})
    EXPECT_TRUE(byName.contains(name)) << name;
  const QModelIndex first = m.index(0);
  EXPECT_EQ(m.data(first, byName["name"]).toString(), "Tokyo");
  EXPECT_EQ(m.data(first, byName["id"]).toLongLong(), 7);
  EXPECT_TRUE(m.data(first, byName["premium"]).toBool());
  EXPECT_EQ(m.data(first, byName["nested"]).toMap().value("k").toInt(), 1);
  EXPECT_EQ(m.data(first, byName["record"]).toMap().value("name").toString(), "Tokyo");
  EXPECT_EQ(m.get(0).value("premium").toBool(), true);
  // An index past the end gives an empty map.
  EXPECT_TRUE(m.get(1).isEmpty());
  EXPECT_EQ(m.toList().size(), 1);

  // Once a view holds the role table it stays as it is; a new key is reachable by "record".
  m.setRecords(Json::array({Json{{"id", 7}, {"name", "Tokyo"}, {"late", "x"}}}));
  EXPECT_EQ(m.roleNames().size(), roles.size());
  EXPECT_EQ(m.get(0).value("late").toString(), "x");
}

TEST(RecordListModel, RecordsWithoutOrWithRepeatedIdentifiersAreMatchedByPosition) {
  // The empty second argument means there is no identifier field, so rows are matched by position.
  // The first message stays where it is and only the second is inserted.
  RecordListModel m({"from", "txt"}, QString());
  QAbstractItemModelTester tester(&m, QAbstractItemModelTester::FailureReportingMode::Fatal);
  m.setRecords(Json::array({Json{{"from", "user"}, {"txt", "hi"}}}));
  Changes seen(m);
  m.setRecords(Json::array({Json{{"from", "user"}, {"txt", "hi"}}, Json{{"from", "admin"}}}));
  EXPECT_EQ(seen.inserted.count(), 1);
  EXPECT_EQ(seen.removed.count(), 0);

  RecordListModel twice({"id"});
  twice.setRecords(Json::array({rec("a", "1"), rec("a", "2"), rec("b", "3")}));
  EXPECT_EQ(twice.count(), 3);
  // With "a" repeated, the identifier can't tell the first two rows apart. The result must still
  // be exactly the new list: two rows, with "b" and its name "3" in the second.
  twice.setRecords(Json::array({rec("a", "1"), rec("b", "3")}));
  EXPECT_EQ(ids(twice), (std::vector<std::string>{"a", "b"}));
  // Checks the content as well as the identifier, so a row that kept its old name "2" would fail.
  EXPECT_EQ(twice.records()[1]["name"], "3");
}

}  // namespace
}  // namespace velmora::common
