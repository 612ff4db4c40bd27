/*
 * Keeps the app's stack of pages and turns go, push, pop and tab changes into edits of that stack.
 * A location text first passes through resolve(), which applies the sign-in guard and follows
 * redirects; apply() then edits the stack. After an edit the order is fixed: notify() tells
 * listeners of the new location, the operation signal tells the view what to animate, and the
 * callbacks of closed pages run last. The second half builds the pages, with a component cache
 * that belongs to one QML engine at a time.
 */
#include "app/shell/app_router.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include "app/common/providers/provider_lookup.h"

namespace velmora::shell {

AppRouter::AppRouter(QObject* parent) : QObject(parent) {}

// The provider is looked up on each call, so a change of sign-in state counts from the next
// navigation. It is read by property name; a provider without that property reads as signed out,
// not as none.
std::optional<bool> AppRouter::signedIn() const {
  QObject* api = common::Providers::instance()->findApiProvider(guardContext_.data());
  if (api == nullptr) return std::nullopt;
  return api->property("isLoggedIn").toBool();
}

AppRouter* AppRouter::instance() {
  // Made on the first call and parented to the application object, which must exist by then for
  // the parent to be set. C++ ownership keeps a QML engine from deleting the router when that
  // engine goes away.
  static AppRouter* router = [] {
    auto* r = new AppRouter(QCoreApplication::instance());
    QJSEngine::setObjectOwnership(r, QJSEngine::CppOwnership);
    return r;
  }();
  return router;
}

AppRouter* AppRouter::create(QQmlEngine*, QJSEngine*) { return instance(); }

// The entries are swapped out before their callbacks run, so a callback already sees an empty
// stack. No operation is emitted, only the change notice.
void AppRouter::reset() {
  std::vector<Entry> closing;
  closing.swap(stack_);
  closeEntries(closing);
  lastTab_.clear();
  // The page components belong to the engine they were made for.
  for (const auto& component : std::as_const(components_)) {
    // The placeholder may be cached under several URLs and so be asked more than once; repeated
    // deleteLater() calls still delete an object once.
    if (component) component->deleteLater();
  }
  components_.clear();
  if (placeholder_) placeholder_->deleteLater();
  placeholder_ = nullptr;
  notify();
}

void AppRouter::start(const QString& initialLocation) {
  common::Navigation::instance()->setBackend(this);
  go(initialLocation);
}

QString AppRouter::location() const {
  return stack_.empty() ? QString() : stack_.back().location.text;
}

QString AppRouter::path() const { return stack_.empty() ? QString() : stack_.back().location.path; }

// Looking at the bottom entry is enough: push() turns a shell route into a go, so a tab is never
// placed above another page.
QString AppRouter::shellLocation() const {
  if (!stack_.empty() && stack_.front().route && stack_.front().route->inShell) {
    return stack_.front().location.text;
  }
  return {};
}

bool AppRouter::allowed(const QString& path) const {
  if (isPublicPath(path)) return true;
  // No provider to ask counts as signed out.
  return signedIn().value_or(false);
}

// The guard runs before each redirect is followed and again on its target, so a public path cannot
// lead a signed-out user to a guarded one.
std::optional<AppRouter::Entry> AppRouter::resolve(const QString& text) {
  Location location = Location::parse(text);
  for (int redirects = 0;; ++redirects) {
    if (!allowed(location.path)) {
      qDebug().noquote() << "[Router] signed out: " + location.path + " goes to /login";
      // The follow-up runs once the refused navigation is over.
      QTimer::singleShot(0, this, [this] { go(QStringLiteral("/login")); });
      return std::nullopt;
    }
    const Route* route = findRoute(location.path);
    if (route && !route->redirect.isEmpty()) {
      // With a limit of n, n redirects are followed; one more ends in an entry without a route,
      // shown as the not-found page. This is what stops a circle of redirects.
      if (redirects >= kRedirectLimit) {
        qWarning().noquote() << "[Router] too many redirects at" << location.text;
        return Entry{std::move(location), nullptr, {}};
      }
      location = Location::parse(route->redirect);
      continue;
    }
    return Entry{std::move(location), route, {}};
  }
}

void AppRouter::go(const QString& text) {
  std::optional<Entry> entry = resolve(text);
  if (!entry) return;
  apply(std::move(*entry), Mode::Go);
}

// A caller that passes onClosed can be waiting on it, so the two early ways out answer at once
// with an empty result.
void AppRouter::push(const QString& text, std::function<void(const QVariant&)> onClosed) {
  std::optional<Entry> entry = resolve(text);
  if (!entry) {
    if (onClosed) onClosed(QVariant());
    return;
  }
  if (entry->route && entry->route->inShell) {
    // A tab is reached by replacing the location; nothing waits on it.
    apply(std::move(*entry), Mode::Go);
    if (onClosed) onClosed(QVariant());
    return;
  }
  // From here the entry carries the callback: pop() runs it with the page's result, closeEntries()
  // with an empty one.
  entry->onClosed = std::move(onClosed);
  apply(std::move(*entry), Mode::Push);
}

void AppRouter::apply(Entry entry, Mode mode) {
  qDebug().noquote() << (mode == Mode::Push ? "[Router] push" : "[Router] go")
                     << entry.location.text;
  // Read now, because the entry is moved into the stack further down and must not be read after
  // that.
  const bool toShell = entry.route && entry.route->inShell;
  QVariantMap op;
  if (mode == Mode::Push) {
    op.insert(QStringLiteral("op"), QStringLiteral("push"));
    op.insert(QStringLiteral("transition"),
              transitionName(entry.route ? entry.route->transition : Transition::Slide));
    stack_.push_back(std::move(entry));
    op.insert(QStringLiteral("page"), describe(stack_.back()));
    notify();
    emit operation(op);
    return;
  }
  const bool shellShown = !shellLocation().isEmpty();
  std::vector<Entry> closing;
  if (toShell && shellShown) {
    // The shell stays; the pages above it go, and its tab page is swapped or updated.
    const Route* previous = stack_.front().route;
    // With a tab and two pages a and b above it, the stack size is 3 and this is 2: a and b move
    // to closing, and the transition is that of b, the page the user sees leaving.
    const int above = static_cast<int>(stack_.size()) - 1;
    closing.assign(std::make_move_iterator(stack_.begin() + 1),
                   std::make_move_iterator(stack_.end()));
    stack_.resize(1);
    stack_.front().location = entry.location;
    stack_.front().route = entry.route;
    // Routes are compared by address. Two locations that match the same route, such as ones
    // differing only in the query, give "flags" and the view keeps its page; another route gives
    // "tab".
    const bool sameTab = previous == entry.route;
    op.insert(QStringLiteral("op"), sameTab ? QStringLiteral("flags") : QStringLiteral("tab"));
    op.insert(QStringLiteral("popAbove"), above);
    op.insert(QStringLiteral("transition"),
              above > 0 ? transitionName(closing.back().route ? closing.back().route->transition
                                                              : Transition::Slide)
                        : QStringLiteral("none"));
  } else {
    // Must come before the swap, since currentTab() reads the stack. A go from one standalone page
    // to another leaves the remembered tab as it was. The tab is kept by index, so the query it
    // was shown with is not remembered.
    if (shellShown) lastTab_ = tabLocation(currentTab());
    closing.swap(stack_);
    op.insert(QStringLiteral("op"), QStringLiteral("reset"));
    op.insert(QStringLiteral("transition"),
              transitionName(entry.route ? entry.route->transition : Transition::Fade));
    stack_.push_back(std::move(entry));
  }
  op.insert(QStringLiteral("page"), describe(stack_.back()));
  notify();
  emit operation(op);
  // Runs last, so a callback that navigates starts from the finished stack and its operation
  // reaches the view after this one.
  closeEntries(closing);
}

void AppRouter::pop(const QVariant& result) {
  if (stack_.size() < 2) {
    // Nothing under the page: its back button must still lead somewhere, unless the page is one
    // of the shell's tabs or the landing, which have none.
    const Route* route = stack_.empty() ? nullptr : stack_.front().route;
    // A not-found page has no route and counts as having a back button; an empty stack does not.
    const bool hasBack = !stack_.empty() && !(route && (route->inShell || route->path == u"/"));
    if (hasBack) backToTab(result);
    return;
  }
  // Moved out before pop_back() destroys the entry, as its transition and callback are still
  // needed.
  Entry top = std::move(stack_.back());
  stack_.pop_back();
  QVariantMap op;
  op.insert(QStringLiteral("op"), QStringLiteral("pop"));
  // The transition is that of the page leaving, while the page described is the one uncovered.
  op.insert(QStringLiteral("transition"),
            transitionName(top.route ? top.route->transition : Transition::Slide));
  op.insert(QStringLiteral("page"), describe(stack_.back()));
  notify();
  emit operation(op);
  if (top.onClosed) top.onClosed(result);
}

void AppRouter::backToTab(const QVariant& result) {
  // Resolved before the stack is touched: if the guard refuses the tab, the page stays until the
  // scheduled go to /login replaces it. Without a remembered tab, the first one is used.
  std::optional<Entry> tab = resolve(lastTab_.isEmpty() ? tabLocation(0) : lastTab_);
  if (!tab) return;
  Entry top = std::move(stack_.back());
  stack_.clear();
  qDebug().noquote() << "[Router] back to" << tab->location.text;
  QVariantMap op;
  op.insert(QStringLiteral("op"), QStringLiteral("reset"));
  // The page leaves the way a popped page does, uncovering the tab.
  op.insert(QStringLiteral("back"), true);
  op.insert(QStringLiteral("transition"),
            transitionName(top.route ? top.route->transition : Transition::Slide));
  stack_.push_back(std::move(*tab));
  op.insert(QStringLiteral("page"), describe(stack_.back()));
  notify();
  emit operation(op);
  if (top.onClosed) top.onClosed(result);
}

void AppRouter::selectTab(int index) {
  // The second test is needed because currentTab() works from an empty location when no shell is
  // shown, so its index alone does not prove that a tab is there. Choosing the current tab leaves
  // pages above it open.
  if (index == currentTab() && !shellLocation().isEmpty()) return;
  go(tabLocation(index));
}

void AppRouter::closeEntries(std::vector<Entry>& entries) {
  // Whoever waits on a page that went without being popped learns that it closed.
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (auto done = std::move(it->onClosed)) done(QVariant());
  }
  entries.clear();
}

