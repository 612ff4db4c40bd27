// A QR code drawn from a text (libqrencode, error correction level M), black modules on white
// with a quiet zone of two modules, scaled to the item's size.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

namespace velmora::shop {

// The code's modules as a square image, one pixel per module (no quiet zone); a null image
// when the text cannot be encoded.
QImage qrModules(const QString& text);

class QrCodeItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_NAMED_ELEMENT(QrCode)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

 public:
  explicit QrCodeItem(QQuickItem* parent = nullptr);
  QString text() const { return text_; }
  void setText(const QString& text);
  int moduleCount() const { return modules_.width(); }
  void paint(QPainter* painter) override;

 signals:
  void textChanged();

 private:
  QString text_;
  QImage modules_;
};

}  // namespace velmora::shop
