// The account pages' world: the app-state provider against the operator stand-in (as the app
// state's own tests have it), the English catalogue, the navigation without a router (calls are
// recorded), a fresh tap throttle, and what each page showed in the message bar.
#pragma once

#include <QSignalSpy>
#include <utility>
#include <vector>

#include "app/common/messenger/qrk_messenger.h"
#include "app/common/providers/app_navigation.h"
#include "app/common/providers/click_throttle.h"
#include "app/l10n/app_localizations_delegate.h"
#include "app/screens/account/auth_texts.h"
#include "tests/app/state/provider_fixture.h"

namespace velmora::account::testing {

using state::testing::ProviderTest;
namespace si = velmora::standin;

inline std::shared_ptr<const AppLocalizations> english() {
  static std::shared_ptr<const AppLocalizations> en =
      std::shared_ptr<const AppLocalizations>(lookupAppLocalizations(AppLocale("en")));
  return en;
}

// The text of a field error in English.
inline QString fieldText(FieldError e) {
  AuthTexts texts(nullptr);
  texts.useCatalogue(english());
  return texts.field(e);
}

// The code the stand-in last "mailed" to `email` for `purpose` ("register", "reset").
inline QString mailedCode(si::OperatorStandin& standin, const std::string& email,
                          const std::string& purpose) {
  return QString::fromStdString(standin.mailedCode(email, purpose));
}

// Every message a page showed: (level, text).
struct Messages {
  std::vector<std::pair<int, QString>> seen;
  template <typename State>
  explicit Messages(State* state) {
    QObject::connect(state, &State::messageShown,
                     [this](int level, const QString& text) { seen.emplace_back(level, text); });
  }
  QStringList texts() const {
    QStringList all;
    for (const auto& m : seen) all << m.second;
    return all;
  }
  QString last() const { return seen.empty() ? QString() : seen.back().second; }
  int lastLevel() const { return seen.empty() ? -1 : seen.back().first; }
};

class AccountPageTest : public ProviderTest {
 public:
  void SetUp() override {
    ProviderTest::SetUp();
    common::ClickThrottle::reset();
    common::Navigation::instance()->setBackend(nullptr);
    common::Navigation::instance()->clearRecorded();
    common::QrkMessenger::instance()->reset();
  }
  void TearDown() override {
    common::QrkMessenger::instance()->reset();
    ProviderTest::TearDown();
  }
  QStringList navigation() const { return common::Navigation::instance()->recorded(); }
  // Moves virtual time on by `ms` while the event loop runs.
  void advance(int64_t ms) {
    for (int64_t done = 0; done < ms; done += 50) {
      time->advanceMillis(std::min<int64_t>(50, ms - done));
      api::testing::drainEvents();
    }
  }
};

// A sign-in or registration page's state over the provider, in English, with what it showed.
template <typename Page>
class AuthPageTest : public AccountPageTest {
 public:
  std::unique_ptr<Page> page;
  std::unique_ptr<Messages> messages;

  void SetUp() override {
    AccountPageTest::SetUp();
    page = std::make_unique<Page>();
    page->texts().useCatalogue(english());
    page->setApiProvider(provider.get());
    messages = std::make_unique<Messages>(page.get());
  }
  void TearDown() override {
    messages.reset();
    page.reset();
    AccountPageTest::TearDown();
  }

  // The page goes while its request is out: once the request has signed in, nothing was shown
  // and nothing moved.
  void dropThePageUntilSignedIn() {
    messages.reset();
    page.reset();
    QSignalSpy bar(common::QrkMessenger::instance(), &common::QrkMessenger::changed);
    ASSERT_TRUE(driveUntil([&] { return provider->isLoggedIn() && !provider->isLoading(); }));
    advance(1000);
    EXPECT_EQ(bar.count(), 0);
    EXPECT_TRUE(navigation().isEmpty());
  }
};

}  // namespace velmora::account::testing
