// The six one-digit boxes of a mailed code: what each box holds, which box should have the
// focus, and the rules of one edit (digits only; two or more digits at once are a paste, spread
// over the boxes from the first one on). The QML control hands every edit of a box to `edit`
// and shows `boxes`; the owner reads `code` and calls `clear` and `focusFirst`.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>
#include <QStringList>

namespace velmora::account {

class VerificationCodeInputState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(int length READ length CONSTANT)
  Q_PROPERTY(QStringList boxes READ boxes NOTIFY boxesChanged)
  Q_PROPERTY(QString code READ code NOTIFY boxesChanged)

 public:
  static constexpr int kLength = 6;

  explicit VerificationCodeInputState(QObject* parent = nullptr);

  int length() const { return kLength; }
  QStringList boxes() const { return boxes_; }
  // The box texts joined in order; empty boxes add nothing.
  QString code() const { return boxes_.join(QString()); }

  // The user changed box `index` (0 to 5) to `text`.
  Q_INVOKABLE void edit(int index, const QString& text);
  // Every box emptied, then the focus in the first.
  Q_INVOKABLE void clear();
  Q_INVOKABLE void focusFirst() { focusBox(0); }
  // Box `index` (0 to 5) should take the focus.
  Q_INVOKABLE void focusBox(int index) { emit focusRequested(index); }

 signals:
  void boxesChanged();
  // The joined code after every handled change (typing or paste).
  void changed(const QString& code);
  // The complete code: the last box filled with all six holding a digit, or six digits pasted.
  void completed(const QString& code);
  // The box that should take the focus.
  void focusRequested(int index);

 private:
  void typed(int index, const QString& text);
  void paste(const QString& digits);

  QStringList boxes_;
  bool pasting_ = false;
};

}  // namespace velmora::account
