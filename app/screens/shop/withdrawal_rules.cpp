/*
 * Describes each payout currency as a row of one constant table and lets the rest of the form
 * follow that row. setupCurrencies turns the payout settings into pointers to those rows and a
 * default choice; the chosen row then goes, with the map of typed texts, to the validation, the
 * completeness test and the request builder. These three must agree on the map's keys, where an
 * account text is found by its slot's position and not by the slot's own key. Slots hold only text
 * keys, which fieldLabel and fieldHint turn into words. withdrawalFigures stands apart from the
 * table: it needs just the amount, the settings and a currency code.
 */
#include "app/screens/shop/withdrawal_rules.h"

#include <algorithm>
#include <cmath>

#include "app/l10n/app_localizations.h"

namespace velmora::shop {

using common::Json;

namespace {

// Both strings are read as Latin-1, so keys and hint keys have to stay plain ASCII.
FieldSlot slot(const char* key, const char* hint) {
  return {QString::fromLatin1(key), QString::fromLatin1(hint)};
}

// Makes the usual row: street address, city and one postal field are all required. A currency that
// differs changes the returned copy, as AUD does, or is written out in full, as CNY is. The order
// of `accounts` matters, because it numbers the inputs and sets the order in the request.
WithdrawalCurrencyRules bank(const char* code, const char* name, std::vector<FieldSlot> accounts) {
  // The values are matched to the struct's members by position. The two flags are needsAddress and
  // then needsCityAndPostal; swapping those members in the struct would still compile and silently
  // exchange their meaning.
  return {QString::fromLatin1(code),
          QString::fromUtf8(name),
          true,
          true,
          std::move(accounts),
          slot("postalCode", "enterPostalCode"),
          std::nullopt};
}

// A missing key yields an empty string, so callers treat an absent field, an empty one and one
// holding only spaces alike.
QString text(const QVariantMap& fields, const char* key) {
  return fields.value(QString::fromLatin1(key)).toString().trimmed();
}

}  // namespace

// The table is built on the first call and stays unchanged until the program ends. CurrencySetup
// relies on this, since it keeps raw pointers to the rows.
const std::vector<WithdrawalCurrencyRules>& withdrawalCurrencies() {
  static const std::vector<WithdrawalCurrencyRules> table = [] {
    const FieldSlot account = slot("accountNumber", "accountNumberHint");
    const FieldSlot bankCode = slot("bankCode", "bankCodeHint");
    const FieldSlot branch = slot("branchCode", "branchCodeHint");
    const FieldSlot iban = slot("iban", "ibanHint");
    std::vector<WithdrawalCurrencyRules> t;
    t.push_back(bank("HKD", "Hong Kong Dollar", {bankCode, account}));
    // Australia splits the postal part in two: the "postal" text holds the state and "postal2" the
    // postcode. Setting secondPostal is what switches validation, completeness and the request to
    // the two-part form.
    WithdrawalCurrencyRules aud =
        bank("AUD", "Australian Dollar",
             {slot("bsb", "bsbHint"), slot("accountNumber", "accountNumberHintAud")});
    aud.postal = slot("stateProvince", "stateHint");
    aud.secondPostal = slot("postcode", "postcodeHint");
    t.push_back(aud);
    // CNY takes a single account and no address, city or postal text. The default FieldSlot has an
    // empty key, which marks the postal field as absent.
    t.push_back({QStringLiteral("CNY"),
                 QStringLiteral("Chinese Yuan"),
                 false,
                 false,
                 {slot("alipayAccount", "alipayAccountHint")},
                 FieldSlot{},
                 std::nullopt});
    t.push_back(bank("EUR", "Euro (SEPA)", {iban}));
    t.push_back(bank("GBP", "British Pound", {slot("sortCode", "sortCodeHint"), account}));
    t.push_back(bank("USD", "US Dollar", {slot("abaRouting", "abaRoutingHint"), account}));
    t.push_back(bank("JPY", "Japanese Yen", {bankCode, branch, account}));
    t.push_back(bank("INR", "Indian Rupee", {slot("ifsc", "ifscHint"), account}));
    t.push_back(bank("IDR", "Indonesian Rupiah", {bankCode, account}));
    t.push_back(bank("MYR", "Malaysian Ringgit", {slot("swiftCode", "swiftCodeHint"), account}));
    t.push_back(bank("THB", "Thai Baht", {bankCode, account}));
    t.push_back(bank("VND", "Vietnamese Dong", {bankCode, branch, account}));
    t.push_back(bank("PHP", "Philippine Peso", {bankCode, account}));
    t.push_back(bank("TRY", "Turkish Lira", {iban}));
    t.push_back(bank("PKR", "Pakistani Rupee", {iban}));
    t.push_back(bank("SGD", "Singapore Dollar", {bankCode, account}));
    t.push_back(bank("AED", "UAE Dirham", {iban}));
    t.push_back(bank("MXN", "Mexican Peso", {slot("clabe", "clabeHint")}));
    t.push_back(bank("CAD", "Canadian Dollar",
                     {slot("institutionNumber", "institutionNumberHint"),
                      slot("transitNumber", "transitNumberHint"), account}));
    t.push_back(bank("NZD", "New Zealand Dollar", {account}));
    t.push_back(bank("BDT", "Bangladeshi Taka", {bankCode, branch, account}));
    return t;
  }();
  return table;
}

// Works for any shape of `payout`: without a usable list the three built-in codes apply. `ordered`
// holds unsupported currencies too, so a reader has to look in `supported` to tell which can be
// chosen.
CurrencySetup setupCurrencies(const Json& payout) {
  CurrencySetup out;
  if (payout.is_object() && payout.contains("supported_currencies") &&
      payout["supported_currencies"].is_array()) {
    for (const Json& c : payout["supported_currencies"]) {
      // An entry that is not a string is kept as its JSON text, so a number 36 becomes "36". It
      // matches no row, but it still makes the set non-empty and so prevents the fallback below.
      // Strings are read directly because their JSON text would include the quotes.
      const QString code = c.is_string() ? QString::fromStdString(c.get<std::string>())
                                         : QString::fromStdString(c.dump());
      // The table's codes are upper case and the later look-ups are case-sensitive, so "usd" has
      // to become "USD" here. Duplicates collapse in the set.
      out.supported.insert(code.toUpper());
    }
  }
  // An empty list counts the same as a missing one.
  if (out.supported.empty()) out.supported = {"HKD", "AUD", "CNY"};
  for (const auto& rules : withdrawalCurrencies()) out.ordered.push_back(&rules);
  std::sort(out.ordered.begin(), out.ordered.end(),
            [](const auto* a, const auto* b) { return a->code < b->code; });
  auto cny = std::find_if(out.ordered.begin(), out.ordered.end(),
                          [](const auto* s) { return s->code == QLatin1String("CNY"); });
  // The row pointer is saved before the erase, which invalidates the iterator. This step depends
  // on the table keeping its CNY row.
  const WithdrawalCurrencyRules* yuan = *cny;
  out.ordered.erase(cny);
  // Searched only after the erase: USD sorts behind CNY, so an iterator found earlier would no
  // longer be valid.
  auto usd = std::find_if(out.ordered.begin(), out.ordered.end(),
                          [](const auto* s) { return s->code == QLatin1String("USD"); });
  // Insertion goes before the given position, hence the + 1. The end of the list then reads TRY,
  // USD, CNY, VND. Without a USD row, CNY would go last.
  out.ordered.insert(usd == out.ordered.end() ? usd : usd + 1, yuan);
  for (const auto* s : out.ordered)
    if (s->code == QLatin1String("AUD") && out.supported.count(s->code)) out.selected = s;
  // With AUD unsupported, the first supported row in display order wins, not the first in the
  // settings: a list of CNY and HKD selects HKD.
  if (out.selected == nullptr)
    for (const auto* s : out.ordered)
      if (out.supported.count(s->code)) {
        out.selected = s;
        break;
      }
  // Reached when no supported code is in the table, for example only "XYZ". The first row, AED, is
  // taken so that `selected` is not null.
  if (out.selected == nullptr) out.selected = out.ordered.front();
  return out;
}

// An unknown key comes back unchanged, so a slot added to the table without a line here shows its
// raw key as the label. Labels given as literals stay the same in every language.
QString fieldLabel(const AppLocalizations& l, const QString& key) {
  if (key == QLatin1String("bankCode")) return l.bankCode();
  if (key == QLatin1String("bsb")) return l.bsb();
  if (key == QLatin1String("alipayAccount")) return l.alipayAccount();
  if (key == QLatin1String("iban")) return QStringLiteral("IBAN");
  if (key == QLatin1String("sortCode")) return l.sortCode();
  if (key == QLatin1String("abaRouting")) return l.abaRouting();
  if (key == QLatin1String("ifsc")) return QStringLiteral("IFSC Code");
  if (key == QLatin1String("swiftCode")) return QStringLiteral("SWIFT/BIC");
  if (key == QLatin1String("clabe")) return QStringLiteral("CLABE");
  if (key == QLatin1String("institutionNumber")) return l.institutionNumber();
  if (key == QLatin1String("transitNumber")) return l.transitNumber();
  if (key == QLatin1String("branchCode")) return l.branchCode();
  if (key == QLatin1String("accountNumber")) return l.accountNumber();
  if (key == QLatin1String("postalCode")) return l.postalCode();
  if (key == QLatin1String("stateProvince")) return l.stateProvince();
  if (key == QLatin1String("postcode")) return l.postcode();
  return key;
}

// Hints have keys of their own so that one field can carry different hints: AUD's account number
// shares its label with the other currencies but not its hint. An unknown hint key is returned as
// it stands.
QString fieldHint(const AppLocalizations& l, const QString& hintKey) {
  if (hintKey.isEmpty()) return {};
  if (hintKey == QLatin1String("bankCodeHint")) return l.bankCodeHint();
  if (hintKey == QLatin1String("bsbHint")) return l.bsbHint();
  if (hintKey == QLatin1String("alipayAccountHint")) return l.alipayAccountHint();
  if (hintKey == QLatin1String("ibanHint")) return QStringLiteral("e.g. DE89370400440532013000");
  if (hintKey == QLatin1String("sortCodeHint")) return QStringLiteral("e.g. 04-00-04");
  if (hintKey == QLatin1String("abaRoutingHint")) return QStringLiteral("9-digit routing number");
  if (hintKey == QLatin1String("ifscHint")) return QStringLiteral("e.g. HDFC0001234");
  if (hintKey == QLatin1String("swiftCodeHint")) return QStringLiteral("e.g. MBBEMYKL");
  if (hintKey == QLatin1String("clabeHint")) return QStringLiteral("18-digit CLABE");
  if (hintKey == QLatin1String("institutionNumberHint")) return QStringLiteral("3-digit code");
  if (hintKey == QLatin1String("transitNumberHint")) return QStringLiteral("5-digit code");
  if (hintKey == QLatin1String("branchCodeHint")) return QStringLiteral("Branch code");
  if (hintKey == QLatin1String("accountNumberHint")) return l.accountNumberHint();
  if (hintKey == QLatin1String("accountNumberHintAud")) return l.accountNumberHintAud();
  if (hintKey == QLatin1String("enterPostalCode")) return l.enterPostalCode();
  if (hintKey == QLatin1String("stateHint")) return l.stateHint();
  if (hintKey == QLatin1String("postcodeHint")) return l.postcodeHint();
  return hintKey;
}

// Three currencies take their help from the localizations; the others use fixed English sentences
// whatever the language. A currency added to the table needs an entry here as well, or its help is
// empty.
QString helpText(const AppLocalizations& l, const QString& code) {
  if (code == QLatin1String("HKD")) return l.withdrawalHintHkd();
  if (code == QLatin1String("AUD")) return l.withdrawalHintAud();
  if (code == QLatin1String("CNY")) return l.withdrawalHintCny();
  static const std::map<QString, QString> fixed = {
      {"EUR",
       "Enter your IBAN (any SEPA country, starts with the country code: DE, FR, IT, ES, NL, "
       "...)."},
      {"GBP", "Enter your UK 6-digit sort code (XX-XX-XX) and 8-digit account number."},
      {"USD",
       "Enter your 9-digit ABA routing number and US bank account number. Account type defaults to "
       "CHECKING."},
      {"JPY", QString::fromUtf8("Enter your bank code (4 digits), branch code (3 digits), and "
                                "account number. Account type defaults to CURRENT (普通).")},
      {"INR", "Enter your 11-character IFSC code and bank account number."},
      {"IDR", "Enter your bank code and account number (Indonesian Rupiah, IDR)."},
      {"MYR", "Enter your bank's SWIFT/BIC code (e.g. MBBEMYKL for Maybank) and account number."},
      {"THB", "Enter your bank code and account number (Thai Baht, THB)."},
      {"VND", "Enter your bank code, branch code, and account number (Vietnamese Dong, VND)."},
      {"PHP", "Enter your bank code and account number (Philippine Peso, PHP)."},
      {"TRY", "Enter your Turkish IBAN (starts with TR)."},
      {"PKR", "Enter your Pakistani IBAN (starts with PK)."},
      {"SGD", "Enter your bank code and account number (Singapore Dollar, SGD)."},
      {"AED", "Enter your UAE IBAN (starts with AE)."},
      {"MXN", "Enter your 18-digit CLABE (Mexican Peso, MXN)."},
      {"CAD",
       "Enter your 3-digit institution number, 5-digit transit number, and account number. Account "
       "type defaults to CHECKING."},
      {"NZD", "Enter your New Zealand account number in the format XX-XXXX-XXXXXXX-XXX."},
      {"BDT", "Enter your bank code, branch code, and account number (Bangladeshi Taka, BDT)."},
  };
  auto it = fixed.find(code);
  return it == fixed.end() ? QString() : it->second;
}

// The fee comes off before the rate is applied. An amount of 10000 with a fee of 200 and a rate of
// 0.97 gives 9800 * 0.97 = 9506 received and a feePercent of 3. A missing or non-numeric setting
// leaves the defaults, fee 0 and rate 1, so the full amount is received.
WithdrawalFigures withdrawalFigures(int64_t amount, const Json& payout, const QString& code) {
  WithdrawalFigures f;
  f.amount = amount;
  if (payout.is_object() && payout.contains("withdrawal_fee_config") &&
      payout["withdrawal_fee_config"].is_number())
    f.fee = static_cast<int64_t>(std::llround(payout["withdrawal_fee_config"].get<double>()));
  if (payout.is_object() && payout.contains("rate_fee_config") &&
      payout["rate_fee_config"].is_object()) {
    const Json& rates = payout["rate_fee_config"];
    // The code is matched exactly as passed, so the rate keys must use the same upper-case form as
    // the table.
    const std::string key = code.toStdString();
    if (rates.contains(key) && rates[key].is_number()) f.rate = rates[key].get<double>();
  }
  // A whole percentage, which the estimate does not use: a rate of 0.996 gives 0 here yet still
  // lowers the received amount. A rate above 1 makes it negative.
  f.feePercent = std::llround((1.0 - f.rate) * 100.0);
  // Rounded once, in minor units; an estimate that would be negative shows zero.
  f.receivedMinor =
      std::max<int64_t>(0, std::llround(static_cast<double>(amount - f.fee) * f.rate));
  return f;
}

// Every failing field gets its message in one pass, so the form can mark them together. Only
// fields the row asks for are checked; text left in others is ignored. Lengths are counted after
// trimming, in UTF-16 units, and the limit itself passes: a name of 100 is accepted, one of 101 is
// not.
QVariantMap validateWithdrawal(const AppLocalizations& l, const WithdrawalCurrencyRules& rules,
                               const QVariantMap& fields) {
  QVariantMap errors;
  const QString name = text(fields, "name");
  if (name.isEmpty())
    errors["name"] =
        rules.code == QLatin1String("CNY") ? l.enterNamePinyin() : l.enterAccountHolderName();
  else if (name.size() > 100)
    errors["name"] = l.nameTooLong();
  // A lone account field gets its own wording and a length limit. With several slots only presence
  // is checked, with one general message.
  if (rules.accounts.size() == 1) {
    const QString account = text(fields, "account1");
    if (account.isEmpty())
      errors["account1"] = l.enterAccountNumber();
    else if (account.size() > 100)
      errors["account1"] = l.accountNumberTooLong();
  } else {
    for (size_t i = 0; i < rules.accounts.size(); ++i) {
      // Keys count from 1 in slot order: for GBP "account1" is the sort code and "account2" the
      // account number.
      const QString key = QStringLiteral("account%1").arg(i + 1);
      if (fields.value(key).toString().trimmed().isEmpty()) errors[key] = l.required();
    }
  }
  if (rules.needsAddress) {
    const QString address = text(fields, "address");
    if (address.isEmpty())
      errors["address"] = l.enterStreetAddress();
    else if (address.size() > 200)
      errors["address"] = l.addressTooLong();
  }
  if (rules.needsCityAndPostal) {
    const QString city = text(fields, "city");
    if (city.isEmpty())
      errors["city"] = l.enterCity();
    else if (city.size() > 100)
      errors["city"] = l.cityNameTooLong();
    const QString postal = text(fields, "postal");
    // In the two-part form both texts are tested independently, so both can fail at once. The
    // 20-unit limit belongs to the single postal code only.
    if (rules.secondPostal) {
      if (postal.isEmpty()) errors["postal"] = l.required();
      if (text(fields, "postal2").isEmpty()) errors["postal2"] = l.required();
    } else if (postal.isEmpty()) {
      errors["postal"] = l.enterPostalCode();
    } else if (postal.size() > 20) {
      errors["postal"] = l.postalCodeTooLong();
    }
  }
  return errors;
}

// Tests presence alone and needs no localizations. A 101-character name is therefore complete here
// while validateWithdrawal still rejects it, so this cannot replace the validation.
bool isWithdrawalComplete(const WithdrawalCurrencyRules& rules, const QVariantMap& fields) {
  if (text(fields, "name").isEmpty()) return false;
  for (size_t i = 0; i < rules.accounts.size(); ++i)
    if (fields.value(QStringLiteral("account%1").arg(i + 1)).toString().trimmed().isEmpty())
      return false;
  if (rules.needsAddress && text(fields, "address").isEmpty()) return false;
  if (rules.needsCityAndPostal && text(fields, "city").isEmpty()) return false;
  // A slot with an empty key has no input to fill, so it must not hold the form back.
  if (!rules.postal.key.isEmpty() && rules.needsCityAndPostal && text(fields, "postal").isEmpty())
    return false;
  if (rules.secondPostal && text(fields, "postal2").isEmpty()) return false;
  return true;
}

// Checks nothing itself: an empty required field simply becomes an empty text in its place.
QStringList withdrawalRequestTexts(const WithdrawalCurrencyRules& rules,
                                   const QVariantMap& fields) {
  QStringList accounts;
  // The slots are joined by spaces in table order, so CAD sends institution, transit and account
  // number as one text, such as "003 12345 1234567".
  for (size_t i = 0; i < rules.accounts.size(); ++i)
    accounts << fields.value(QStringLiteral("account%1").arg(i + 1)).toString().trimmed();
  QString post;
  if (rules.needsCityAndPostal) {
    post = text(fields, "postal");
    // State and postcode share one text, for example "NSW 2000".
    if (rules.secondPostal) post += QLatin1Char(' ') + text(fields, "postal2");
  }
  // Fields the row does not use are sent as empty strings, which keeps the positions fixed. It
  // also drops leftovers, such as an address typed for HKD before switching to CNY.
  return {text(fields, "name"),
          accounts.join(QLatin1Char(' ')),
          rules.needsAddress ? text(fields, "address") : QString(),
          rules.needsCityAndPostal ? text(fields, "city") : QString(),
          post,
          rules.code};
}

}  // namespace velmora::shop
