// The profile tab: who is signed in (the membership card, or the sign-in prompt with its pulse
// while the page was opened with the login guide), the theme and language settings with the
// language picker, the legal documents, the support entry with its badge, the speed rating, the
// homepage, the about section whose title counts the hidden taps, the refresh of the account's
// data and the logout.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QJSValue>
#include <QVariantList>
#include <optional>

#include "app/common/async/showing.h"
#include "app/common/controls/curves.h"
#include "app/screens/account/screen_state.h"

namespace velmora::account {

// The first complete legal document of a fresh sync, else of the stored copy; none when
// neither holds one.
QCoro::Task<std::optional<common::Json>> loadLegalDocumentForDisplay(
    QPointer<state::ApiProvider> api, QPointer<state::AppStateStore> store);

// Whether any cached ticket holds an operator reply the user has not seen.
bool anyTicketWithUnseenReply(const std::optional<common::Json>& tickets,
                              const QMap<QString, QString>& seenMap);

// Where the homepage entry leads: the website address unless it is the demo placeholder.
struct HomepageSettings {
  QString websiteAddress;
  QString demoDomainSuffix;
  static HomepageSettings fromBuild();
};

class ProfilePageState : public velmora::account::ScreenState {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool showLoginGuide READ showLoginGuide WRITE setShowLoginGuide NOTIFY changed)
  Q_PROPERTY(qreal guideValue READ guideValue NOTIFY guideValueChanged)
  Q_PROPERTY(bool guideRunning READ guideRunning NOTIFY changed)
  Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY changed)
  Q_PROPERTY(bool isGuest READ isGuest NOTIFY changed)
  // The account card.
  Q_PROPERTY(QString cardName READ cardName NOTIFY changed)
  Q_PROPERTY(QString accountLabel READ accountLabel NOTIFY changed)
  Q_PROPERTY(QString accountValue READ accountValue NOTIFY changed)
  Q_PROPERTY(QString shownId READ shownId NOTIFY changed)
  Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
  Q_PROPERTY(QVariantList badgeColors READ badgeColors NOTIFY changed)
  Q_PROPERTY(bool refreshingMembership READ refreshingMembership NOTIFY changed)
  Q_PROPERTY(QString dateText READ dateText NOTIFY changed)
  Q_PROPERTY(QString devicesSubtitle READ devicesSubtitle NOTIFY changed)
  Q_PROPERTY(QString referralText READ referralText NOTIFY changed)
  // Settings, about and support.
  Q_PROPERTY(bool isDark READ isDark NOTIFY changed)
  Q_PROPERTY(QString currentLanguageName READ currentLanguageName NOTIFY changed)
  Q_PROPERTY(QVariantList languageOptions READ languageOptions NOTIFY changed)
  Q_PROPERTY(bool aboutExpanded READ aboutExpanded NOTIFY changed)
  Q_PROPERTY(QString appVersion READ appVersion NOTIFY changed)
  Q_PROPERTY(bool supportBadge READ supportBadge NOTIFY changed)

 public:
  static constexpr int64_t kGuideMs = 1200;
  static constexpr int64_t kAfterLogoutMs = 100;
  static constexpr int kDeveloperMessageMs = 3000;
  enum Document { Terms, Privacy };
  Q_ENUM(Document)

  explicit ProfilePageState(QObject* parent = nullptr);

  bool showLoginGuide() const { return showLoginGuide_; }
  void setShowLoginGuide(bool show);
  qreal guideValue() const;
  bool guideRunning() const { return guide_.isRunning(); }
  bool loggedIn() const { return api() && api()->isLoggedIn(); }
  bool isGuest() const { return api() && api()->isGuest(); }

  QString cardName() const;
  QString accountLabel() const;
  QString accountValue() const;
  QString shownId() const;
  QString badgeText() const;
  QVariantList badgeColors() const;
  bool refreshingMembership() const { return api() && api()->isRefreshingMembership(); }
  QString dateText() const;
  QString devicesSubtitle() const;
  QString referralText() const;

  bool isDark() const;
  QString currentLanguageName() const;
  // [{code, name, selected}], "System Default" first.
  QVariantList languageOptions() const;
  // The app's language tag, chosen or the device's; none without a store or when it cannot be read.
  std::optional<QString> languageTag() const;
  bool aboutExpanded() const { return expandedSection_ == QLatin1String("about"); }
  QString appVersion() const { return store() ? store()->appVersion() : QString(); }
  bool supportBadge() const;

  void setHomepageSettings(HomepageSettings settings) { homepage_ = std::move(settings); }

  // The pull and the header's refresh button: a promise that settles when every load is done.
  Q_INVOKABLE QJSValue refresh();
  QCoro::Task<> refreshTask();
  Q_INVOKABLE void push(const QString& location);
  // A tap on the sign-in prompt.
  Q_INVOKABLE void openLogin();
  Q_INVOKABLE void copyUserId();
  Q_INVOKABLE void toggleTheme();
  Q_INVOKABLE void selectLanguage(const QString& code);
  Q_INVOKABLE void openHomepage();
  Q_INVOKABLE void onAboutTap();
  Q_INVOKABLE void openDocument(int document);
  Q_INVOKABLE void openSupport();
  // The logout entry: asks for the confirmation (logoutConfirmRequested).
  Q_INVOKABLE void requestLogout();
  // The confirmation's "Logout"; false when the tap was throttled (the dialog stays).
  Q_INVOKABLE bool confirmLogout(bool guest);
  // The shell keeps the page while another tab shows. Hidden, the login guide stops and what
  // the page had started ends as it would with the page; shown again, the state starts over as a
  // new one (the page sets its login-guide flag on it again).
  Q_INVOKABLE void hidden();
  Q_INVOKABLE void shown();

  QCoro::Task<> openDocumentTask(int document);
  QCoro::Task<> logoutTask(bool guest);
  QCoro::Task<> selectLanguageTask(QString code);

 signals:
  void guideValueChanged();
  void logoutConfirmRequested(bool guest);
  // Opens the legal document sheet with this body text ("" shows "Service unavailable").
  void legalDocumentReady(int document, const QString& body);
  void languagePickerDone();
  // A plain snack bar on the page.
  void snackRequested(const QString& message);
  // Signed out: the page starts again from its top, whose layout has just changed under it.
  void loggedOut();

 protected:
  void onAttached() override;

 private:
  QCoro::Task<> refreshTicketCacheTask();
  common::ShowingGuard<ProfilePageState> guard() { return {this, showings_}; }

  bool hidden_ = false;
  common::Showings showings_;
  bool showLoginGuide_ = false;
  bool guideInitialised_ = false;
  common::ProgressDriver guide_{2 * kGuideMs};
  QString expandedSection_;
  HomepageSettings homepage_ = HomepageSettings::fromBuild();
};

}  // namespace velmora::account
