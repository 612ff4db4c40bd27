// The icon font the app ships (Font Awesome Free: solid, regular and brand styles) and the
// glyphs of the controls and pages by name. The font files are loaded from the
// asset folder once per process.
#pragma once

#include <QtQml/qqmlregistration.h>

#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace velmora::common {

// One glyph of the icon font: its code point and style.
class IconGlyph {
  // A plain copied value without signals. It has to stay an aggregate, because solid(), regular()
  // and brands() fill it in member order as {codePoint, style}.
  Q_GADGET
  QML_VALUE_TYPE(iconGlyph)
  Q_PROPERTY(int codePoint MEMBER codePoint)
  Q_PROPERTY(int style MEMBER style)
  Q_PROPERTY(QString text READ text)
  Q_PROPERTY(bool isNull READ isNull)
 public:
  // The order matters: the factories in Icons pass 0, 1 and 2 as bare numbers, so moving an
  // enumerator would send glyphs to the wrong font.
  enum Style { Solid, Regular, Brands };
  Q_ENUM(Style)

  int codePoint = 0;
  // Kept as an int, so a number outside Style can be stored; Icons then treats it like Regular,
  // with the free family and the normal weight.
  int style = Solid;

  // The character to put in a text item drawn with the matching font; empty when the code point is
  // zero or negative.
  QString text() const;
  bool isNull() const { return codePoint == 0; }
  // Compares code point and style, so bell() and bellSolid() are different although both hold
  // 0xF0F3.
  friend bool operator==(const IconGlyph&, const IconGlyph&) = default;
};

