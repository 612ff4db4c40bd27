// The connect card's frame, drawn without shader effects so that it looks the same on every scene
// graph back end: an arch-shaped box (large top corners, small bottom ones) filled with a diagonal
// three-stop gradient, its drop shadow and optional glow in the margin around it, and inside the
// padding the theme's surface with the brand scene covering it, clipped to the same arch, and the
// keyboard focus ring in the same shape.
//
// Each item draws the layers it is given (all by default), so that the card can be a stack of
// items of which only the one whose colours change is drawn again: a painted item is drawn anew
// and sent to the scene graph whole on every change, so animating a colour of one item that
// draws everything would draw the whole card on every frame.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QQuickPaintedItem>
#include <QUrl>

namespace velmora::dashboard {

class ConnectCardPainter : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // What the item draws (`Layer` flags), bottom to top in the order of the flags.
  Q_PROPERTY(int layers MEMBER layers_ NOTIFY changed)
  // Room around the card for the shadow and the glow; the card is the item less this margin.
  Q_PROPERTY(qreal margin MEMBER margin_ NOTIFY changed)
  Q_PROPERTY(qreal padding MEMBER padding_ NOTIFY changed)
  Q_PROPERTY(qreal topRadius MEMBER topRadius_ NOTIFY changed)
  Q_PROPERTY(qreal bottomRadius MEMBER bottomRadius_ NOTIFY changed)
  Q_PROPERTY(QColor stop0 MEMBER stop0_ NOTIFY changed)
  Q_PROPERTY(QColor stop1 MEMBER stop1_ NOTIFY changed)
  Q_PROPERTY(QColor stop2 MEMBER stop2_ NOTIFY changed)
  Q_PROPERTY(QColor surface MEMBER surface_ NOTIFY changed)
  Q_PROPERTY(QColor shadowColor MEMBER shadowColor_ NOTIFY changed)
  Q_PROPERTY(qreal shadowBlur MEMBER shadowBlur_ NOTIFY changed)
  Q_PROPERTY(qreal shadowSpread MEMBER shadowSpread_ NOTIFY changed)
  Q_PROPERTY(qreal shadowOffset MEMBER shadowOffset_ NOTIFY changed)
  Q_PROPERTY(QColor glowColor MEMBER glowColor_ NOTIFY changed)
  Q_PROPERTY(qreal glowBlur MEMBER glowBlur_ NOTIFY changed)
  Q_PROPERTY(qreal glowSpread MEMBER glowSpread_ NOTIFY changed)
  // The keyboard focus ring, drawn just outside the arch; transparent without focus.
  Q_PROPERTY(QColor focusColor MEMBER focusColor_ NOTIFY changed)
  Q_PROPERTY(QUrl scene READ scene WRITE setScene NOTIFY changed)
  Q_PROPERTY(bool sceneLoaded READ sceneLoaded NOTIFY changed)

 public:
  enum Layer {
    Shadow = 1,
    Glow = 2,
    Gradient = 4,
    // The theme's surface and the brand scene inside the padding.
    Surface = 8,
    Focus = 16,
    AllLayers = Shadow | Glow | Gradient | Surface | Focus
  };
  Q_ENUM(Layer)

  explicit ConnectCardPainter(QQuickItem* parent = nullptr);

  QUrl scene() const { return scene_; }
  void setScene(const QUrl& url);
  bool sceneLoaded() const { return !sceneImage_.isNull(); }
  void paint(QPainter* painter) override;

  // The arch of a box: corners of `top` radius above and `bottom` radius below.
  static QPainterPath archPath(const QRectF& box, qreal top, qreal bottom);

 signals:
  void changed();

 private:
  void reloadScene();
  void paintSurface(QPainter* painter, const QRectF& card);

  int layers_ = AllLayers;
  qreal margin_ = 0, padding_ = 5, topRadius_ = 120, bottomRadius_ = 18;
  QColor stop0_, stop1_, stop2_, surface_ = Qt::white;
  QColor shadowColor_ = Qt::transparent;
  qreal shadowBlur_ = 30, shadowSpread_ = 1, shadowOffset_ = 12;
  QColor glowColor_ = Qt::transparent;
  qreal glowBlur_ = 38, glowSpread_ = 5;
  QColor focusColor_ = Qt::transparent;
  QUrl scene_;
  QImage sceneImage_;
  QSize sceneSize_;
};

}  // namespace velmora::dashboard