// Call it once the stack has its new shape, since listeners read location() and depth() straight
// away.
void AppRouter::notify() {
  emit changed();
  common::Navigation::instance()->notifyChanged();
}

// Index 0 is the bottom of the stack; an index outside it gives an empty map.
QVariantMap AppRouter::entryAt(int index) const {
  if (index < 0 || index >= depth()) return {};
  return describe(stack_[static_cast<size_t>(index)]);
}

// An entry without a route is described as the placeholder page under the not-found name, with no
// flags, so the view needs no special case for it.
QVariantMap AppRouter::describe(const Entry& entry) const {
  QVariantMap page;
  const Route* route = entry.route;
  page.insert(QStringLiteral("location"), entry.location.text);
  page.insert(QStringLiteral("path"), entry.location.path);
  page.insert(QStringLiteral("route"),
              route ? route->name : QString::fromLatin1(kNotFoundRouteName));
  page.insert(QStringLiteral("url"),
              route ? route->pageUrl : QString::fromLatin1(kPlaceholderPageUrl));
  page.insert(QStringLiteral("inShell"), route && route->inShell);
  page.insert(QStringLiteral("transition"),
              transitionName(route ? route->transition : Transition::Fade));
  page.insert(QStringLiteral("flags"), route ? pageFlags(*route, entry.location) : QVariantMap());
  return page;
}

