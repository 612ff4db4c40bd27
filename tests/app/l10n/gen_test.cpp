// Runs the catalogue generator on faulty data files and checks that it refuses them, naming
// the file, the message and the fault.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

// A file that cannot be opened and text that is not JSON both end in an exception, which fails the
// calling test. The ordered JSON type keeps keys in file order.
Json readJson(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
  return Json::parse(f.readAll().toStdString());
}

// Parsed once, on first use. It is the same messages.json that runGenerator passes as the schema,
// so the files built here follow the rules that the generator checks.
const Json& schema() {
  static const Json s = readJson(QStringLiteral(VELMORA_L10N_DATA_DIR "/messages.json"));
  return s;
}

const Json& english() {
  static const Json e = readJson(QStringLiteral(VELMORA_L10N_DATA_DIR "/en.json"));
  return e;
}

// A valid file for a language: the English texts with the plural forms that language needs.
Json validFile(const std::string& code) {
  // This is a copy, so the cached English object stays intact while the plural entries are
  // replaced and a test later breaks the result.
  Json file = english();
  for (const auto& m : schema()["messages"]) {
    if (m["kind"] != "plural") continue;
    const bool unit = m["pluralSet"] == "unit";
    Json forms = Json::object();
    // The schema lists the categories by plural set and then by language. Both keys must exist
    // there, because the const operator[] of the JSON type does not create missing entries.
    for (const auto& category : schema()["pluralSets"][m["pluralSet"].get<std::string>()][code]) {
      const std::string cat = category.get<std::string>();
      // Unit words never carry the number, and for other messages only few, many and other do.
      // With code ru the category few becomes "{count} ru few" in a counted message and "ru few"
      // in a unit message, while one is "ru one" in both.
      const bool counted = !unit && (cat == "few" || cat == "many" || cat == "other");
      forms[cat] = counted ? "{count} " + code + " " + cat : code + " " + cat;
    }
    file[m["name"].get<std::string>()] = forms;
  }
  return file;
}

// ASSERT_TRUE needs a function that returns void. A failure leaves only this helper, and the
// calling test is marked as failed but goes on.
void writeJson(const QString& path, const Json& j) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QByteArray::fromStdString(j.dump(2)));
}

struct GenRun {
  int exitCode;
  std::string err;
};

// Runs the real generator as a separate process and collects its exit code and error output. The
// extra arguments choose the mode: --only checks a single language, --out-dir writes the classes.
// The wait is limited to 60 seconds, and it uses EXPECT because ASSERT cannot be used in a
// function that returns a value.
GenRun runGenerator(const QString& dataDir, const QStringList& extra) {
  QProcess p;
  QStringList args{QStringLiteral("--schema"),
                   QStringLiteral(VELMORA_L10N_DATA_DIR "/messages.json"),
                   QStringLiteral("--data-dir"), dataDir};
  p.start(QStringLiteral(VELMORA_L10N_GEN), args + extra);
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitCode(), p.readAllStandardError().toStdString()};
}

// Each case changes an otherwise valid file in one way. The expected text is what follows the file
// path in the error line, and it may be just the beginning of that text, as in
// ThreeValuesReordered.
struct FaultCase {
  const char* name;
  const char* code;                    // the file under test
  std::function<void(Json&)> breakIt;  // applied to a valid file
  const char* expected;                // a line the generator must print
};

class GeneratorFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(GeneratorFaultTest, RefusesAndNamesTheFault) {
  const FaultCase& c = GetParam();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // English is written for each case because the generator compares placeholder order with it.
  writeJson(dir.filePath("en.json"), english());
  std::string code = c.code;
  // A zh_SG file holds only texts that differ from zh.json, so it starts from a single entry
  // instead of a full catalogue, and zh.json must lie beside it. That file takes its plain texts
  // from English, which is why setting retry to "Retry" in SimplifiedEqualsTraditional repeats the
  // text of zh.json.
  if (code == "zh_SG") {
    writeJson(dir.filePath("zh.json"), validFile("zh"));
    Json sg = Json::object();
    sg["cancel"] = "取消 (simplified)";
    c.breakIt(sg);
    writeJson(dir.filePath("zh_SG.json"), sg);
  } else {
    Json file = validFile(code);
    c.breakIt(file);
    // For the code en this overwrites the en.json written above, so the broken file is also the
    // English reference.
    writeJson(dir.filePath(QString::fromStdString(code) + ".json"), file);
  }
  const GenRun run =
      runGenerator(dir.path(), {QStringLiteral("--only"), QString::fromStdString(code)});
  EXPECT_EQ(run.exitCode, 1) << run.err;
  // The line is built with the full path of the faulty file, so an error that blames another file
  // does not count. The search accepts further text after the expected part.
  const std::string line =
      "l10n-gen: error: " + dir.filePath(QString::fromStdString(code) + ".json").toStdString() +
      ": " + c.expected;
  EXPECT_NE(run.err.find(line), std::string::npos) << "expected: " << line << "\ngot:\n" << run.err;
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
std::string caseName(const testing::TestParamInfo<FaultCase>& info) { return info.param.name; }

// The cases go from missing and unknown messages through texts, placeholders and plural forms to
// the zh_SG rules and the file as a whole. NotAnObject expects no message name, because there the
// whole file has the wrong type.
INSTANTIATE_TEST_SUITE_P(
    Faults, GeneratorFaultTest,
    testing::Values(
        FaultCase{"MissingMessage", "de", [](Json& j) { j.erase("cancel"); },
                  "message \"cancel\": missing message"},
        FaultCase{"UnknownMessage", "de", [](Json& j) { j["cancelNow"] = "Jetzt abbrechen"; },
                  "message \"cancelNow\": unknown message"},
        FaultCase{"EmptyText", "de", [](Json& j) { j["retry"] = ""; },
                  "message \"retry\": empty text"},
        FaultCase{"BlankText", "de", [](Json& j) { j["retry"] = "  "; },
                  "message \"retry\": empty text"},
        FaultCase{"NotAText", "de", [](Json& j) { j["retry"] = 3; },
                  "message \"retry\": expected a text (a JSON string)"},
        FaultCase{"PlaceholderMissing", "de", [](Json& j) { j["daysAgo"] = "vor Tagen"; },
                  "message \"daysAgo\": placeholder {count} missing"},
        FaultCase{
            "PlaceholderDoubled", "de", [](Json& j) { j["daysAgo"] = "{count} vor {count} Tg."; },
            "message \"daysAgo\": placeholder {count} appears 2 times (exactly once expected)"},
        FaultCase{"UnknownPlaceholder", "de", [](Json& j) { j["daysAgo"] = "Vor {n} Tg."; },
                  "message \"daysAgo\": unknown placeholder {n}"},
        FaultCase{"PlaceholderInFixedText", "de", [](Json& j) { j["retry"] = "{count} mal"; },
                  "message \"retry\": unknown placeholder {count}"},
        FaultCase{"StrayBrace", "de", [](Json& j) { j["retry"] = "Erneut }"; },
                  "message \"retry\": stray \"}\" (texts hold no literal braces)"},
        FaultCase{"PlaceholdersReordered", "de",
                  [](Json& j) { j["promoCodeApplied"] = "{percent}% Rabatt mit {code}"; },
                  "message \"promoCodeApplied\": placeholders out of order: expected {code}, "
                  "{percent} as in English, found {percent}, {code}"},
        FaultCase{
            "ThreeValuesReordered", "tr",
            [](Json& j) { j["referralShareTextWithLink"] = "{code} {websiteUrl} {downloadUrl}"; },
            "message \"referralShareTextWithLink\": placeholders out of order"},
        FaultCase{
            "PluralCategoriesOfAnotherLanguage", "de",
            [](Json& j) {
              // German unit words have only the category other, so validFile gives dayUnit that
              // single form. Adding one, which is usual for a counted noun, must be refused.
              j["dayUnit"] = Json{{"one", "Tag"}, {"other", "Tage"}};
            },
            "message \"dayUnit\": plural categories must be exactly other (found one, other)"},
        FaultCase{"PluralCategoryMissing", "ru", [](Json& j) { j["daysRemaining"].erase("many"); },
                  "message \"daysRemaining\": plural categories must be exactly zero, one, few, "
                  "many, other (found zero, one, few, other)"},
        FaultCase{"PluralNotAnObject", "ar", [](Json& j) { j["hourUnit"] = "ساعة"; },
                  "message \"hourUnit\": expected plural forms"},
        FaultCase{"PluralFormWithoutCount", "fa",
                  [](Json& j) { j["serversAvailable"]["other"] = "سرورها"; },
                  "message \"serversAvailable\": form \"other\": placeholder {count} missing"},
        FaultCase{"UnitWordWithCount", "en",
                  [](Json& j) { j["dayUnit"]["other"] = "{count} days"; },
                  "message \"dayUnit\": form \"other\": the unit word stands alone: no placeholder "
                  "{count}"},
        FaultCase{"EmptyPluralForm", "hi", [](Json& j) { j["hourUnit"]["one"] = ""; },
                  "message \"hourUnit\": form \"one\": empty text"},
        FaultCase{"SimplifiedEqualsTraditional", "zh_SG", [](Json& j) { j["retry"] = "Retry"; },
                  "message \"retry\": same text as the traditional-script zh.json"},
        FaultCase{"SimplifiedUnknownKey", "zh_SG", [](Json& j) { j["retryy"] = "重试"; },
                  "message \"retryy\": unknown message"},
        FaultCase{"NotAnObject", "it", [](Json& j) { j = Json::array(); },
                  "expected one JSON object"}),
    caseName);

TEST(GeneratorTest, AcceptsValidFilesAndWritesTheClasses) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const Json schemaJson = schema();
  // Without --only the generator wants a file for each language of the schema. English gets its
  // real texts, zh_SG its one differing text, and the others a generated valid file.
  for (const auto& code : schemaJson["languages"]) {
    const std::string c = code.get<std::string>();
    if (c == "zh_SG") {
      writeJson(dir.filePath("zh_SG.json"), Json{{"cancel", "取消 (simplified)"}});
    } else {
      writeJson(dir.filePath(QString::fromStdString(c) + ".json"),
                c == "en" ? english() : validFile(c));
    }
  }
  // This is only a path and the directory is not created here, so the generator has to make it.
  const QString out = dir.filePath("out");
  const GenRun run = runGenerator(dir.path(), {QStringLiteral("--out-dir"), out});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(QFile::exists(out + "/app_localizations_zh_sg.h"));
  QFile sg(out + "/app_localizations_zh_sg.cpp");
  ASSERT_TRUE(sg.open(QIODevice::ReadOnly));
  const QByteArray source = sg.readAll();
  // The zh_SG class must define just the messages that its file contains: cancel is there and
  // retry is not.
  EXPECT_TRUE(source.contains("AppLocalizationsZhSg::cancel()"));
  EXPECT_FALSE(source.contains("AppLocalizationsZhSg::retry()"));
}

