#include "app/screens/account/verification_code_input_state.h"

#include <algorithm>

#include "app/screens/account/feedback.h"

namespace velmora::account {

VerificationCodeInputState::VerificationCodeInputState(QObject* parent) : QObject(parent) {
  for (int i = 0; i < kLength; ++i) boxes_.append(QString());
}

void VerificationCodeInputState::edit(int index, const QString& text) {
  if (index < 0 || index >= kLength) return;
  QString digits;
  for (const QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
  if (digits.size() >= 2) {
    // A paste, or a second digit typed into a full box: the box keeps the first digit and the
    // paste handler spreads them all.
    boxes_[index] = digits.left(1);
    emit boxesChanged();
    paste(digits);
    return;
  }
  if (digits == boxes_[index]) {
    // Nothing the box takes changed (a letter, or a text without digits); the view shows the
    // box's text again.
    emit boxesChanged();
    return;
  }
  boxes_[index] = digits;
  emit boxesChanged();
  typed(index, digits);
}

void VerificationCodeInputState::typed(int index, const QString& text) {
  if (pasting_) return;
  clickFeedback();
  if (!text.isEmpty() && index < kLength - 1)
    emit focusRequested(index + 1);
  else if (text.isEmpty() && index > 0)
    emit focusRequested(index - 1);
  const QString joined = code();
  emit changed(joined);
  if (index == kLength - 1 && !text.isEmpty() && joined.size() == kLength) emit completed(joined);
}

void VerificationCodeInputState::paste(const QString& digits) {
  pasting_ = true;
  clickFeedback();
  const int n = int(digits.size());
  // The paste fills the boxes from the first one on, whichever box received it.
  for (int j = 0; j < std::min(n, kLength); ++j) boxes_[j] = digits.mid(j, 1);
  emit boxesChanged();
  emit focusRequested(std::min(n, kLength - 1));
  const QString joined = code();
  emit changed(joined);
  if (n >= kLength && joined.size() == kLength) emit completed(joined);
  pasting_ = false;
}

void VerificationCodeInputState::clear() {
  for (auto& box : boxes_) box.clear();
  emit boxesChanged();
  emit focusRequested(0);
}

}  // namespace velmora::account