QObject* AppRouter::pageComponent(const QString& url, QObject* context) {
  QQmlEngine* engine = qmlEngine(context);
  if (engine == nullptr) return nullptr;
  // The router outlives an engine (the host makes a new one for each window it opens in a
  // process): a component of another engine must not make this engine's pages. The components
  // of an engine that has gone are let go, not deleted: deleting them would reach into it.
  if (componentsEngine_ != engine) {
    // Taken before componentsEngine_ is replaced; the pointer clears itself when its engine is
    // destroyed.
    const bool oldEngineLives = !componentsEngine_.isNull();
    for (const auto& component : std::as_const(components_)) {
      if (!component) continue;
      if (oldEngineLives) {
        component->deleteLater();
      } else {
        component->setParent(nullptr);
      }
    }
    components_.clear();
    // The old placeholder needs no handling of its own: it is put in components_ whenever it is
    // made, so the loop has dealt with it.
    placeholder_ = nullptr;
    componentsEngine_ = engine;
  }
  // An entry whose component has been destroyed reads as null and is loaded again.
  if (auto cached = components_.value(url)) return cached;
  auto* component = new QQmlComponent(engine, QUrl(url), QQmlComponent::PreferSynchronous, this);
  if (component->isError()) {
    // The page's file is not part of the app (yet): the placeholder stands in for it. A page
    // that is there but does not load is a fault worth a warning.
    if (QFile::exists(QUrl(url).path().prepend(u':'))) {
      qWarning().noquote() << "[Router] the page" << url
                           << "does not load:" << component->errorString();
    }
    delete component;
    if (!placeholder_) {
      placeholder_ = new QQmlComponent(engine, QUrl(QString::fromLatin1(kPlaceholderPageUrl)),
                                       QQmlComponent::PreferSynchronous, this);
      if (placeholder_->isError()) qWarning().noquote() << placeholder_->errorString();
    }
    // Cached under the page's own URL, so a failed page is not tried again until reset() or a
    // change of engine.
    components_.insert(url, placeholder_);
    return placeholder_;
  }
  components_.insert(url, component);
  return component;
}

