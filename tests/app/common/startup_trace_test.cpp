/*
 * Checks the startup trace's log lines on virtual time. The fixture diverts messages of the
 * StartupTrace category into a list, so a test moves the clock, marks labels and compares whole
 * lines in order. The line format is also checked on its own, without a clock.
 */
#include "app/common/startup/startup_trace.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "app/common/time/clock.h"

namespace velmora::common {
namespace {

QStringList* gLines = nullptr;
QtMessageHandler gPrevious = nullptr;

// Messages of other categories go on to the handler that was installed before, so the rest of the
// log is unaffected.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (gLines && context.category && QLatin1String(context.category) == "StartupTrace") {
    gLines->append(message);
    return;
  }
  if (gPrevious) gPrevious(type, context, message);
}

class StartupTraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    time_.install();
    gLines = &lines_;
    gPrevious = qInstallMessageHandler(capture);
    // The category's debug level is switched on so that its lines reach the handler.
    QLoggingCategory::setFilterRules(QStringLiteral("StartupTrace.debug=true"));
  }
  void TearDown() override {
    // The old handler returns before the list pointer is cleared, because lines_ ends with the
    // fixture.
    qInstallMessageHandler(gPrevious);
    gLines = nullptr;
  }
  VirtualTime time_;
  QStringList lines_;
};

TEST_F(StartupTraceTest, RestartMarksMainAtZeroAndEachLabelOnce) {
  StartupTrace::restart();
  time_.advanceMillis(12);
  StartupTrace::mark(QStringLiteral("storage ready"));
  time_.advanceMillis(30);
  // At 12 + 30 = 42 ms the repeated label adds no line, and its recorded time stays 12.
  StartupTrace::mark(QStringLiteral("storage ready"), QStringLiteral("again"));
  StartupTrace::mark(QStringLiteral("first request sent"), QStringLiteral("GET api.example/v1/x"));
  // A detail that is present but empty still prints "()"; only an absent one leaves the brackets
  // out.
  StartupTrace::mark(QStringLiteral("first response"), QString());

  EXPECT_EQ(lines_, (QStringList{"+0 ms  main()", "+12 ms  storage ready",
                                 "+42 ms  first request sent  (GET api.example/v1/x)",
                                 "+42 ms  first response  ()"}));
  EXPECT_EQ(StartupTrace::markedAt(QStringLiteral("storage ready")), 12);

  // A restart forgets the marks: labels can be marked again.
  lines_.clear();
  time_.advanceMillis(5);
  StartupTrace::restart();
  StartupTrace::mark(QStringLiteral("storage ready"));
  EXPECT_EQ(lines_, (QStringList{"+0 ms  main()", "+0 ms  storage ready"}));
}

TEST_F(StartupTraceTest, LineFormsAndWholeMilliseconds) {
  EXPECT_EQ(StartupTrace::formatLine(7, "landing first frame", std::nullopt),
            "+7 ms  landing first frame");
  EXPECT_EQ(StartupTrace::formatLine(1234, "first response", QStringLiteral("HTTP 200")),
            "+1234 ms  first response  (HTTP 200)");
  // Labels and details are written as they are, placeholders included.
  EXPECT_EQ(StartupTrace::formatLine(1, "%1 label", QStringLiteral("%2")), "+1 ms  %1 label  (%2)");
}

}  // namespace
}  // namespace velmora::common
