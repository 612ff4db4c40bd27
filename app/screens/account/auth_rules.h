// The field rules the account screens share: what counts as a user name, a user-name character
// and an e-mail address, and the two layout lengths of the sign-in and registration forms (the
// form's side padding and the responsive vertical gap that other screens use too).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QString>

namespace velmora::account {

struct AuthPatterns {
  // A whole user name: 8 to 20 ASCII letters and digits.
  static const QRegularExpression& usernamePattern();
  // One character a user-name field lets in.
  static const QRegularExpression& usernameCharacter();
  // An e-mail address: a local part of ASCII word characters, hyphens and dots; one or more
  // dot-terminated labels of word characters and hyphens; a last label of 2 to 4 of them.
  static const QRegularExpression& emailPattern();
  // One character a referral-code field lets in.
  static const QRegularExpression& referralCharacter();
};

// True when the trimmed text is a user name.
bool isUsernameFormat(const QString& text);
// True when the whole text (as given, not trimmed) is an e-mail address.
bool isEmailFormat(const QString& text);
// The characters of `text` that a user-name field (or a referral-code field) lets in.
QString keepUsernameCharacters(const QString& text);
QString keepReferralCharacters(const QString& text);

// The side inset of the sign-in and registration forms: the form column is at most 480 wide and
// centred, never closer to the edge than the scaled 24 of the symmetric insets.
qreal authFormPadding();
// The responsive vertical gap: 24 on a desktop, 5 units on a tablet, 4 on a phone.
qreal scaledVerticalGap();

// The QML face (singleton AuthRules); the layout lengths follow the window's size.
class AuthRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(qreal formPadding READ formPadding NOTIFY changed)
  Q_PROPERTY(qreal verticalGap READ verticalGap NOTIFY changed)

 public:
  explicit AuthRules(QObject* parent = nullptr);

  qreal formPadding() const { return authFormPadding(); }
  qreal verticalGap() const { return scaledVerticalGap(); }

  Q_INVOKABLE bool isUsernameFormat(const QString& text) const {
    return account::isUsernameFormat(text);
  }
  Q_INVOKABLE bool isEmailFormat(const QString& text) const { return account::isEmailFormat(text); }
  Q_INVOKABLE QString keepUsernameCharacters(const QString& text) const {
    return account::keepUsernameCharacters(text);
  }
  Q_INVOKABLE QString keepReferralCharacters(const QString& text) const {
    return account::keepReferralCharacters(text);
  }

 signals:
  void changed();
};

}  // namespace velmora::account
