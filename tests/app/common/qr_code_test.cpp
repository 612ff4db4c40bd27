// The QR code item: the module grid libqrencode makes of a text at each error-correction level,
// and both looks painted back onto a picture, read module by module, giving the same grid.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "app/common/controls/qr_code_item.h"

namespace velmora::common {
namespace {

using Grid = std::vector<std::vector<bool>>;

const QString kLink = QStringLiteral("https://go.velmora.test/13011911/AB12");

// The three finder patterns: a dark 7 x 7 ring with a dark 3 x 3 centre.
void expectFinders(const Grid& grid) {
  const size_t n = grid.size();
  for (auto [x0, y0] : {std::pair<size_t, size_t>{0, 0}, {n - 7, 0}, {0, n - 7}}) {
    for (size_t i = 0; i < 7; ++i) {
      EXPECT_TRUE(grid[y0][x0 + i] && grid[y0 + 6][x0 + i] && grid[y0 + i][x0] &&
                  grid[y0 + i][x0 + 6]);
    }
    EXPECT_FALSE(grid[y0 + 1][x0 + 1]);
    EXPECT_TRUE(grid[y0 + 3][x0 + 3]);
  }
}

TEST(QrCode, TheGridEncodesTheTextAtEachLevel) {
  size_t previous = 0;
  for (QrCodeItem::ErrorCorrection level :
       {QrCodeItem::Low, QrCodeItem::Medium, QrCodeItem::Quartile, QrCodeItem::High}) {
    SCOPED_TRACE(static_cast<int>(level));
    const Grid grid = qrModules(kLink, level);
    ASSERT_FALSE(grid.empty());
    const size_t n = grid.size();
    EXPECT_EQ((n - 17) % 4, 0u) << "a QR code is 17 + 4 v modules wide";
    for (const auto& row : grid) EXPECT_EQ(row.size(), n);
    expectFinders(grid);
    // More correction never makes a smaller code.
    EXPECT_GE(n, previous);
    previous = n;
    EXPECT_NE(qrModules(QStringLiteral("https://go.velmora.test/13011911/AB13"), level), grid);
    EXPECT_TRUE(qrModules(QString(), level).empty());
  }
  EXPECT_NE(qrModules(kLink, QrCodeItem::Medium), qrModules(kLink, QrCodeItem::High));
}

struct Look {
  const char* name;
  bool dots;
  int quietZone;
  QrCodeItem::ErrorCorrection level;
  QColor colour;
};

// The item painted onto a white picture of `side` pixels.
QImage painted(QrCodeItem& item, int side) {
  item.setSize(QSizeF(side, side));
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  item.paint(&painter);
  return image;
}

TEST(QrCode, BothLooksPaintTheGridTheyWereGiven) {
  const Look looks[] = {
      {"checkout squares", false, 2, QrCodeItem::Medium, Qt::black},
      {"poster dots", true, 0, QrCodeItem::High, QColor(0xFF13795B)},
      {"dots with a quiet zone", true, 3, QrCodeItem::Medium, QColor(0xFF202080)},
  };
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    QrCodeItem item;
    QSignalSpy changed(&item, &QrCodeItem::textChanged);
    item.setText(kLink);
    item.setDots(look.dots);
    item.setQuietZone(look.quietZone);
    item.setErrorCorrection(look.level);
    item.setColour(look.colour);
    EXPECT_GE(changed.count(), 1);
    const Grid grid = qrModules(kLink, look.level);
    ASSERT_EQ(item.moduleCount(), static_cast<int>(grid.size()));

    const int n = item.moduleCount();
    const int cellPixels = 12;
    const QImage image = painted(item, (n + 2 * look.quietZone) * cellPixels);
    auto darkAt = [&](int x, int y) {
      const QColor at = image.pixelColor((look.quietZone + x) * cellPixels + cellPixels / 2,
                                         (look.quietZone + y) * cellPixels + cellPixels / 2);
      EXPECT_TRUE(at.lightness() >= 160 || std::abs(at.red() - look.colour.red()) <= 8);
      return at.lightness() < 160;
    };
    auto inFinder = [n](int x, int y) {
      return (x < 7 && y < 7) || (x >= n - 7 && y < 7) || (x < 7 && y >= n - 7);
    };
    // Each module read at its centre: the colour where the grid is dark, white elsewhere (the
    // round finder rings are read at their sides and centre).
    int wrong = 0;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (!(look.dots && inFinder(x, y)) && darkAt(x, y) != grid[y][x]) ++wrong;
    EXPECT_EQ(wrong, 0);
    for (auto [x0, y0] : {std::pair<int, int>{0, 0}, {n - 7, 0}, {0, n - 7}}) {
      EXPECT_TRUE(darkAt(x0, y0 + 3) && darkAt(x0 + 3, y0) && darkAt(x0 + 6, y0 + 3) &&
                  darkAt(x0 + 3, y0 + 6));
      EXPECT_TRUE(darkAt(x0 + 3, y0 + 3));
      EXPECT_FALSE(darkAt(x0 + 1, y0 + 3) || darkAt(x0 + 3, y0 + 1));
    }
    // The quiet zone stays white.
    for (int i = 0; i < look.quietZone * cellPixels; ++i)
      EXPECT_EQ(image.pixelColor(i, i), QColor(Qt::white)) << i;
    // Squares fill a module's corner; dots and rings leave it white.
    const QColor corner =
        image.pixelColor(look.quietZone * cellPixels, look.quietZone * cellPixels);
    EXPECT_EQ(corner.lightness() < 160, !look.dots);
  }
}

TEST(QrCode, AnEmptyTextPaintsOnlyWhite) {
  QrCodeItem item;
  item.setText(kLink);
  item.setText(QString());
  EXPECT_EQ(item.moduleCount(), 0);
  item.setColour(Qt::black);
  const QImage image = painted(item, 64);
  for (int y = 0; y < 64; y += 7)
    for (int x = 0; x < 64; x += 7) EXPECT_EQ(image.pixelColor(x, y), QColor(Qt::white));
}

}  // namespace
}  // namespace velmora::common
