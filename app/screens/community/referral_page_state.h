// The referral page's state: the tab selection and which tabs were loaded, the earnings period,
// and every figure the four tabs show, derived from the provider at each notification. Copying,
// sharing and saving the poster run here; the view draws.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QCoro/QCoroTask>
#include <QJSValue>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <QVariantMap>

#include "app/state/api_provider.h"

namespace velmora::community {

struct TierStyle;

class ReferralPageState : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(velmora::state::ApiProvider* api READ api WRITE setApi NOTIFY changed)
  Q_PROPERTY(int currentTab READ currentTab WRITE setCurrentTab NOTIFY changed)
  Q_PROPERTY(QString earningsPeriod READ earningsPeriod WRITE setEarningsPeriod NOTIFY changed)
  Q_PROPERTY(bool showSpinner READ showSpinner NOTIFY changed)
  // Invite tab.
  Q_PROPERTY(QString code READ code NOTIFY changed)
  Q_PROPERTY(bool codeReady READ codeReady NOTIFY changed)
  Q_PROPERTY(QString webLink READ webLink NOTIFY changed)
  Q_PROPERTY(QString shortLink READ shortLink NOTIFY changed)
  Q_PROPERTY(QString posterLink READ posterLink NOTIFY changed)
  // The poster is shown for a bonus of more than 0 days and prints the whole days.
  Q_PROPERTY(bool posterShown READ posterShown NOTIFY changed)
  Q_PROPERTY(int posterDays READ posterDays NOTIFY changed)
  // The tier badge: its name, solid icon and gradient.
  Q_PROPERTY(QString tierName READ tierName NOTIFY changed)
  Q_PROPERTY(int tierIcon READ tierIcon NOTIFY changed)
  Q_PROPERTY(QColor tierFrom READ tierFrom NOTIFY changed)
  Q_PROPERTY(QColor tierTo READ tierTo NOTIFY changed)
  // Commission tab.
  Q_PROPERTY(QVariantMap commission READ commission NOTIFY changed)
  Q_PROPERTY(QVariant firstPaymentPercent READ firstPaymentPercent NOTIFY changed)
  // Downline and earnings tabs.
  Q_PROPERTY(QVariantList downline READ downline NOTIFY changed)
  Q_PROPERTY(QVariantList history READ history NOTIFY changed)
  Q_PROPERTY(int historyCount READ historyCount NOTIFY changed)
  Q_PROPERTY(QString earningsAmount READ earningsAmount NOTIFY changed)

 public:
  explicit ReferralPageState(QObject* parent = nullptr);

  state::ApiProvider* api() const { return api_; }
  void setApi(state::ApiProvider* api);
  int currentTab() const { return currentTab_; }
  void setCurrentTab(int tab);
  QString earningsPeriod() const { return earningsPeriod_; }
  void setEarningsPeriod(const QString& period);
  bool showSpinner() const;

  QString code() const;
  bool codeReady() const;
  QString webLink() const;
  QString shortLink() const;
  QString posterLink() const;
  bool posterShown() const;
  int posterDays() const;
  QString tierName() const;
  int tierIcon() const;
  QColor tierFrom() const;
  QColor tierTo() const;
  QVariantMap commission() const;
  QVariant firstPaymentPercent() const;
  QVariantList downline() const;
  QVariantList history() const;
  int historyCount() const;
  QString earningsAmount() const;

  // The operator's web site the web link is built on.
  static QString siteUrl();
  // minor units -> "A$12.34" with the current prefix.
  Q_INVOKABLE static QString money(double minorUnits);
  Q_INVOKABLE QString periodName(const QString& period) const;

  // Actions of the view.
  Q_INVOKABLE QJSValue reload();
  // The invite tab's data, loaded on the next turn of the event loop (after the page's first
  // frame).
  Q_INVOKABLE void loadFirstTab();
  Q_INVOKABLE void copyCode();
  Q_INVOKABLE void copyLink(const QString& link);
  // Opens the share dialog for the code and a link.
  Q_INVOKABLE void shareLinkText(const QString& link);
  Q_INVOKABLE void shareQrCard(QQuickItem* poster);
  Q_INVOKABLE void saveQrCardToGallery(QQuickItem* poster);

  QCoro::Task<> loadTabData(int tab, bool force);
  QCoro::Task<> reloadTabs();
  // Captures `poster` at three times its size as PNG; empty when it cannot.
  static QCoro::Task<QByteArray> capturePng(QQuickItem* poster, qreal pixelRatio = 3);
  // "velmora_referral_<code>" with characters other than letters, digits, "-" and "_" left out.
  static QString posterBaseName(const QString& code);
  const QSet<int>& loadedTabs() const { return loadedTabs_; }

 signals:
  void changed();
  // The view opens the share dialog with these texts and targets.
  void shareRequested(const QString& text, const QVariantList& targets);

 private:
  double referDays() const;
  const TierStyle& tierStyle() const;
  QCoro::Task<> shareText(QString text);
  // The poster as PNG; empty when it could not be captured (the message bar says why) or the
  // page went meanwhile.
  QCoro::Task<QByteArray> posterPng(QPointer<QQuickItem> poster);
  QCoro::Task<> savePoster(QPointer<QQuickItem> poster);
  QCoro::Task<> sharePoster(QPointer<QQuickItem> poster);

  QPointer<state::ApiProvider> api_;
  QMetaObject::Connection apiConnection_;
  int currentTab_ = 0;
  QString earningsPeriod_ = QStringLiteral("month");
  QSet<int> loadedTabs_;
};

}  // namespace velmora::community
