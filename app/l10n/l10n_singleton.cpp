// The hand-written part of the QML singleton L10n (its accessors are generated).
#include <QQmlEngine>

#include "app/l10n/app_localizations_delegate.h"
#include "app/l10n/l10n.h"

// The future is already complete, so result() does not wait, and English is available before any
// setLocale() call.
L10n::L10n(QObject* parent)
    : QObject(parent),
      catalogue_(AppLocalizations::delegate.load(AppLocale(QStringLiteral("en"))).result()) {}

L10n::~L10n() = default;

bool L10n::setLocale(const QString& tag) {
  const AppLocale locale = AppLocale::fromTag(tag);
  if (!AppLocalizations::delegate.isSupported(locale)) {
    // An unserved language drops the current catalogue, after which lateBound() returns empty
    // strings. A second failure in a row emits nothing.
    if (catalogue_) {
      catalogue_.reset();
      emit changed();
    }
    return false;
  }
  auto next = AppLocalizations::delegate.load(locale).result();
  // Going from "de" to "de_AT" selects the same class, so the old catalogue stays and bindings are
  // not re-evaluated.
  if (catalogue_ && catalogue_->localeName() == next->localeName()) return true;
  catalogue_ = std::move(next);
  emit changed();
  return true;
}

QString L10n::lateBound(const QString& name) const {
  return catalogue_ ? catalogue_->lateBound(name) : QString();
}

const AppLocalizations* AppLocalizations::of(const QObject* context) {
  if (context == nullptr) return nullptr;
  QQmlEngine* engine = qmlEngine(context);
  if (engine == nullptr) return nullptr;
  const int typeId = qmlTypeId("Velmora.L10n", 1, 0, "L10n");
  if (typeId < 0) return nullptr;
  auto* scope = engine->singletonInstance<L10n*>(typeId);
  return scope ? scope->catalogue() : nullptr;
}

const AppLocalizations& localizationsFor(const QObject* context) {
  // A scoped catalogue belongs to the L10n object and may go at the next setLocale(), so do not
  // store the reference; the English fallback lasts until program exit.
  if (const AppLocalizations* scoped = AppLocalizations::of(context)) return *scoped;
  static const std::unique_ptr<AppLocalizations> english =
      lookupAppLocalizations(AppLocale(QStringLiteral("en")));
  return *english;
}
