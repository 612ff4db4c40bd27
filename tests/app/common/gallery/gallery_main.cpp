// Renders the shared-control gallery in the light and the dark theme, side by side, with a phone
// page under an open bottom sheet below each, into one PNG:
//   common_gallery OUT.png      (render.sh runs it under Xvfb with the xcb platform)
#include <QtQml/qqmlextensionplugin.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include "app/common/ui/app_assets.h"
#include "app/common/ui/theme.h"

Q_IMPORT_QML_PLUGIN(Velmora_CommonPlugin)

namespace {

// Blocks the caller but keeps the event loop running, so window exposure, timers, animations and
// rendering carry on during the pause. A plain sleep would freeze them.
void wait(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Returns a null image if the QML fails to load, which main turns into exit code 2. The count
// behind errors is shared by all the calls and must outlive the view, since the warning handler
// writes to it.
QImage render(const QString& file, const QSize& size, bool openSheet, int* errors) {
  QQuickView view;
  view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
  // Connected before setSource so that warnings raised while the file loads are counted too, not
  // just those from the running page.
  QObject::connect(view.engine(), &QQmlEngine::warnings, [errors](const QList<QQmlError>& list) {
    for (const auto& e : list) qWarning().noquote() << e.toString();
    *errors += int(list.size());
  });
  view.setResizeMode(QQuickView::SizeRootObjectToView);
  view.resize(size);
  view.setSource(QUrl::fromLocalFile(file));
  if (view.status() != QQuickView::Ready) {
    for (const auto& e : view.errors()) qWarning().noquote() << e.toString();
    *errors += 1;
    return {};
  }
  view.show();
  wait(300);
  // The sheet function lives in the page's QML, so it is called by name, after the first pause has
  // given the window time to appear. The pause that follows lets the sheet finish opening before
  // the grab.
  if (openSheet) QMetaObject::invokeMethod(view.rootObject(), "openSheet");
  wait(700);
  return view.grabWindow();
}

}  // namespace

int main(int argc, char** argv) {
  velmora::common::applyAppStyle();
  QGuiApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery.png");
  velmora::common::AppAssets::setDir(QStringLiteral(VELMORA_TEST_ASSETS_DIR));
  auto* theme = velmora::common::Theme::instance();
  theme->setSystemScheme(nullptr);

  const QString dir = QStringLiteral(VELMORA_GALLERY_DIR);
  int errors = 0;
  QList<QImage> pages, sheets;
  // The order of the modes fixes the layout: index 0 of both lists is light and index 1 is dark.
  for (auto mode : {velmora::common::Theme::Light, velmora::common::Theme::Dark}) {
    theme->setMode(mode);
    pages << render(dir + QStringLiteral("/Gallery.qml"), QSize(1280, 1180), false, &errors);
    sheets << render(dir + QStringLiteral("/SheetPage.qml"), QSize(390, 844), true, &errors);
  }
  for (const auto& i : pages + sheets) {
    if (i.isNull()) return 2;
  }
  // At a device pixel ratio of 1 the canvas is 1280 + 1280 = 2560 wide and 1180 + 844 = 2024 high.
  // The 390-wide phone pages leave grey beside them.
  const int w = pages[0].width() + pages[1].width();
  const int h = pages[0].height() + sheets[0].height();
  QImage sheet(w, h, QImage::Format_ARGB32);
  sheet.fill(QColor(0x80, 0x80, 0x80));
  QPainter p(&sheet);
  p.drawImage(0, 0, pages[0]);
  p.drawImage(pages[0].width(), 0, pages[1]);
  p.drawImage(0, pages[0].height(), sheets[0]);
  p.drawImage(pages[0].width(), pages[0].height(), sheets[1]);
  p.end();
  if (!sheet.save(out)) return 3;
  qInfo().noquote() << "gallery written to" << QDir(out).absolutePath() << "with" << errors
                    << "QML warning(s)";
  // QML warnings give exit code 1 although the PNG has been written.
  return errors == 0 ? 0 : 1;
}
