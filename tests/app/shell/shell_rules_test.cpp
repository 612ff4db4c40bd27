// The root view's rules as tables: which language a device or a chosen locale gets, which read
// right to left, the currency prefixes a catalogue's names give, and the permission gate's
// outcomes over the host's answers (failed answers included).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <deque>

#include "app/common/format/currency_texts.h"
#include "app/l10n/app_locale.h"
#include "app/shell/locale_resolution.h"
#include "app/shell/permission_gate.h"

namespace velmora::shell {
namespace {

TEST(LocaleResolution, DeviceAndChosenLocales) {
  const std::pair<const char*, const char*> cases[] = {
      // Chinese: the script wins over the country; China, Singapore, Malaysia are Simplified.
      {"zh_Hans_TW", "zh_SG"},
      {"zh-Hans", "zh_SG"},
      {"zh_CN", "zh_SG"},
      {"zh_SG", "zh_SG"},
      {"zh_MY", "zh_SG"},
      {"zh_TW", "zh"},
      {"zh_HK", "zh"},
      {"zh_MO", "zh"},
      {"zh_Hant_CN", "zh_SG"},  // the country of the Hans list decides when the script is Hant
      {"zh", "zh"},
      // Others: the platform's matching, same language, else English.
      {"in_ID", "id"},
      {"jw", "jv"},
      {"pt_BR", "pt"},
      {"fil_PH", "fil"},
      {"ar_EG", "ar"},
      {"de_DE.UTF-8", "de"},
      {"en_GB", "en"},
      {"sw", "en"},
      {"he_IL", "en"},
      {"", "en"},
  };
  for (const auto& [tag, expected] : cases) {
    SCOPED_TRACE(tag);
    const QString text = QString::fromUtf8(tag);
    const std::optional<AppLocale> locale =
        text.isEmpty() ? std::nullopt : std::optional<AppLocale>(AppLocale::fromTag(text));
    EXPECT_EQ(supportedLanguageTag(locale), QString::fromUtf8(expected));
  }
  EXPECT_EQ(supportedLanguageTag(std::nullopt), "en");
  // The app's own rule answers only for Chinese.
  EXPECT_FALSE(resolveLocale(AppLocale::fromTag(QStringLiteral("pt_BR"))).has_value());
  EXPECT_FALSE(resolveLocale(std::nullopt).has_value());
}

TEST(LocaleResolution, RightToLeftLanguages) {
  for (const char* tag : {"ar", "fa", "ur"}) EXPECT_TRUE(isRightToLeft(tag)) << tag;
  for (const char* tag : {"en", "zh_SG", "he", "hi", ""}) EXPECT_FALSE(isRightToLeft(tag)) << tag;
}

TEST(CurrencyTexts, PrefixesFromTheCatalogueNames) {
  struct Case {
    const char* primary;
    const char* secondary;
    const char* code;
    const char* primaryPrefix;
    const char* secondaryPrefix;
  };
  const Case cases[] = {
      {"AUD", "USD", "AUD", "A$", "US$"},
      {"", "", "AUD", "A$", "US$"},  // no catalogue
      {"\u6fb3\u5143", "\u7f8e\u5143", "\u6fb3\u5143", "\u6fb3\u5143 ", "\u7f8e\u5143 "},
      {"AUD", "\u062f\u0648\u0644\u0627\u0631", "AUD", "A$", "\u062f\u0648\u0644\u0627\u0631 "},
  };
  common::CurrencyTexts& texts = *common::CurrencyTexts::instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.primary);
    texts.setFromNames(QString::fromUtf8(c.primary), QString::fromUtf8(c.secondary));
    EXPECT_EQ(texts.primaryCurrencyCode(), QString::fromUtf8(c.code));
    EXPECT_EQ(texts.primaryCurrencyPrefix(), QString::fromUtf8(c.primaryPrefix));
    EXPECT_EQ(texts.secondaryCurrencyPrefix(), QString::fromUtf8(c.secondaryPrefix));
  }
  texts.setFromNames({}, {});
}

// The host's answers in order; none is a failed answer (no handler, an error, a wrong type).
class ScriptedQueries : public PermissionQueries {
 public:
  std::deque<std::optional<bool>> checks, requests, uac;
  QStringList calls;
  QCoro::Task<std::optional<bool>> checkPermission() override { co_return next("check", checks); }
  QCoro::Task<std::optional<bool>> requestPermission() override {
    co_return next("request", requests);
  }
  QCoro::Task<std::optional<bool>> isUacEnabled() override { co_return next("uac", uac); }

 private:
  std::optional<bool> next(const char* name, std::deque<std::optional<bool>>& answers) {
    calls << QString::fromLatin1(name);
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

GateOutcome runGate(ScriptedQueries& queries, GateOptions options = {}) {
  std::optional<GateOutcome> outcome;
  auto task = [](ScriptedQueries& q, GateOptions o,
                 std::optional<GateOutcome>* out) -> QCoro::Task<> {
    *out = co_await runPermissionGate(q, o);
  }(queries, options, &outcome);
  while (!outcome) QCoreApplication::processEvents();
  return *outcome;
}

TEST(PermissionGate, OutcomesOfTheHostsAnswers) {
  using O = std::optional<bool>;
  struct Case {
    const char* name;
    std::deque<O> checks, requests, uac;
    GateOutcome outcome;
    const char* calls;
  };
  const Case cases[] = {
      {"already elevated", {true}, {}, {}, GateOutcome::Run, "check"},
      {"refused", {false}, {false}, {}, GateOutcome::RunWithoutRights, "check request"},
      {"granted", {false, true}, {true}, {}, GateOutcome::Run, "check request check"},
      {"prompt off", {false, false}, {true}, {false}, GateOutcome::Run, "check request check uac"},
      {"elevated copy started",
       {false, false},
       {true},
       {true},
       GateOutcome::End,
       "check request check uac"},
      // Failed answers: a check or a request counts as "no"; a failed prompt query is not "on".
      {"check fails", {O{}}, {false}, {}, GateOutcome::RunWithoutRights, "check request"},
      {"request fails", {false}, {O{}}, {}, GateOutcome::RunWithoutRights, "check request"},
      {"prompt query fails",
       {false, false},
       {true},
       {O{}},
       GateOutcome::RunWithoutRights,
       "check request check uac"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedQueries queries;
    queries.checks = c.checks;
    queries.requests = c.requests;
    queries.uac = c.uac;
    EXPECT_EQ(runGate(queries), c.outcome);
    EXPECT_EQ(queries.calls.join(u' '), QString::fromLatin1(c.calls));
  }
}

TEST(PermissionGate, ABuildThatMayNotPromptNeverAsks) {
  ScriptedQueries queries;
  queries.checks = {false};
  EXPECT_EQ(runGate(queries, GateOptions{false}), GateOutcome::RunWithoutRights);
  EXPECT_EQ(queries.calls, QStringList{"check"});
}

}  // namespace
}  // namespace velmora::shell
