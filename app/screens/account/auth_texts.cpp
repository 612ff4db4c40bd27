/*
 * Checks the account forms' fields and words the outcome. The check functions return a FieldError
 * code and need no catalogue; AuthTexts::field turns the code into text in the current language.
 * Keeping the two apart lets a stored error be worded again after a language change.
 */
#include "app/screens/account/auth_texts.h"

#include "app/common/providers/view_helpers.h"
#include "app/screens/account/auth_rules.h"

namespace velmora::account {

FieldError checkAccount(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return FieldError::AccountEmpty;
  // The look of the text picks the rule, so a mistyped address is judged as an address and not as
  // a user name. Both rules get the trimmed text.
  const bool valid = common::looksLikeEmail(t) ? isEmailFormat(t) : isUsernameFormat(t);
  return valid ? FieldError::None : FieldError::AccountInvalid;
}

// Only emptiness is checked: the length rule is for new passwords. Spaces count as content.
FieldError checkSignInPassword(const QString& text) {
  return text.isEmpty() ? FieldError::PasswordEmpty : FieldError::None;
}

FieldError checkResetEmail(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return FieldError::ResetEmailEmpty;
  // Comes before the e-mail test so that a well-formed user name gets its own message instead of
  // the general one about an invalid address.
  if (!common::looksLikeEmail(t) && isUsernameFormat(t)) return FieldError::ResetEmailIsUsername;
  return isEmailFormat(text) ? FieldError::None : FieldError::EmailInvalid;
}

FieldError checkUsername(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return FieldError::UsernameEmpty;
  return isUsernameFormat(t) ? FieldError::None : FieldError::UsernameInvalid;
}

FieldError checkRegisterEmail(const QString& text) {
  // There is no separate code for an empty field: an empty text fails the pattern and gives
  // EmailInvalid.
  return isEmailFormat(text) ? FieldError::None : FieldError::EmailInvalid;
}

FieldError checkNewPassword(const QString& text) {
  // The size counts UTF-16 units, untrimmed, so a character outside the basic plane counts as two.
  return text.size() < kMinPasswordLength ? FieldError::PasswordTooShort : FieldError::None;
}

FieldError checkConfirmPassword(const QString& confirm, const QString& password) {
  // The emptiness test matters when both fields are empty: they are equal, yet the confirmation is
  // still refused.
  return confirm.isEmpty() || confirm != password ? FieldError::PasswordsDiffer : FieldError::None;
}

const AppLocalizations* AuthTexts::catalogue() const {
  // A catalogue set as override wins; otherwise it is looked up from the owner on each call, so
  // none is held here.
  if (override_) return override_.get();
  return AppLocalizations::of(owner_);
}

QString AuthTexts::field(FieldError error) const {
  const AppLocalizations* l = catalogue();
  if (!l) return {};
  // There is no default case, so compilers can warn when a new FieldError has no text here.
  switch (error) {
    case FieldError::None:
      return {};
    case FieldError::AccountEmpty:
      return l->enterEmailOrUsername();
    case FieldError::AccountInvalid:
      return l->enterValidEmailOrUsername();
    case FieldError::PasswordEmpty:
      return l->enterYourPassword();
    case FieldError::ResetEmailEmpty:
      return l->pleaseEnterYourEmail();
    case FieldError::ResetEmailIsUsername:
      return l->usernameAccountNoReset();
    case FieldError::EmailInvalid:
      return l->enterValidEmail();
    case FieldError::UsernameEmpty:
      return l->pleaseEnterUsername();
    case FieldError::UsernameInvalid:
      return l->usernameRules();
    case FieldError::PasswordTooShort:
      return l->passwordMinLength();
    case FieldError::PasswordsDiffer:
      return l->passwordsDoNotMatch();
  }
  return {};
}

}  // namespace velmora::account
