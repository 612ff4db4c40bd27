// The icon font the app ships (Font Awesome Free: solid, regular and brand styles) and the
// glyphs the shared controls use, addressed by code point. The font files are loaded from the
// asset folder once per process.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace velmora::common {

// One glyph of the icon font: its code point and style.
class IconGlyph {
  Q_GADGET
  QML_VALUE_TYPE(iconGlyph)
  Q_PROPERTY(int codePoint MEMBER codePoint)
  Q_PROPERTY(int style MEMBER style)
  Q_PROPERTY(QString text READ text)
  Q_PROPERTY(bool isNull READ isNull)
 public:
  enum Style { Solid, Regular, Brands };
  Q_ENUM(Style)

  int codePoint = 0;
  int style = Solid;

  QString text() const;
  bool isNull() const { return codePoint == 0; }
  friend bool operator==(const IconGlyph&, const IconGlyph&) = default;
};

class Icons : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(bool loaded READ loaded NOTIFY changed)
  Q_PROPERTY(QString freeFamily READ freeFamily NOTIFY changed)
  Q_PROPERTY(QString brandsFamily READ brandsFamily NOTIFY changed)
  Q_PROPERTY(velmora::common::IconGlyph circleCheck READ circleCheck CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph circleExclamation READ circleExclamation CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph triangleExclamation READ triangleExclamation CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph circleInfo READ circleInfo CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph arrowLeft READ arrowLeft CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph chevronDown READ chevronDown CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph shieldHalved READ shieldHalved CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph terminal READ terminal CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph rotate READ rotate CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph xmark READ xmark CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph copy READ copy CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph user READ user CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph globe READ globe CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph bell READ bell CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph wallet READ wallet CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph gear READ gear CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph circleUser READ circleUser CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph telegram READ telegram CONSTANT)

 public:
  static Icons* instance();
  static Icons* create(QQmlEngine*, QJSEngine*);

  // Loads the three font files from the asset folder (once); true when all three loaded.
  bool ensureLoaded();
  bool loaded() const { return loaded_; }
  // "Font Awesome 6 Free" (solid and regular, told apart by style name) and the brands family.
  QString freeFamily() const { return freeFamily_; }
  QString brandsFamily() const { return brandsFamily_; }

  Q_INVOKABLE static velmora::common::IconGlyph solid(int codePoint) { return {codePoint, 0}; }
  Q_INVOKABLE static velmora::common::IconGlyph regular(int codePoint) { return {codePoint, 1}; }
  Q_INVOKABLE static velmora::common::IconGlyph brands(int codePoint) { return {codePoint, 2}; }
  // The font family and style name that draw a glyph of `style`.
  Q_INVOKABLE QString familyFor(int style) const;
  Q_INVOKABLE static QString styleNameFor(int style);
  Q_INVOKABLE static int weightFor(int style);

  static IconGlyph circleCheck() { return regular(0xF058); }
  static IconGlyph circleExclamation() { return solid(0xF06A); }
  static IconGlyph triangleExclamation() { return solid(0xF071); }
  static IconGlyph circleInfo() { return solid(0xF05A); }
  static IconGlyph arrowLeft() { return solid(0xF060); }
  static IconGlyph chevronDown() { return solid(0xF078); }
  static IconGlyph shieldHalved() { return solid(0xF3ED); }
  static IconGlyph terminal() { return solid(0xF120); }
  static IconGlyph rotate() { return solid(0xF021); }
  static IconGlyph xmark() { return solid(0xF00D); }
  static IconGlyph copy() { return regular(0xF0C5); }
  static IconGlyph user() { return regular(0xF007); }
  static IconGlyph globe() { return solid(0xF0AC); }
  static IconGlyph bell() { return regular(0xF0F3); }
  static IconGlyph wallet() { return solid(0xF555); }
  static IconGlyph gear() { return solid(0xF013); }
  static IconGlyph circleUser() { return regular(0xF2BD); }
  static IconGlyph telegram() { return brands(0xF2C6); }

 signals:
  void changed();

 private:
  // Only through instance()/create(): one object for the whole process.
  explicit Icons(QObject* parent = nullptr) : QObject(parent) {}
  bool loaded_ = false;
  bool tried_ = false;
  QString freeFamily_;
  QString brandsFamily_;
};

}  // namespace velmora::common
