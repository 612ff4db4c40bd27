/*
 * Defines the character rules for user names, e-mail addresses and referral codes, and works out
 * two layout lengths from the current screen metrics. Whole texts are tested against anchored
 * patterns, while input filters test one character at a time. AuthRules caches no length: it
 * passes on the metrics' change signal, and QML then reads the getters again.
 */
#include "app/screens/account/auth_rules.h"

#include <algorithm>

#include "app/common/ui/screen_metrics.h"

namespace velmora::account {

namespace {

// Anchored with \A and \z: a "$" would also accept a text that ends in a line break. The
// classes are spelled out in ASCII so that they mean the same whatever the options.
const QRegularExpression kUsername(QStringLiteral("\\A[A-Za-z0-9]{8,20}\\z"));
const QRegularExpression kUsernameCharacter(QStringLiteral("[A-Za-z0-9]"));
const QRegularExpression kEmail(
    QStringLiteral("\\A[A-Za-z0-9_.\\-]+@(?:[A-Za-z0-9_\\-]+\\.)+[A-Za-z0-9_\\-]{2,4}\\z"));
const QRegularExpression kReferralCharacter(QStringLiteral("[A-Za-z0-9\\-]"));

// The patterns given here need no anchors because each subject is a single character. From "ab
// c-1" the user-name filter keeps "abc1" and the referral filter "abc-1".
QString keepMatching(const QString& text, const QRegularExpression& character) {
  QString kept;
  kept.reserve(text.size());
  for (const QChar c : text)
    if (character.match(QString(c)).hasMatch()) kept.append(c);
  return kept;
}

}  // namespace

const QRegularExpression& AuthPatterns::usernamePattern() { return kUsername; }
const QRegularExpression& AuthPatterns::usernameCharacter() { return kUsernameCharacter; }
const QRegularExpression& AuthPatterns::emailPattern() { return kEmail; }
const QRegularExpression& AuthPatterns::referralCharacter() { return kReferralCharacter; }

// Accepts surrounding spaces, so a caller that goes on to use the text must trim it itself.
bool isUsernameFormat(const QString& text) { return kUsername.match(text.trimmed()).hasMatch(); }

bool isEmailFormat(const QString& text) { return kEmail.match(text).hasMatch(); }

QString keepUsernameCharacters(const QString& text) {
  return keepMatching(text, kUsernameCharacter);
}

QString keepReferralCharacters(const QString& text) {
  return keepMatching(text, kReferralCharacter);
}

qreal authFormPadding() {
  const auto& m = common::ScreenMetrics::current();
  const qreal inset = m.scaledInsetsSymmetric(24, 0).left;
  // On a width of 1000 the second value is 260, which leaves a 480 column. Below 480 it turns
  // negative and the inset wins.
  return std::max(inset, (m.width - 480) / 2);
}

qreal scaledVerticalGap() {
  const auto& m = common::ScreenMetrics::current();
  if (m.isDesktop()) return 24;
  // With a unit of 4 this gives 20 on a tablet and 16 on a phone.
  return (m.isTablet() ? 5 : 4) * m.unit;
}

AuthRules::AuthRules(QObject* parent) : QObject(parent) {
  connect(common::ScreenMetricsSource::instance(), &common::ScreenMetricsSource::changed, this,
          &AuthRules::changed);
}

}  // namespace velmora::account
