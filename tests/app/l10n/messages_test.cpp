/*
 * Runs messages through probes, records that hold a message's name, kind, parameters and a
 * callable, and compares the returned text with general rules, data files or literal strings. The
 * usual path is a loop over allLanguages() that builds one catalogue per code and passes it, with
 * a list of arguments, to the probe's call. Arguments go in the order of the probe's parameters,
 * so position alone ties a value to its placeholder. Checks that need a language's own texts ask
 * hasOwnTexts() first and pass over languages that lack them.
 */
#include <gtest/gtest.h>

#include <QRegularExpression>
#include <limits>
#include <map>
#include <set>

#include "app/l10n/app_localizations_zh.h"
#include "catalogue_fixture.h"

using namespace l10ntest;

namespace {

// Distinct values per parameter, so a result shows which one went where.
QVariantList markedArguments(const MessageProbe& p) {
  // The list follows the order of p.params. The third parameter, for example, gets 9000001 + 2 *
  // 1111 = 9002223 if it is an integer. Such numbers all have seven digits and differ, so none is
  // found inside another, and the brackets around a text marker keep one name from matching inside
  // a longer name or an ordinary word.
  QVariantList args;
  for (size_t i = 0; i < p.params.size(); ++i) {
    if (p.params[i].isInt)
      args << QVariant::fromValue<qint64>(9000001 + static_cast<qint64>(i) * 1111);
    else
      args << QStringLiteral("⟪%1⟫").arg(QString::fromLatin1(p.params[i].name));
  }
  return args;
}

TEST(MessagesTest, EveryLanguageAnswersEveryMessage) {
  // A new or removed message has to change this number too. ASSERT stops here, so a short probe
  // list cannot let the loops below pass by checking too little.
  ASSERT_EQ(messageProbes().size(), 560u);
  for (const auto& code : allLanguages()) {
    const auto c = catalogue(code);
    for (const MessageProbe& p : messageProbes()) {
      // These counts reach different plural choices: 0, 1 and 2 can have exact forms, while in
      // Russian 5 is "many" and 21 is "one". A gap in a single form would go unseen with one
      // count.
      for (qint64 count : {0, 1, 2, 5, 21, 1000}) {
        QVariantList args;
        // Every integer parameter of a message gets the same count; text parameters get a filler.
        for (const auto& param : p.params)
          args << (param.isInt ? QVariant::fromValue(count) : QVariant(QStringLiteral("x")));
        const QString text = p.call(*c, args);
        // Trimming first makes a text of spaces alone count as empty.
        EXPECT_FALSE(text.trimmed().isEmpty()) << code << " " << p.name << " " << count;
        // One pass is enough for a text that does not depend on a count. The break leaves only the
        // loop over counts, so the next probe still runs.
        if (p.kind == MessageProbe::Kind::Fixed) break;
      }
    }
  }
}

// A translation may not repeat, drop or reorder its placeholders. The position of each marked
// value must be greater than that of the value before it, in parameter order.
TEST(MessagesTest, TemplatesHoldEachValueOnceInEnglishOrder) {
  for (const auto& code : allLanguages()) {
    const auto c = catalogue(code);
    for (const MessageProbe& p : messageProbes()) {
      if (p.kind != MessageProbe::Kind::Template) continue;
      const QVariantList args = markedArguments(p);
      const QString text = p.call(*c, args);
      // Starting at -1 lets the first value stand at index 0. A value that is absent also gives -1
      // from indexOf, which is not greater than -1, so it fails the order check as well.
      qsizetype last = -1;
      for (const QVariant& a : args) {
        // The search uses plain digits without grouping, so a template that wrote 9000001 as
        // 9,000,001 or in native digits would fail in any language.
        const QString value = a.toString();  // integers as ASCII decimal
        EXPECT_EQ(text.count(value), 1) << code << " " << p.name << ": " << str(text);
        const qsizetype at = text.indexOf(value);
        EXPECT_GT(at, last) << code << " " << p.name << ": values out of order";
        last = at;
      }
      // The marked values contain no braces, so a brace in the result can only come from the
      // template, such as a placeholder whose name was not recognised.
      EXPECT_FALSE(text.contains(u'{') || text.contains(u'}')) << code << " " << p.name;
    }
  }
}

// One large count separates the two sorts of plural message: a unit word stands alone without its
// number, and the others must show it. Russian takes "few" here because the count ends in 4 but
// not 14; Arabic takes "many" because its last two digits are 54.
TEST(MessagesTest, PluralFormsShowTheCountOnlyWhereTheyCarryIt) {
  // 987654 is an "other", "few" or "many" count in every language: never an exact form.
  for (const auto& code : allLanguages()) {
    const auto c = catalogue(code);
    for (const MessageProbe& p : messageProbes()) {
      if (p.kind != MessageProbe::Kind::Plural) continue;
      const QString text = p.call(*c, {QVariant::fromValue<qint64>(987654)});
      // The name's ending decides which rule applies, so a new plural message called something
      // ending in Unit is expected to leave the count out.
      const bool unitWord = QString::fromLatin1(p.name).endsWith(u"Unit");
      EXPECT_EQ(text.contains(u"987654"), !unitWord) << code << " " << p.name << ": " << str(text);
    }
  }
}

// Every class renders exactly what its data file says, text for text.
TEST(MessagesTest, ClassesMatchTheirDataFiles) {
  // Read once before the loop, because the zh_SG pass needs it to fill in what its own file leaves
  // out.
  const auto zhFile = dataFile("zh");
  for (const auto& code : allLanguages()) {
    if (!hasOwnTexts(code)) continue;
    // Not const, since the zh_SG branch adds entries to it.
    auto file = dataFile(code);
    ASSERT_TRUE(file) << code;
    // Only absent keys are added, so the texts in the zh_SG file win over those of zh.
    if (code == "zh_SG" && zhFile) {
      // Whatever zh_SG does not override reads as in zh.
      for (auto it = zhFile->begin(); it != zhFile->end(); ++it)
        if (!file->contains(it.key())) (*file)[it.key()] = it.value();
    }
    const auto c = catalogue(code);
    for (const MessageProbe& p : messageProbes()) {
      // The text of a plural depends on its count, while this comparison substitutes placeholders
      // in a single string.
      if (p.kind == MessageProbe::Kind::Plural) continue;
      // This must come before the indexed read below, which needs a string under that name. A
      // missing entry ends the whole test, so later languages are not compared in that run.
      ASSERT_TRUE(file->contains(p.name)) << code << " " << p.name;
      // The expected text is made by hand from the file: for a first integer parameter named n,
      // "{n}" becomes "9000001". Since no marked value contains braces, one replacement cannot
      // create a placeholder for the next.
      QString expected = QString::fromStdString((*file)[p.name].get<std::string>());
      const QVariantList args = markedArguments(p);
      for (size_t i = 0; i < p.params.size(); ++i)
        expected.replace(u'{' + QString::fromLatin1(p.params[i].name) + u'}',
                         args[static_cast<int>(i)].toString());
      EXPECT_EQ(str(p.call(*c, args)), str(expected)) << code << " " << p.name;
    }
  }
}

// Look-up by name and the direct accessor must give the same text in every language. The list of
// names is compared in order, so adding, removing or moving one means changing it here too.
TEST(MessagesTest, LateBoundReadsGiveTheAccessorTexts) {
  EXPECT_EQ(
      AppLocalizations::lateBoundNames(),
      QStringList({"cancelOrder", "logout", "forgotPassword", "removeDevice", "sendToAllUsers"}));
  for (const auto& code : allLanguages()) {
    const auto c = catalogue(code);
    for (const QString& name : AppLocalizations::lateBoundNames()) {
      const QString byName = c->lateBound(name);
      EXPECT_FALSE(byName.isEmpty());
      // The Latin-1 bytes are a temporary, but they live until the end of the full expression, so
      // the pointer handed to probe() is valid while it is used.
      EXPECT_EQ(byName, probe(name.toLatin1().constData()).call(*c, {})) << code;
    }
    // A name outside the list gives a null string, which is stricter than an empty one. An
    // accessor called cancel() does exist, so being a message is not enough to be readable by
    // name.
    EXPECT_TRUE(c->lateBound(u"cancel").isNull());
    EXPECT_TRUE(c->lateBound(u"").isNull());
  }
}

// The data file decides which half of the check a message gets: listed ones must differ from zh,
// and unlisted ones must read exactly the same.
TEST(MessagesTest, SimplifiedChineseOverridesOnlyWhatDiffers) {
  const auto zh = catalogue("zh");
  const auto sg = catalogue("zh_SG");
  // The zh_SG object has to be an AppLocalizationsZh, so whatever it does not override is answered
  // by the zh implementation.
  ASSERT_NE(dynamic_cast<const AppLocalizationsZh*>(sg.get()), nullptr);
  const auto sgFile = dataFile("zh_SG");
  int overridden = 0;
  for (const MessageProbe& p : messageProbes()) {
    const QVariantList args = markedArguments(p);
    // If zh_SG has no own texts, this is false for each message and the whole catalogue must read
    // as zh.
    const bool inFile = sgFile && sgFile->contains(p.name) && hasOwnTexts("zh_SG");
    if (inFile) {
      ++overridden;
      // A listed plural is counted but not required to differ. Only the count 9000001 is tried,
      // and the form it picks may be equal in both even where other forms are not.
      if (p.kind != MessageProbe::Kind::Plural) {
        EXPECT_NE(p.call(*sg, args), p.call(*zh, args)) << p.name;
      }
    } else {
      EXPECT_EQ(p.call(*sg, args), p.call(*zh, args)) << p.name;
    }
  }
  // The exact texts need both languages. A count above zero shows that the loop really went
  // through its first branch.
  if (hasOwnTexts("zh") && hasOwnTexts("zh_SG")) {
    EXPECT_GT(overridden, 0);
    EXPECT_EQ(str(zh->notAuthenticated()), "尚未登入");
    EXPECT_EQ(str(sg->notAuthenticated()), "未登录");
  }
}

TEST(MessagesTest, EnglishTextsAreExact) {
  const auto en = catalogue("en");
  EXPECT_EQ(str(en->somethingWentWrong()), "Something went wrong");
  EXPECT_EQ(str(en->serverMayBeUnavailable()),
            "Server may be unavailable. Please try again later.");
  EXPECT_EQ(str(en->noNetworkConnection()),
            "No network connection. Please check your Wi-Fi or mobile data.");
  EXPECT_EQ(str(en->usernameFormatHint()), "8–20 characters, letters and digits only");
  EXPECT_EQ(str(en->codeSentTo()), "We've sent a 6-digit code to");
  EXPECT_EQ(str(en->oneTicketPerDay()),
            "You can only create one ticket per day. Please try again tomorrow");
  EXPECT_EQ(str(en->withdrawalHintJpy()),
            "Enter your bank code (4 digits), branch code (3 digits), and account number. "
            "Account type defaults to CURRENT (普通).");
  EXPECT_EQ(str(en->appName()), "Velmora");
  // Joining the twelve names in calendar order lets one comparison catch a wrong text as well as
  // two swapped months.
  const QStringList months = {en->monthJan(), en->monthFeb(), en->monthMar(), en->monthApr(),
                              en->monthMay(), en->monthJun(), en->monthJul(), en->monthAug(),
                              en->monthSep(), en->monthOct(), en->monthNov(), en->monthDec()};
  EXPECT_EQ(str(months.join(u' ')), "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec");

  // The two numbers differ so that an exchange of used and total would show.
  EXPECT_EQ(str(en->monthlyUsageLimitGb(3, 100)), "Monthly Usage Limit: 3G/100G");
  EXPECT_EQ(str(en->moreUnreadInInbox(1000)), "1000 more unread in your inbox");
  // Negative values get no special wording. The smallest 64-bit integer has no positive
  // counterpart, so this pair also fails if the number is narrowed or negated on its way into the
  // text.
  EXPECT_EQ(str(en->daysAgo(-1)), "-1d ago");
  EXPECT_EQ(str(en->daysAgo(std::numeric_limits<qint64>::min())), "-9223372036854775808d ago");
  EXPECT_EQ(str(en->promoCodeApplied(QStringLiteral("AB12CD34"), 15)),
            "Applied AB12CD34 (15% off)");
  EXPECT_EQ(
      str(en->referralShareTextWithLink(QStringLiteral("K1"), QStringLiteral("https://d.example/x"),
                                        QStringLiteral("https://w.example"))),
      "Use my referral code K1: download directly from https://d.example/x or check official "
      "website https://w.example");
  EXPECT_EQ(str(en->connectionFailedUnknownError(QStringLiteral("help@example.com"))),
            "Connection failed due to an unknown error. Please try again. For assistance, "
            "contact: help@example.com");
  // Text values are inserted exactly as passed.
  EXPECT_EQ(str(en->noStatusOrdersFound(QStringLiteral(" {x} "))), "No  {x}  orders found");
}

// Nothing may follow the address, not even a full stop, in any language. That fixes where the
// placeholder stands in each translation.
TEST(MessagesTest, ContactTextsEndWithTheAddressInEveryLanguage) {
  const char* contact[] = {"connectionFailedUnknownError",     "serverUnreachable",
                           "networkRestrictedContentDelivery", "networkRestrictedUrlShortener",
                           "networkRestrictedCloudflare",      "noNetworkConnectionContact"};
  for (const auto& code : allLanguages()) {
    const auto c = catalogue(code);
    for (const char* name : contact) {
      const QString text = probe(name).call(*c, {QStringLiteral("help@example.com")});
      EXPECT_TRUE(text.endsWith(u"help@example.com")) << code << " " << name;
      // The address is 16 characters long, so a text above 20 has at least five more and cannot be
      // the bare address.
      EXPECT_GT(text.size(), 20) << code << " " << name;
    }
  }
}

TEST(MessagesTest, TextsThatAreTheSameInEveryLanguage) {
  // Each name here is called with an empty argument list, so only messages without parameters
  // belong in it.
  const char* english[] = {"withdrawalHintEur",
                           "withdrawalHintGbp",
                           "withdrawalHintUsd",
                           "withdrawalHintJpy",
                           "withdrawalHintInr",
                           "withdrawalHintIdr",
                           "withdrawalHintMyr",
                           "withdrawalHintThb",
                           "withdrawalHintVnd",
                           "withdrawalHintPhp",
                           "withdrawalHintTry",
                           "withdrawalHintPkr",
                           "withdrawalHintSgd",
                           "withdrawalHintAed",
                           "withdrawalHintMxn",
                           "withdrawalHintCad",
                           "withdrawalHintNzd",
                           "withdrawalHintBdt",
                           "iban",
                           "ibanHint",
                           "ifsc",
                           "ifscHint",
                           "swiftCode",
                           "swiftCodeHint",
                           "clabe",
                           "clabeHint",
                           "sortCodeHint",
                           "abaRoutingHint",
                           "institutionNumberHint",
                           "transitNumberHint",
                           "branchCodeHint",
                           "downlineD1",
                           "downlineD2",
                           "downlineD3"};
  const auto en = catalogue("en");
  for (const auto& code : allLanguages()) {
    const auto c = catalogue(code);
    // The reference is the English catalogue, not a literal, so an English change must be carried
    // into every other language.
    for (const char* name : english)
      EXPECT_EQ(str(probe(name).call(*c, {})), str(probe(name).call(*en, {})))
          << code << " " << name;
    EXPECT_EQ(str(c->bonusDaysValue(7)), "7") << code;
    // Both Chinese catalogues have their own names for these two methods, which the table of
    // quoted forms checks.
    const bool chinese = code == "zh" || code == "zh_SG";
    if (!chinese) {
      EXPECT_EQ(str(c->weChatPayMethod()), "WeChat Pay") << code;
      EXPECT_EQ(str(c->alipayMethod()), "Alipay") << code;
    }
  }
}

TEST(MessagesTest, QuotedFormsOfOtherLanguages) {
  // One row is a language code, a message without parameters and its exact text. Rows whose
  // language has no own texts are passed over.
  struct Quoted {
    const char* code;
    const char* message;
    const char* text;
  } quoted[] = {
      {"zh", "appName", "维墨拉"},
      {"zh_SG", "appName", "维墨拉"},
      {"zh", "supportAgent", "客服"},
      {"zh_SG", "supportAgent", "客服"},
      {"zh", "weChatPayMethod", "微信支付"},
      {"zh_SG", "weChatPayMethod", "微信支付"},
      {"zh", "alipayMethod", "支付寶"},
      {"zh_SG", "alipayMethod", "支付宝"},
      {"zh", "dashboard", "控制台"},
      {"zh_SG", "shop", "商店"},
      {"zh", "currencyUsd", "美元"},
      {"zh_SG", "currencyAud", "澳元"},
      {"zh", "currencyAud", "澳幣"},
      {"ja", "currencyAud", "豪ドル"},
      {"ko", "currencyAud", "호주달러"},
      {"de", "dashboard", "Dashboard"},
      {"de", "shop", "Shop"},
      {"fil", "profile", "Profile"},
      {"tr", "name", "Ad"},
      {"tr", "nameField", "İsim"},
      {"tr", "iAcceptThe", "Kabul ediyorum:"},
      {"id", "current", "SAAT INI"},
      {"ms", "current", "SEMASA"},
      {"ru", "current", "ТЕКУЩЕЕ"},
      {"tr", "current", "MEVCUT"},
      {"es", "error", "Error"},
      {"fil", "error", "Error"},
      {"de", "updated", "Aktualisiert am"},
      {"it", "updated", "Aggiornato il"},
      {"pt", "updated", "Atualizado em"},
      {"ru", "save", "Сохранить"},
      {"tr", "save", "Kaydet"},
      {"ar", "save", "حفظ"},
      {"de", "notice", "Mitteilungen"},
      {"es", "notice", "Avisos"},
      {"ru", "notice", "Уведомления"},
      {"fil", "referBonus", "Referral Bonus"},
  };
  for (const Quoted& q : quoted) {
    if (!hasOwnTexts(q.code)) continue;
    // The temporary catalogue lives until the end of this full expression, which covers the call
    // made on it.
    EXPECT_EQ(str(probe(q.message).call(*catalogue(q.code), {})), q.text)
        << q.code << " " << q.message;
  }
  // Three dots everywhere, the single ellipsis character in traditional Chinese.
  for (const auto& code : allLanguages()) {
    if (!hasOwnTexts(code)) continue;
    const auto c = catalogue(code);
    for (const QString& t :
         {c->connecting(), c->disconnecting(), c->connectingToServerPleaseWait()}) {
      // Only zh takes the single character. zh_SG goes to the other branch, so it must override
      // these three texts and cannot inherit them.
      if (code == "zh") {
        EXPECT_TRUE(t.endsWith(u"…") && !t.endsWith(u"...")) << str(t);
      } else {
        EXPECT_TRUE(t.endsWith(u"...")) << code << " " << str(t);
      }
    }
  }
}

}  // namespace
