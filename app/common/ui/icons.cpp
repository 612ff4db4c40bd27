/*
 * Loads the three font files through AppAssets on the first request and answers which family,
 * style name and weight draw a glyph. The asset folder must be set before that first request,
 * because the outcome is kept for the rest of the process.
 */
#include "app/common/ui/icons.h"

#include <QDebug>
#include <QFont>
#include <QFontDatabase>
#include <QJSEngine>

#include "app/common/ui/app_assets.h"

namespace velmora::common {

QString IconGlyph::text() const {
  if (codePoint <= 0) return {};
  const char32_t cp = static_cast<char32_t>(codePoint);
  // fromUcs4 also handles code points above U+FFFF, which take two QChars.
  return QString::fromUcs4(&cp, 1);
}

Icons* Icons::instance() {
  static Icons* icons = new Icons;
  return icons;
}

Icons* Icons::create(QQmlEngine*, QJSEngine*) {
  auto* icons = instance();
  QJSEngine::setObjectOwnership(icons, QJSEngine::CppOwnership);
  icons->ensureLoaded();
  return icons;
}

bool Icons::ensureLoaded() {
  if (tried_) return loaded_;
  // Set before loading, so a missing file is warned about once and not tried again.
  tried_ = true;
  auto load = [](const char* file) -> QString {
    const QString path = AppAssets::path(QStringLiteral("fonts/") + QLatin1String(file));
    const int id = QFontDatabase::addApplicationFont(path);
    if (id < 0) {
      qWarning().noquote() << "[Icons] cannot load the icon font" << path;
      return {};
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
  };
  const QString solidFamily = load("fa-solid-900.ttf");
  const QString regularFamily = load("fa-regular-400.ttf");
  brandsFamily_ = load("fa-brands-400.ttf");
  // Solid and regular share one family name, so either file can supply it if the other fails.
  freeFamily_ = solidFamily.isEmpty() ? regularFamily : solidFamily;
  loaded_ = !solidFamily.isEmpty() && !regularFamily.isEmpty() && !brandsFamily_.isEmpty();
  emit changed();
  return loaded_;
}

QString Icons::familyFor(int style) const {
  return style == IconGlyph::Brands ? brandsFamily_ : freeFamily_;
}

QString Icons::styleNameFor(int style) {
  return style == IconGlyph::Solid ? QStringLiteral("Solid") : QStringLiteral("Regular");
}

int Icons::weightFor(int style) { return style == IconGlyph::Solid ? QFont::Black : QFont::Normal; }

}  // namespace velmora::common
