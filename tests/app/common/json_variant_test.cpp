/*
 * Converts JSON to QVariant and back, and checks that number kinds, null and nesting survive. A
 * second case starts from a value made by the JavaScript engine.
 */
#include "app/common/json/json_variant.h"

#include <gtest/gtest.h>

#include <QJSEngine>

namespace velmora::common {
namespace {

TEST(JsonVariant, KeepsKindsAcrossTheBoundary) {
  const Json doc = Json::parse(R"({"s":"a","i":-3,"u":18446744073709551615,"r":2.5,
                                   "b":true,"n":null,"l":[1,"x"],"o":{"k":1}})");
  const QVariant v = jsonToVariant(doc);
  const QVariantMap m = v.toMap();
  EXPECT_EQ(m["s"].toString(), "a");
  EXPECT_EQ(m["i"].metaType().id(), QMetaType::LongLong);
  // The value is 2^64 - 1, above the signed 64-bit maximum, so it is expected as a double, while
  // -3 stays a LongLong.
  EXPECT_EQ(m["u"].metaType().id(), QMetaType::Double);
  EXPECT_EQ(m["r"].toDouble(), 2.5);
  EXPECT_TRUE(m["n"].isNull());
  EXPECT_EQ(m["l"].toList().size(), 2);

  const Json back = variantToJson(v);
  EXPECT_EQ(back["i"], -3);
  EXPECT_TRUE(back["i"].is_number_integer());
  EXPECT_TRUE(back["r"].is_number_float());
  EXPECT_TRUE(back["n"].is_null());
  EXPECT_EQ(back["o"]["k"], 1);
  EXPECT_EQ(back["l"][1], "x");
}

TEST(JsonVariant, ReadsJavaScriptValuesFromQml) {
  QJSEngine js;
  const QVariant v = js.evaluate("({a: [1, 2], b: 'x'})").toVariant();
  // Script arrays must come out as JSON arrays, not as objects with index keys.
  const Json j = variantToJson(v);
  EXPECT_EQ(j["b"], "x");
  ASSERT_TRUE(j["a"].is_array());
  EXPECT_EQ(j["a"].size(), 2u);
}

}  // namespace
}  // namespace velmora::common
