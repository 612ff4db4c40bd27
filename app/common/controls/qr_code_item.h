// A QR code of a text (libqrencode) on white, scaled to the item's size, in one of two looks:
// square modules inside a quiet zone (the checkout's payment code, level M, two modules of quiet
// zone) or round modules with ring-shaped finder patterns (the referral poster, level H, no
// quiet zone, in the poster's colour). `moduleCount` gives the size of the grid.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <vector>

namespace velmora::common {

class QrCodeItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(QrCode)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY looksChanged)
  // Round modules and ring finder patterns instead of squares.
  Q_PROPERTY(bool dots READ dots WRITE setDots NOTIFY looksChanged)
  // White modules around the code, on each side.
  Q_PROPERTY(int quietZone READ quietZone WRITE setQuietZone NOTIFY looksChanged)
  Q_PROPERTY(ErrorCorrection errorCorrection READ errorCorrection WRITE setErrorCorrection NOTIFY
                 textChanged)
  Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

 public:
  enum ErrorCorrection { Low, Medium, Quartile, High };
  Q_ENUM(ErrorCorrection)

  explicit QrCodeItem(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QColor colour() const { return colour_; }
  void setColour(const QColor& colour);
  bool dots() const { return dots_; }
  void setDots(bool dots);
  int quietZone() const { return quietZone_; }
  void setQuietZone(int modules);
  ErrorCorrection errorCorrection() const { return level_; }
  void setErrorCorrection(ErrorCorrection level);
  int moduleCount() const { return static_cast<int>(grid_.size()); }

  void paint(QPainter* painter) override;

 signals:
  void textChanged();
  void looksChanged();

 private:
  void encode();

  QString text_;
  QColor colour_ = Qt::black;
  bool dots_ = false;
  int quietZone_ = 2;
  ErrorCorrection level_ = Medium;
  std::vector<std::vector<bool>> grid_;
};

// The module grid of `text` (row by row, true = dark, no quiet zone); empty when no code can be
// made (an empty text among them).
std::vector<std::vector<bool>> qrModules(const QString& text,
                                         QrCodeItem::ErrorCorrection level = QrCodeItem::Medium);

}  // namespace velmora::common
