// The withdrawal's fixed rules: the 21 target currencies with the bank fields each needs, their
// order and default, the field texts, the fee, rate and estimate (in minor units), the field
// checks and the six texts of the request.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <set>
#include <vector>

#include "app/common/json/json_variant.h"

class AppLocalizations;

namespace velmora::shop {

struct FieldSlot {
  QString key, hintKey;
};

struct WithdrawalCurrencyRules {
  QString code, name;
  bool needsAddress = true;
  bool needsCityAndPostal = true;
  std::vector<FieldSlot> accounts;  // one to three slots
  FieldSlot postal;                 // empty keys: no postal field
  std::optional<FieldSlot> secondPostal;
};

const std::vector<WithdrawalCurrencyRules>& withdrawalCurrencies();

struct CurrencySetup {
  std::set<QString> supported;
  std::vector<const WithdrawalCurrencyRules*> ordered;  // all 21, CNY after USD
  const WithdrawalCurrencyRules* selected = nullptr;
};
CurrencySetup setupCurrencies(const common::Json& payout);

QString fieldLabel(const AppLocalizations& l, const QString& key);
QString fieldHint(const AppLocalizations& l, const QString& hintKey);
QString helpText(const AppLocalizations& l, const QString& code);

struct WithdrawalFigures {
  int64_t amount = 0;         // minor units
  int64_t fee = 0;            // minor units
  double rate = 1.0;          // of the selected currency
  int64_t feePercent = 0;     // (1 - rate) * 100, rounded
  int64_t receivedMinor = 0;  // (amount - fee) * rate, rounded once, never below 0
};
WithdrawalFigures withdrawalFigures(int64_t amount, const common::Json& payout,
                                    const QString& code);

// The form's texts by field: "name", "account1".."account3", "address", "city", "postal",
// "postal2". Answers the message per failing field (empty map: valid).
QVariantMap validateWithdrawal(const AppLocalizations& l, const WithdrawalCurrencyRules& rules,
                               const QVariantMap& fields);
bool isWithdrawalComplete(const WithdrawalCurrencyRules& rules, const QVariantMap& fields);
// The six texts, in order: name, account, address, city, post, target currency.
QStringList withdrawalRequestTexts(const WithdrawalCurrencyRules& rules, const QVariantMap& fields);

}  // namespace velmora::shop
