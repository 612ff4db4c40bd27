// The checkout's user texts for failures: refused answers of the service (promo codes, the
// wallet), network faults, and the generic failure text; also the test for a payment method the
// service refuses. Shared by the checkout sheet and its promo box.
#pragma once

#include <QString>
#include <optional>

class AppLocalizations;

namespace velmora::shop {

QString stripServerErrorPrefix(const QString& text);
std::optional<QString> paymentBusinessErrorText(const AppLocalizations& l, int code,
                                                const QString& message);
bool looksLikeNetworkError(const QString& text);
QString networkErrorText(const AppLocalizations& l, const QString& text);
QString checkoutErrorText(const AppLocalizations& l, const QString& errorText);
QString apiFailureText(const AppLocalizations& l, int code, const QString& message);
// The failure text of a refused promo code.
QString promoFailureText(const AppLocalizations& l, int code, const QString& message);
bool isValidationError(const QString& text);

}  // namespace velmora::shop