// Only en.json exists. The first run must fail, name de.json among the missing files and write no
// header. The second run uses the same folder with --allow-missing and must produce a German class
// although de.json is still absent.
TEST(GeneratorTest, MissingLanguageFileIsAnErrorUnlessAllowed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  writeJson(dir.filePath("en.json"), english());
  const QString out = dir.filePath("out");
  GenRun run = runGenerator(dir.path(), {QStringLiteral("--out-dir"), out});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(dir.filePath("de.json").toStdString() +
                         ": missing language file (every language of messages.json is required)"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(QFile::exists(out + "/app_localizations.h"));

  run = runGenerator(dir.path(),
                     {QStringLiteral("--out-dir"), out, QStringLiteral("--allow-missing")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_TRUE(QFile::exists(out + "/app_localizations_de.cpp"));
}

TEST(GeneratorTest, InvalidJsonNamesTheFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  writeJson(dir.filePath("en.json"), english());
  QFile f(dir.filePath("ko.json"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // The comma before the closing brace makes this invalid JSON. It is written as raw bytes because
  // writeJson can only write a value that is already well formed.
  f.write("{\"cancel\": \"취소\",}");
  // Closing flushes the text to disk before the generator process reads it.
  f.close();
  const GenRun run = runGenerator(dir.path(), {QStringLiteral("--only"), QStringLiteral("ko")});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find(dir.filePath("ko.json").toStdString() + ": invalid JSON"),
            std::string::npos)
      << run.err;
}

}  // namespace