bool AppRouter::isPlaceholder(QObject* component) const {
  // Without the null test, a null component would match while no placeholder has been made.
  return component != nullptr && component == placeholder_.data();
}

QVariantMap AppRouter::pageProperties(const QVariantMap& page, QObject* component) const {
  QVariantMap properties = page.value(QStringLiteral("flags")).toMap();
  // Only the placeholder gets these three; setting an initial property that a page does not
  // declare makes Qt warn.
  if (isPlaceholder(component)) {
    properties.insert(QStringLiteral("routeName"), page.value(QStringLiteral("route")));
    properties.insert(QStringLiteral("routePath"), page.value(QStringLiteral("path")));
    properties.insert(QStringLiteral("location"), page.value(QStringLiteral("location")));
  }
  return properties;
}

QQuickItem* AppRouter::createPage(const QVariantMap& page, QQuickItem* parent) {
  if (parent == nullptr) return nullptr;
  auto* component = qobject_cast<QQmlComponent*>(
      pageComponent(page.value(QStringLiteral("url")).toString(), parent));
  // The placeholder can fail to load as well, so an error is still possible here.
  if (component == nullptr || component->isError()) return nullptr;
  // The page is created in the parent's context and can use the names visible there.
  QQmlContext* context = qmlContext(parent);
  QObject* object =
      component->createWithInitialProperties(pageProperties(page, component), context);
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr) {
    delete object;
    return nullptr;
  }
  QQmlEngine::setObjectOwnership(item, QQmlEngine::JavaScriptOwnership);
  // The first call puts the page in the visual tree; the second ties its lifetime to the parent,
  // which also keeps the JavaScript collector from taking it.
  item->setParentItem(parent);
  item->setParent(parent);
  QQmlProperty(item, QStringLiteral("anchors.fill")).write(QVariant::fromValue(parent));
  return item;
}

void AppRouter::applyFlags(QObject* item, const QVariantMap& page) const {
  if (item == nullptr) return;
  const QVariantMap flags = page.value(QStringLiteral("flags")).toMap();
  for (auto it = flags.cbegin(); it != flags.cend(); ++it) {
    QQmlProperty property(item, it.key());
    // A flag the page does not declare is skipped. A property not named in the flags keeps its
    // present value.
    if (property.isValid()) property.write(it.value());
  }
}

void AppRouter::hideKeptPage(QQuickItem* item) const {
  if (item == nullptr) return;
  // Optional for a page: only a method without arguments matches. It runs while the page is still
  // visible and focused.
  if (item->metaObject()->indexOfMethod("hidden()") >= 0) QMetaObject::invokeMethod(item, "hidden");
  QQuickWindow* window = item->window();
  QQuickItem* focused = window ? window->activeFocusItem() : nullptr;
  if (focused && (focused == item || item->isAncestorOf(focused))) focused->setFocus(false);
  item->setVisible(false);
}

void AppRouter::showKeptPage(QQuickItem* item, const QVariantMap& page) const {
  if (item == nullptr) return;
  // Flags go first, so that shown() already sees the values of the new location.
  applyFlags(item, page);
  item->setVisible(true);
  if (item->metaObject()->indexOfMethod("shown()") >= 0) QMetaObject::invokeMethod(item, "shown");
}

}  // namespace velmora::shell
