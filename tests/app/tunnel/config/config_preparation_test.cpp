// The preparation before a start: the selector defaults as a table of small documents, and the
// whole preparation of the member configuration the stand-in delivers (seeded rule sets pointed
// at local files, node selection's step in its place, member order kept).
#include "app/tunnel/config/config_preparation.h"

#include <gtest/gtest.h>

#include "app/tunnel/config/config_validation.h"
#include "app/tunnel/config/connect_decision_hook.h"
#include "tests/app/tunnel/config/rule_set_fixture.h"

namespace velmora::tunnel {
namespace {

using namespace velmora::tunnel::testing;

QString b64(const std::string& text) {
  return QString::fromLatin1(QByteArray::fromStdString(text).toBase64());
}
std::string text(const QString& transport) { return decodeConfigText(transport).value_or("?"); }

TEST(SelectorDefaults, Table) {
  const std::string groups =
      R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","JP"],"default":"JP"},)"
      R"({"tag":"DomesticSplit","type":"selector","outbounds":["Proxy","direct-out"]}],"x":1})";
  struct Case {
    const char* name;
    std::string document;
    bool global;
    QString zone;
    std::string expected;  // "" = the input unchanged, byte for byte
  };
  const std::vector<Case> cases = {
      {"client's choice, split", groups, false, QString(),
       R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","JP"],"default":"auto"},)"
       R"({"tag":"DomesticSplit","type":"selector","outbounds":["Proxy","direct-out"],)"
       R"("default":"direct-out"}],"x":1})"},
      {"a zone, global", groups, true, QStringLiteral("Japan_Auto"),
       R"({"outbounds":[{"type":"selector","tag":"Proxy","outbounds":["auto","JP"],)"
       R"("default":"Japan_Auto"},{"tag":"DomesticSplit","type":"selector",)"
       R"("outbounds":["Proxy","direct-out"],"default":"Proxy"}],"x":1})"},
      {"a urltest named Proxy is left alone",
       R"({"outbounds":[{"type":"urltest","tag":"Proxy","outbounds":["a"]}]})", false, QString(),
       R"({"outbounds":[{"type":"urltest","tag":"Proxy","outbounds":["a"]}]})"},
      {"no outbounds", R"({"route": {"final": "x"}})", false, QString(),
       R"({"route":{"final":"x"}})"},
      {"outbounds not a list", R"({"outbounds": {"tag": "Proxy"}})", false, QString(), ""},
      {"an element that is not an object",
       R"({"outbounds": [{"type":"selector","tag":"Proxy"}, 3]})", false, QString(), ""},
  };
  for (const auto& c : cases) {
    const QString input = b64(c.document);
    const QString out = applySelectorDefaults(input, c.global, c.zone);
    if (c.expected.empty()) {
      EXPECT_EQ(out, input) << c.name;
    } else {
      EXPECT_EQ(text(out), c.expected) << c.name;
    }
  }
  EXPECT_EQ(applySelectorDefaults(QStringLiteral("%%%"), true, QString()), QStringLiteral("%%%"));
}

// Records what node selection was given and answers its own text.
class RecordingHook : public ConnectDecisionHook {
 public:
  QCoro::Task<QString> prepareConnectConfig(QString config, QString zoneTag) override {
    seen = config;
    zone = zoneTag;
    co_return answer.isEmpty() ? config : answer;
  }
  QString seen, zone, answer;
};

struct PreparationTest : RuleSetFilesTest {
  void SetUp() override {
    RuleSetFilesTest::SetUp();
    // The app's own seed files.
    for (const char* name : si::kRuleSetFileNames) {
      const QString source = QStringLiteral(VELMORA_SOURCE_DIR "/app/assets/rules/") + name;
      ASSERT_TRUE(QFile::copy(source, assets() + "/rules/" + name)) << name;
    }
    ConnectDecisionHook::install(&hook);
  }
  void TearDown() override {
    ConnectDecisionHook::install(nullptr);
    RuleSetFilesTest::TearDown();
  }

  // The member configuration, as POST "/member" answers it.
  QString memberConfig() {
    api::HttpClient http;
    api::HttpRequest request;
    request.method = "POST";
    request.url = QStringLiteral("https://api.velmora.test/v1/member");
    request.headers.emplace_back("Authorization", QByteArray("Bearer ") + tokenFor().c_str());
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = QByteArray("{}");
    api::HttpResult result = runTask(http.send(request));
    auto* response = std::get_if<api::HttpResponse>(&result);
    EXPECT_TRUE(response && response->status == 200);
    if (!response) return {};
    auto json = ConfigDocument::parse(response->body.toStdString());
    return QString::fromStdString(json["data"]["config"].get<std::string>());
  }