// Hands out glyphs and tells how to draw them. A glyph carries no font, so whoever draws it
// combines text() with familyFor(), styleNameFor() and weightFor() for its style. The glyph
// getters are static and fixed, hence CONSTANT, and work before any font is loaded; the family
// names are empty until ensureLoaded() has run. A new named glyph needs both a property in the
// list below and the getter it reads.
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
  // The pages' glyphs, named as in the font.
  Q_PROPERTY(velmora::common::IconGlyph bellSolid READ bellSolid CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph star READ star CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph starRegular READ starRegular CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph envelope READ envelope CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph envelopeRegular READ envelopeRegular CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph clock READ clock CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph eye READ eye CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph eyeSlash READ eyeSlash CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph circle READ circle CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph wandMagicSparkles READ wandMagicSparkles CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph check READ check CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph powerOff READ powerOff CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph download READ download CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph lock READ lock CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph tag READ tag CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph book READ book CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph chevronLeft READ chevronLeft CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph chevronRight READ chevronRight CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph arrowRight READ arrowRight CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph arrowUp READ arrowUp CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph gift READ gift CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph calendarDays READ calendarDays CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph key READ key CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph creditCard READ creditCard CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph bullhorn READ bullhorn CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph users READ users CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph link READ link CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph wandMagic READ wandMagic CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph bolt READ bolt CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph laptop READ laptop CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph ticket READ ticket CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph dollarSign READ dollarSign CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph fileLines READ fileLines CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph sun READ sun CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph moon READ moon CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph buildingColumns READ buildingColumns CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph language READ language CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph paperPlane READ paperPlane CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph shareNodes READ shareNodes CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph server READ server CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph userPlus READ userPlus CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph hourglassEnd READ hourglassEnd CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph bagShopping READ bagShopping CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph idCard READ idCard CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph trashCan READ trashCan CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph rightFromBracket READ rightFromBracket CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph rightToBracket READ rightToBracket CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph circleUp READ circleUp CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph desktop READ desktop CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph mobileScreenButton READ mobileScreenButton CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph mobile READ mobile CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph seedling READ seedling CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph userGear READ userGear CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph userGroup READ userGroup CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph crown READ crown CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph receipt READ receipt CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph checkDouble READ checkDouble CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph headset READ headset CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph spa READ spa CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph chargingStation READ chargingStation CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph gaugeHigh READ gaugeHigh CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph gifts READ gifts CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph laptopMobile READ laptopMobile CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph xTwitter READ xTwitter CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph android READ android CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph weixin READ weixin CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph ccVisa READ ccVisa CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph ccMastercard READ ccMastercard CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph ccDiscover READ ccDiscover CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph ccAmex READ ccAmex CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph whatsapp READ whatsapp CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph ccJcb READ ccJcb CONSTANT)
  Q_PROPERTY(velmora::common::IconGlyph alipay READ alipay CONSTANT)

 public:
  // Creates the object on first use but loads no font; C++ code that draws glyphs has to call
  // ensureLoaded() itself unless QML has already gone through create().
  static Icons* instance();
  // Called by the QML engine for the singleton. Every engine gets the same object, which stays
  // owned by C++, and the loading is attempted before it is returned.
  static Icons* create(QQmlEngine*, QJSEngine*);

  // Loads the three font files from the asset folder (once); true when all three loaded.
  bool ensureLoaded();
  // False before the first attempt and also when just one file failed. The families that did load
  // remain usable then: without the brands file, freeFamily() is still set.
  bool loaded() const { return loaded_; }
  // "Font Awesome 6 Free" (solid and regular, told apart by style name) and the brands family.
  QString freeFamily() const { return freeFamily_; }
  QString brandsFamily() const { return brandsFamily_; }

  // These three make glyphs that have no name below, from QML too. The number is not checked
  // against the font: solid(0) is a null glyph, and an unknown code point shows whatever the text
  // engine does for a missing character.
  Q_INVOKABLE static velmora::common::IconGlyph solid(int codePoint) { return {codePoint, 0}; }
  // Font Awesome Free draws only some of its icons in the regular style, so before moving a glyph
  // from solid() to this one, check that the regular font has it.
  Q_INVOKABLE static velmora::common::IconGlyph regular(int codePoint) { return {codePoint, 1}; }
  // Logos exist only in the brands font; the same code point passed to solid() or regular() would
  // be looked up in a family that lacks it.
  Q_INVOKABLE static velmora::common::IconGlyph brands(int codePoint) { return {codePoint, 2}; }
  // The font family and style name that draw a glyph of `style`.
  Q_INVOKABLE QString familyFor(int style) const;
  // Solid and regular share a family, so this name is what separates them. Brands and unknown
  // styles get "Regular".
  Q_INVOKABLE static QString styleNameFor(int style);
  // Black (900) for solid and Normal (400) for the rest, the same numbers as in the font file
  // names; asking for another weight could pick the wrong face of the shared family.
  Q_INVOKABLE static int weightFor(int style);

  // An outline, unlike the other three status signs that follow it, which are filled.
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
  // The filled form of bell(). Here the plain name is the outline and the suffix marks the solid
  // one.
  static IconGlyph bellSolid() { return solid(0xF0F3); }
  // For star and envelope the plain name is the solid form and the suffix marks the outline, the
  // reverse of bell, so check the style before swapping names.
  static IconGlyph star() { return solid(0xF005); }
  static IconGlyph starRegular() { return regular(0xF005); }
  static IconGlyph envelope() { return solid(0xF0E0); }
  static IconGlyph envelopeRegular() { return regular(0xF0E0); }
  // This and the next three are outlines without a suffix; their filled forms have no name here
  // and are reached with solid() and the same code point, such as solid(0xF017).
  static IconGlyph clock() { return regular(0xF017); }
  static IconGlyph eye() { return regular(0xF06E); }
  static IconGlyph eyeSlash() { return regular(0xF070); }
  static IconGlyph circle() { return regular(0xF111); }
  // Like xTwitter, this lies below 0xF000, yet still in Unicode's private use area, which runs
  // from 0xE000 to 0xF8FF, so text() yields one QChar.
  static IconGlyph wandMagicSparkles() { return solid(0xE2CA); }
  static IconGlyph check() { return solid(0xF00C); }
  static IconGlyph powerOff() { return solid(0xF011); }
  static IconGlyph download() { return solid(0xF019); }
  static IconGlyph lock() { return solid(0xF023); }
  static IconGlyph tag() { return solid(0xF02B); }
  static IconGlyph book() { return solid(0xF02D); }
  static IconGlyph chevronLeft() { return solid(0xF053); }
  static IconGlyph chevronRight() { return solid(0xF054); }
  static IconGlyph arrowRight() { return solid(0xF061); }
  static IconGlyph arrowUp() { return solid(0xF062); }
  static IconGlyph gift() { return solid(0xF06B); }
  static IconGlyph calendarDays() { return solid(0xF073); }
  static IconGlyph key() { return solid(0xF084); }
  static IconGlyph creditCard() { return solid(0xF09D); }
  static IconGlyph bullhorn() { return solid(0xF0A1); }
  static IconGlyph users() { return solid(0xF0C0); }
  static IconGlyph link() { return solid(0xF0C1); }
  static IconGlyph wandMagic() { return solid(0xF0D0); }
  static IconGlyph bolt() { return solid(0xF0E7); }
  static IconGlyph laptop() { return solid(0xF109); }
  static IconGlyph ticket() { return solid(0xF145); }
  static IconGlyph dollarSign() { return solid(0xF155); }
  static IconGlyph fileLines() { return solid(0xF15C); }
  static IconGlyph sun() { return solid(0xF185); }
  static IconGlyph moon() { return solid(0xF186); }
  static IconGlyph buildingColumns() { return solid(0xF19C); }
  static IconGlyph language() { return solid(0xF1AB); }
  static IconGlyph paperPlane() { return solid(0xF1D8); }
  static IconGlyph shareNodes() { return solid(0xF1E0); }
  static IconGlyph server() { return solid(0xF233); }
  static IconGlyph userPlus() { return solid(0xF234); }
  static IconGlyph hourglassEnd() { return solid(0xF253); }
  static IconGlyph bagShopping() { return solid(0xF290); }
  static IconGlyph idCard() { return solid(0xF2C2); }
  static IconGlyph trashCan() { return solid(0xF2ED); }
  // Adjacent code points with opposite arrows: 0xF2F5 points out of the bracket and 0xF2F6 into
  // it, so a slip of one digit turns leaving into entering.
  static IconGlyph rightFromBracket() { return solid(0xF2F5); }
  static IconGlyph rightToBracket() { return solid(0xF2F6); }
  static IconGlyph circleUp() { return solid(0xF35B); }
  static IconGlyph desktop() { return solid(0xF390); }
  // Neighbour of mobile, 0xF3CE; the two are different drawings of a phone in the same style, not
  // an outline and its filled form.
  static IconGlyph mobileScreenButton() { return solid(0xF3CD); }
  static IconGlyph mobile() { return solid(0xF3CE); }
  static IconGlyph seedling() { return solid(0xF4D8); }
  static IconGlyph userGear() { return solid(0xF4FE); }
  static IconGlyph userGroup() { return solid(0xF500); }
  static IconGlyph crown() { return solid(0xF521); }
  static IconGlyph receipt() { return solid(0xF543); }
  static IconGlyph checkDouble() { return solid(0xF560); }
  static IconGlyph headset() { return solid(0xF590); }
  static IconGlyph spa() { return solid(0xF5BB); }
  static IconGlyph chargingStation() { return solid(0xF5E7); }
  static IconGlyph gaugeHigh() { return solid(0xF625); }
  static IconGlyph gifts() { return solid(0xF79C); }
  static IconGlyph laptopMobile() { return solid(0xF87A); }
  // From here to the last getter the glyphs are logos from the brands font and need
  // brandsFamily().
  static IconGlyph xTwitter() { return brands(0xE61B); }
  static IconGlyph android() { return brands(0xF17B); }
  static IconGlyph weixin() { return brands(0xF1D7); }
  static IconGlyph ccVisa() { return brands(0xF1F0); }
  static IconGlyph ccMastercard() { return brands(0xF1F1); }
  static IconGlyph ccDiscover() { return brands(0xF1F2); }
  static IconGlyph ccAmex() { return brands(0xF1F3); }
  static IconGlyph whatsapp() { return brands(0xF232); }
  static IconGlyph ccJcb() { return brands(0xF24B); }
  static IconGlyph alipay() { return brands(0xF642); }

 signals:
  // Emitted once, at the end of the first ensureLoaded(), whether or not the files loaded; the
  // families and loaded are already set by then, so bindings read final values.
  void changed();

 private:
  // Only through instance()/create(): one object for the whole process.
  explicit Icons(QObject* parent = nullptr) : QObject(parent) {}
  bool loaded_ = false;
  // Set once a load was attempted; it tells a failed load from one not yet made, which loaded_
  // alone cannot.
  bool tried_ = false;
  QString freeFamily_;
  QString brandsFamily_;
};

}  // namespace velmora::common
