// Small shared helpers of the screens: the e-mail test of the sign-in forms, whether the app
// runs under a test runner, and closing the dialog an item sits in.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QString>

namespace velmora::common {

// True when the text contains "@" (no further check).
bool looksLikeEmail(const QString& text);

// The variable our test runners set; when present the app is inside a test.
inline constexpr const char* kTestRunVariable = "VELMORA_TEST_RUN";
bool isOutsideTestEnvironment();

// Closes the nearest popup (dialog, sheet, drawer) that `context` sits in; false when there is
// none.
bool dismissDialog(QObject* context);

class ViewHelpers : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE bool looksLikeEmail(const QString& text) const {
    return velmora::common::looksLikeEmail(text);
  }
  Q_INVOKABLE bool isOutsideTestEnvironment() const {
    return velmora::common::isOutsideTestEnvironment();
  }
  Q_INVOKABLE bool dismissDialog(QObject* context) const {
    return velmora::common::dismissDialog(context);
  }
};

}  // namespace velmora::common
