// The field checks of the sign-in, reset and registration forms, and where their texts come
// from: the catalogue of the page's localization scope, looked up at each use so that a change
// of language shows at once.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

#include "app/l10n/app_localizations.h"

namespace velmora::account {

enum class FieldError {
  None,
  AccountEmpty,          // "Please enter your email or username"
  AccountInvalid,        // "Enter a valid email address, or a username of 8–20 ..."
  PasswordEmpty,         // "Enter your password"
  ResetEmailEmpty,       // "Please enter your email"
  ResetEmailIsUsername,  // "An account registered with a username has no email address, ..."
  EmailInvalid,          // "Please enter a valid email"
  UsernameEmpty,         // "Please enter a username"
  UsernameInvalid,       // "Use 8–20 characters: letters (A–Z, a–z) and digits (0–9) only"
  PasswordTooShort,      // "Password must be at least 8 characters"
  PasswordsDiffer,       // "Passwords do not match"
};

inline constexpr int kMinPasswordLength = 8;

// Sign-in: an e-mail address (trimmed) or a user name.
FieldError checkAccount(const QString& text);
// Sign-in: anything but empty; not trimmed.
FieldError checkSignInPassword(const QString& text);
// Reset: the address as entered (blanks around it make it invalid); a user name is refused
// with its own explanation.
FieldError checkResetEmail(const QString& text);
// Registration fields.
FieldError checkUsername(const QString& text);
FieldError checkRegisterEmail(const QString& text);
FieldError checkNewPassword(const QString& text);
FieldError checkConfirmPassword(const QString& confirm, const QString& password);

class AuthTexts {
 public:
  explicit AuthTexts(const QObject* owner) : owner_(owner) {}

  // The catalogue, or null when the page has no localization scope.
  const AppLocalizations* catalogue() const;
  void useCatalogue(std::shared_ptr<const AppLocalizations> catalogue) {
    override_ = std::move(catalogue);
  }
  // The text of a field error ("" for none or without a catalogue).
  QString field(FieldError error) const;

 private:
  const QObject* owner_;
  std::shared_ptr<const AppLocalizations> override_;
};

}  // namespace velmora::account
