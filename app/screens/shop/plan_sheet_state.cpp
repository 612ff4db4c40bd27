/*
 * Turns a product map and a quantity into the price, period and feature texts of a plan sheet. The
 * getters here compute their answer on every call, so views must read them again after the shared
 * changed signal. The setters emit it, and currency and language changes are passed on through it.
 */
#include "app/screens/shop/plan_sheet_state.h"

#include <algorithm>

#include "app/common/format/currency_texts.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/shop/product_helper.h"

namespace velmora::shop {

PlanSheetState::PlanSheetState(QObject* parent) : QObject(parent) {
  connect(common::CurrencyTexts::instance(), &common::CurrencyTexts::changed, this,
          &PlanSheetState::changed);
}

void PlanSheetState::setProduct(const QVariantMap& p) {
  product_ = p;
  emit changed();
}

void PlanSheetState::setQuantity(int q) {
  // Out-of-range input moves to the nearest bound. Comparing the clamped value means that a
  // request above kMaxQuantity, made when already there, emits nothing.
  const int clamped = std::clamp(q, kMinQuantity, kMaxQuantity);
  if (clamped == quantity_) return;
  quantity_ = clamped;
  emit changed();
}

qint64 PlanSheetState::unitPrice() const { return ProductHelper::unitPrice(jsonFromQml(product_)); }

int PlanSheetState::period() const {
  const QVariant v = product_.value(QStringLiteral("period"));
  // A missing or null period counts as 30, while a present but non-numeric value gives 0.
  return v.isValid() && !v.isNull() ? v.toInt() : 30;
}

bool PlanSheetState::hasDiscount() const {
  return ProductHelper::hasDiscount(jsonFromQml(product_));
}

qint64 PlanSheetState::discountPercent() const {
  return ProductHelper::discountPercent(jsonFromQml(product_));
}

QString PlanSheetState::priceText() const {
  return ProductHelper::priceText(jsonFromQml(product_));
}

QString PlanSheetState::totalPriceText() const { return formatMoney(totalPrice()); }

void PlanSheetState::setCatalogue(L10n* catalogue) {
  if (catalogue_ == catalogue) return;
  // Without this, a replaced catalogue that is still alive would keep emitting changed here.
  disconnect(languageChanged_);
  catalogue_ = catalogue;
  if (catalogue)
    languageChanged_ = connect(catalogue, &L10n::changed, this, &PlanSheetState::changed);
  emit changed();
}

const AppLocalizations& PlanSheetState::texts() const {
  // The fallback covers both no catalogue object and one that has no texts to give.
  if (catalogue_ && catalogue_->catalogue()) return *catalogue_->catalogue();
  return localizationsFor(nullptr);
}

QString PlanSheetState::productName() const {
  return ProductHelper::getProductName(texts(), product_.value(QStringLiteral("name")).toString());
}

QString PlanSheetState::periodText() const { return ProductHelper::periodText(texts(), period()); }

QString PlanSheetState::totalDaysText() const {
  return ProductHelper::periodText(texts(), totalDays());
}

QStringList PlanSheetState::featureLines() const {
  return ProductHelper::productFeatureLines(texts());
}

void PlanSheetState::increaseQuantity() {
  if (quantity_ < kMaxQuantity) setQuantity(quantity_ + 1);
}

void PlanSheetState::decreaseQuantity() {
  if (quantity_ > kMinQuantity) setQuantity(quantity_ - 1);
}

}  // namespace velmora::shop