  RecordingHook hook;
};

std::vector<std::string> keys(const ConfigDocument& object) {
  std::vector<std::string> out;
  for (const auto& item : object.items()) out.push_back(item.key());
  return out;
}

TEST_F(PreparationTest, MemberConfigurationIsPreparedKeepingEverythingElse) {
  const QString delivered = memberConfig();
  ASSERT_FALSE(delivered.isEmpty());
  const ConfigDocument original = *readConfigDocument(delivered);
  ASSERT_TRUE(validateCoreConfig(original).empty());

  const QString prepared = runTask(prepareCoreConfig(delivered, false, QString()));
  // Node selection saw the text after the selector defaults, with the zone.
  EXPECT_EQ(hook.seen, applySelectorDefaults(delivered, false, QString()));
  EXPECT_EQ(hook.zone, QString());

  const ConfigDocument doc = *readConfigDocument(prepared);
  EXPECT_TRUE(validateCoreConfig(doc).empty());
  EXPECT_EQ(keys(doc), keys(original));
  for (const char* section : {"log", "dns", "inbounds", "experimental"})
    EXPECT_EQ(doc[section], original[section]) << section;
  ASSERT_EQ(doc["outbounds"].size(), original["outbounds"].size());
  for (size_t i = 0; i < doc["outbounds"].size(); ++i) {
    ConfigDocument a = doc["outbounds"][i], b = original["outbounds"][i];
    const std::string tag = b["tag"];
    if (tag == "Proxy") {
      EXPECT_EQ(a["default"], "auto");
      b["default"] = "auto";
    } else if (tag == "DomesticSplit") {
      EXPECT_EQ(a["default"], "direct-out");
    }
    EXPECT_EQ(keys(a), keys(b)) << tag;
    if (tag != "DomesticSplit") {
      EXPECT_EQ(a, b) << tag;
    }
  }
  // Every remote rule set now points at its seeded local file; the rest of each entry stays.
  const auto& route = doc["route"];
  EXPECT_EQ(keys(route), keys(original["route"]));
  EXPECT_EQ(route["rules"], original["route"]["rules"]);
  ASSERT_EQ(route["rule_set"].size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const auto& entry = route["rule_set"][i];
    const std::string tag = original["route"]["rule_set"][i]["tag"];
    EXPECT_EQ(keys(entry), (std::vector<std::string>{"tag", "type", "format", "path"})) << tag;
    EXPECT_EQ(entry["type"], "local");
    EXPECT_EQ(entry["path"], "rules/" + tag + ".srs");
    EXPECT_TRUE(isValidRuleSetFile(file(QString::fromStdString(tag) + ".srs")));
  }
  // The download addresses are remembered for the refresh, in memory and in the store.
  RuleSetUrlMap expected;
  for (const char* name : si::kRuleSetFileNames)
    expected.put(QString::fromLatin1(name), QString::fromStdString(si::ruleSetUrl(name)));
  EXPECT_EQ(RuleSetFiles::urlCache(), expected);
  EXPECT_EQ(RuleSetFiles::loadRuleSetUrls(), expected);

  // Preparing the prepared text again changes nothing.
  EXPECT_EQ(runTask(prepareCoreConfig(prepared, false, QString())), prepared);
}

TEST_F(PreparationTest, SameResultWithAndWithoutNodeSelection) {
  const QString delivered = memberConfig();
  const QString with = runTask(prepareCoreConfig(delivered, true, QStringLiteral("Japan_Auto")));
  ConnectDecisionHook::install(nullptr);
  const QString without = runTask(prepareCoreConfig(delivered, true, QStringLiteral("Japan_Auto")));
  EXPECT_EQ(with, without);
  // And the same as the three steps chained one text to the next.
  const QString chained = runTask(ConfigHelper::prepareRuleSets(
      applySelectorDefaults(delivered, true, QStringLiteral("Japan_Auto"))));
  EXPECT_EQ(without, chained);
  // Selector defaults that cannot be applied leave the rest of the preparation going.
  const QString odd =
      b64(R"({"outbounds":{"tag":"Proxy"},"route":{"rule_set":[{"tag":"g","type":"remote",)"
          R"("url":"https://api.velmora.test/rules/geoip-cn.srs"}]}})");
  EXPECT_EQ(text(runTask(prepareCoreConfig(odd, false, QString()))),
            R"({"outbounds":{"tag":"Proxy"},"route":{"rule_set":[{"tag":"g","type":"local",)"
            R"("path":"rules/geoip-cn.srs"}]}})");
}

TEST_F(PreparationTest, NodeSelectionsAnswerGoesOnToTheRuleSetStep) {
  hook.answer = b64(
      R"({"outbounds":[{"type":"direct","tag":"direct-out"}],"route":{"rule_set":[)"
      R"({"tag":"geoip-cn","type":"remote","url":"https://api.velmora.test/rules/geoip-cn.srs",)"
      R"("download_detour":"direct-out","update_interval":"1d","extra":true}]}})");
  const QString prepared =
      runTask(prepareCoreConfig(b64("{\"outbounds\":[]}"), true, "Japan_Auto"));
  EXPECT_EQ(hook.zone, QStringLiteral("Japan_Auto"));
  EXPECT_EQ(text(prepared),
            R"({"outbounds":[{"type":"direct","tag":"direct-out"}],"route":{"rule_set":[)"
            R"({"tag":"geoip-cn","type":"local","extra":true,"path":"rules/geoip-cn.srs"}]}})");
}

TEST_F(PreparationTest, WhatStaysRemote) {
  // A local file too short, an entry whose name is no .srs file, a plain http URL with a sound
  // local file (used, though never refreshed), and no seed for the last.
  write(file("short.srs"), "SRS");
  write(file("plain.srs"), "SRS\x01 plain");
  const std::string config =
      R"({"route":{"rule_set":[)"
      R"({"tag":"a","type":"remote","url":"https://h.example/short.srs"},)"
      R"({"tag":"b","type":"remote","url":"https://h.example/list.json"},)"
      R"({"tag":"c","type":"remote","url":"http://h.example/plain.srs"},)"
      R"({"tag":"d","type":"remote","url":"https://h.example/unseeded.srs"},)"
      R"({"tag":"e","type":"local","path":"elsewhere/x.srs","url":"https://h.example/e.srs"}]}})";
  const ConfigDocument doc =
      *readConfigDocument(runTask(prepareCoreConfig(b64(config), false, "")));
  const auto& sets = doc["route"]["rule_set"];
  EXPECT_EQ(sets[0]["type"], "remote");
  EXPECT_EQ(sets[1]["type"], "remote");
  EXPECT_EQ(sets[2]["type"], "local");
  EXPECT_EQ(sets[2]["path"], "rules/plain.srs");
  EXPECT_EQ(sets[3]["type"], "remote");
  EXPECT_EQ(sets[4]["path"], "elsewhere/x.srs");
  // Local entries with a URL are collected too; the one without a file name is not.
  std::vector<QString> names;
  for (const auto& [name, url] : RuleSetFiles::urlCache().entries()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<QString>{"short.srs", "plain.srs", "unseeded.srs", "e.srs"}));
}

TEST_F(PreparationTest, WithoutAFolderNothingIsRewrittenButTheAddressesAreKept) {
  RuleSetFiles::environment().ruleSetDir = []() -> QCoro::Task<std::optional<QString>> {
    co_return std::nullopt;
  };
  const QString delivered = memberConfig();
  const QString prepared = runTask(prepareCoreConfig(delivered, false, QString()));
  EXPECT_EQ((*readConfigDocument(prepared))["route"], (*readConfigDocument(delivered))["route"]);
  EXPECT_EQ(RuleSetFiles::urlCache().size(), 2u);
  EXPECT_EQ(RuleSetFiles::loadRuleSetUrls().size(), 2u);

  // A configuration without any rule-set address leaves the stored map as it was.
  const QString stored = prefs.getString(kRuleSetUrlsKey).value_or("");
  runTask(prepareCoreConfig(b64(R"({"outbounds":[]})"), false, QString()));
  EXPECT_TRUE(RuleSetFiles::urlCache().empty());
  EXPECT_EQ(prefs.getString(kRuleSetUrlsKey), stored);
}

TEST_F(PreparationTest, AnUnreadableConfigurationPassesEveryStepUnchanged) {
  for (const QString& bad : {QStringLiteral("not base64"), b64("[1,2]"), b64("{\"a\":")}) {
    EXPECT_EQ(runTask(prepareCoreConfig(bad, true, QString())), bad);
  }
}

}  // namespace
}  // namespace velmora::tunnel
