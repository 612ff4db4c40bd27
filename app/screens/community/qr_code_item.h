// A QR code of a text drawn as round modules (libqrencode, error correction H, no quiet zone):
// the referral poster's code. `modules` gives the grid for tests and for whoever scans it back.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QQuickPaintedItem>
#include <QString>
#include <vector>

namespace velmora::community {

// The module grid of `text` (row by row, true = dark); empty when no code can be made.
std::vector<std::vector<bool>> qrModules(const QString& text);

class QrCodeItem : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(QColor colour READ colour WRITE setColour NOTIFY colourChanged)
  Q_PROPERTY(int moduleCount READ moduleCount NOTIFY textChanged)

 public:
  explicit QrCodeItem(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QColor colour() const { return colour_; }
  void setColour(const QColor& colour);
  int moduleCount() const { return static_cast<int>(grid_.size()); }

  void paint(QPainter* painter) override;

 signals:
  void textChanged();
  void colourChanged();

 private:
  QString text_;
  QColor colour_ = QColor(0xFF13795B);
  std::vector<std::vector<bool>> grid_;
};

}  // namespace velmora::community
