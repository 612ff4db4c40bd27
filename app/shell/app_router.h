// The app's one router: the current location and the stack of pages over it, the guard that
// keeps signed-out users away from account pages, and the page flags read from the location.
// It is the backend of the screens' `Navigation`; the root view shows it in one StackView and
// follows its `operation` signal (reset, push, pop, tab, flags).
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

#include "app/common/providers/app_navigation.h"
#include "app/shell/route_table.h"

class QQmlComponent;
class QQuickItem;
class QQmlEngine;
class QJSEngine;

namespace velmora::shell {

inline constexpr char kPlaceholderPageUrl[] = "qrc:/qt/qml/Velmora/Shell/PlaceholderPage.qml";
inline constexpr char kNotFoundRouteName[] = "not-found";

class AppRouter : public QObject, public common::NavigationBackend {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  // The location on top of the stack, with its query.
  Q_PROPERTY(QString location READ location NOTIFY changed)
  Q_PROPERTY(QString path READ path NOTIFY changed)
  // The location of the shell's tab page while the shell is in the stack, else "".
  Q_PROPERTY(QString shellLocation READ shellLocation NOTIFY changed)
  Q_PROPERTY(int currentTab READ currentTab NOTIFY changed)
  Q_PROPERTY(int depth READ depth NOTIFY changed)

 public:
  // One page of the stack.
  struct Entry {
    Location location;
    const Route* route = nullptr;  // null: no route matched (the not-found page)
    std::function<void(const QVariant&)> onClosed;
  };

  static AppRouter* instance();
  static AppRouter* create(QQmlEngine*, QJSEngine*);

  // Where the guard looks the provider up from (the root view's item).
  void setGuardContext(QObject* context) { guardContext_ = context; }
  // Back to an empty stack at no location (tests; the app starts once).
  void reset();
  // Makes this router the backend of `Navigation` and opens the first location, "/".
  void start(const QString& initialLocation = QStringLiteral("/"));

  // NavigationBackend
  void go(const QString& location) override;
  void push(const QString& location, std::function<void(const QVariant&)> onClosed) override;
  void pop(const QVariant& result) override;
  bool canPop() const override { return stack_.size() > 1; }
  QString location() const override;

  QString path() const;
  QString shellLocation() const;
  int currentTab() const { return tabForPath(Location::parse(shellLocation()).path); }
  int depth() const { return static_cast<int>(stack_.size()); }
  const std::vector<Entry>& stack() const { return stack_; }

  // The page descriptor the view builds an entry from: url, route, title, path, location,
  // flags, inShell, transition.
  Q_INVOKABLE QVariantMap entryAt(int index) const;
  // The component of a page file, or the placeholder page's when that file cannot be loaded.
  Q_INVOKABLE QObject* pageComponent(const QString& url, QObject* context);
  Q_INVOKABLE bool isPlaceholder(QObject* component) const;
  // The initial properties of a page: its flags, and for the placeholder the route it stands in
  // for.
  Q_INVOKABLE QVariantMap pageProperties(const QVariantMap& page, QObject* component) const;
  // Creates a page inside `parent`, filling it (the shell's tab pages).
  Q_INVOKABLE QQuickItem* createPage(const QVariantMap& page, QQuickItem* parent);
  // Sets the page's flags again on a page already shown (a new location of the same tab).
  Q_INVOKABLE void applyFlags(QObject* item, const QVariantMap& page) const;
  // The shell keeps each tab's page once made. Another tab is shown: the page's own hidden()
  // runs, then it is hidden (out of the Tab chain and the accessibility tree) and gives up the
  // focus.
  Q_INVOKABLE void hideKeptPage(QQuickItem* item) const;
  // Its tab is shown again: the page is made visible, its flags are set for the new location and
  // its own shown() runs, so that it starts over as a new page would.
  Q_INVOKABLE void showKeptPage(QQuickItem* item, const QVariantMap& page) const;
  // The shell's tab buttons.
  Q_INVOKABLE void selectTab(int index);

 signals:
  void changed();
  // What the view does: {"op": "reset" | "push" | "pop" | "tab" | "flags", "page": entry,
  // "transition": "none" | "fade" | "slide", "popAbove": pages above the shell to drop}.
  void operation(const QVariantMap& op);

 private:
  explicit AppRouter(QObject* parent = nullptr);

  enum class Mode { Go, Push };
  // Redirects, then the guard; the resolved entry, or none when the navigation was refused
  // (the guard's follow-up has been scheduled then).
  std::optional<Entry> resolve(const QString& location);
  bool allowed(const QString& path) const;
  // Whether the user is signed in; none when no app-state provider can be found.
  std::optional<bool> signedIn() const;
  void apply(Entry entry, Mode mode);
  QVariantMap describe(const Entry& entry) const;
  void closeEntries(std::vector<Entry>& entries);
  void notify();
  // Back from a page that stands alone (opened with a go): the tab the user left for it, or the
  // dashboard, slides in from under it.
  void backToTab(const QVariant& result);

  std::vector<Entry> stack_;
  // The tab shown when a go last replaced the shell ("" before any).
  QString lastTab_;
  QPointer<QObject> guardContext_;
  QHash<QString, QPointer<QQmlComponent>> components_;
  QPointer<QQmlComponent> placeholder_;
  // The engine the cached components were compiled by.
  QPointer<QQmlEngine> componentsEngine_;
};

}  // namespace velmora::shell
