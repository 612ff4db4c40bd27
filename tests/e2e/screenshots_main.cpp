// Renders every page and sheet of screenshotList() against the stand-in, in light and dark, in
// the languages asked for (English, Arabic (right to left) and Chinese unless told otherwise),
// into <dir>/<language>/<theme>/<name>.png, plus one contact sheet per language
// (<dir>/contact-<language>.png). Run by scripts/screenshots under xvfb-run with the xcb platform.
//
//   velmora_screenshots DIR [--only NAME[,NAME...]] [--languages TAG[,TAG...]]
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <optional>
#include <vector>

#include "app/common/providers/app_navigation.h"
#include "app/common/text/language_names.h"
#include "app/shell/app_qml_plugins.h"
#include "app/state/api_provider.h"
#include "app/state/app_state_store.h"
#include "tests/e2e/app_harness.h"
#include "tests/e2e/screenshot_list.h"
#include "tools/operator-standin/model.h"
#include "tools/operator-standin/service_data.h"

namespace velmora::e2e {
namespace {

struct Picture {
  QString label;
  QImage image;
};

QImage contactSheet(const std::vector<Picture>& pictures) {
  constexpr int kThumbWidth = 420;
  constexpr int kColumns = 4;
  constexpr int kLabel = 28;
  constexpr int kGap = 16;
  auto thumbHeight = [](const QImage& image) {
    return image.height() * kThumbWidth / std::max(1, image.width());
  };
  // Each row as high as its tallest picture.
  std::vector<int> rowHeights;
  for (size_t i = 0; i < pictures.size(); ++i) {
    if (i % kColumns == 0) rowHeights.push_back(0);
    rowHeights.back() = std::max(rowHeights.back(), thumbHeight(pictures[i].image));
  }
  int height = kGap;
  for (int h : rowHeights) height += h + kLabel + kGap;
  QImage sheet(kColumns * (kThumbWidth + kGap) + kGap, height, QImage::Format_RGB32);
  sheet.fill(QColor(0x30, 0x30, 0x30));
  QPainter painter(&sheet);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  QFont font = painter.font();
  font.setPixelSize(16);
  painter.setFont(font);
  int y = kGap;
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int column = static_cast<int>(i) % kColumns;
    const int row = static_cast<int>(i) / kColumns;
    if (column == 0 && row > 0) y += rowHeights[static_cast<size_t>(row - 1)] + kLabel + kGap;
    const int x = kGap + column * (kThumbWidth + kGap);
    painter.setPen(Qt::white);
    painter.drawText(QRect(x, y, kThumbWidth, kLabel), Qt::AlignLeft | Qt::AlignVCenter,
                     pictures[i].label);
    painter.drawImage(x, y + kLabel,
                      pictures[i].image.scaledToWidth(kThumbWidth, Qt::SmoothTransformation));
  }
  return sheet;
}

struct Language {
  QString tag;
  QString platform;  // the platform's locale the app is started with
};

// The catalogues to look at, by their tags ("de", "zh_SG"); none when a tag is not one of the
// app's languages. English, Arabic and Chinese start from a platform locale with a region, as a
// user's desktop has it; the others from the bare tag.
std::optional<std::vector<Language>> languagesFor(const QStringList& tags) {
  std::vector<Language> out;
  for (const QString& tag : tags) {
    if (common::nativeLanguageName(tag).isEmpty()) {
      std::fprintf(stderr, "screenshots: %s is not one of the app's languages\n", qPrintable(tag));
      return std::nullopt;
    }
    const QString platform = tag == u"ar"   ? QStringLiteral("ar_EG")
                             : tag == u"zh" ? QStringLiteral("zh_TW")
                                            : tag;
    out.push_back({tag, platform});
  }
  return out;
}

int run(const QString& dir, const std::vector<Language>& languages, const QStringList& only) {
  const std::pair<QString, state::AppStateStore::ThemeMode> themes[] = {
      {"light", state::AppStateStore::Light}, {"dark", state::AppStateStore::Dark}};
  int failures = 0;
  for (const Language& language : languages) {
    HarnessOptions options;
    options.platformLocale = language.platform;
    options.withCoreHost = true;  // so that the dashboard can show its tunnel up
    AppHarness app(options);
    if (!app.startAndLand()) {
      std::fprintf(stderr, "screenshots: %s: the app did not reach the dashboard\n",
                   qPrintable(language.tag));
      return 1;
    }
    if (!app.signInDemo()) {
      std::fprintf(stderr, "screenshots: %s: the demo user could not sign in\n",
                   qPrintable(language.tag));
      ++failures;
    }
    std::vector<Picture> pictures;
    for (const auto& [themeName, mode] : themes) {
      app.store()->setThemeMode(mode);
      const QString folder = dir + u'/' + language.tag + u'/' + themeName;
      QDir().mkpath(folder);
      for (const Shot& shot : screenshotList()) {
        if (!only.isEmpty() && !only.contains(shot.name)) continue;
        enterShot(app, shot);
        const QImage image = app.grab();
        const QString file = folder + u'/' + shot.name + QStringLiteral(".png");
        if (image.isNull() || !image.save(file)) {
          std::fprintf(stderr, "screenshots: %s could not be written\n", qPrintable(file));
          ++failures;
        } else {
          std::printf("%s\n", qPrintable(file));
          pictures.push_back({shot.name + QStringLiteral(" (") + themeName + u')', image});
        }
        leaveShot(app, shot);
      }
    }
    const QImage sheet = contactSheet(pictures);
    const QString sheetFile =
        dir + QStringLiteral("/contact-") + language.tag + QStringLiteral(".png");
    if (!sheet.save(sheetFile)) ++failures;
    std::printf("%s\n", qPrintable(sheetFile));
    std::fflush(stdout);
  }
  return failures == 0 ? 0 : 1;
}

}  // namespace
}  // namespace velmora::e2e

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args.isEmpty()) {
    std::fprintf(stderr,
                 "usage: velmora_screenshots DIR [--only NAME[,NAME...]] "
                 "[--languages TAG[,TAG...]]\n");
    return 2;
  }
  const auto listAfter = [&](const char* option, const QString& fallback) {
    const qsizetype at = args.indexOf(QLatin1String(option));
    return (at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback)
        .split(u',', Qt::SkipEmptyParts);
  };
  const QStringList only = listAfter("--only", QString());
  const auto languages =
      velmora::e2e::languagesFor(listAfter("--languages", QStringLiteral("en,ar,zh")));
  if (!languages) return 2;
  return velmora::e2e::run(QDir(args[0]).absolutePath(), *languages, only);
}
