#include "app/common/text/service_text.h"

#include <QJSEngine>
#include <QQmlEngine>
#include <QTextBoundaryFinder>

namespace velmora::common {
namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;

bool isDirectionControl(char16_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// The last character boundary at or before `length` (never inside a surrogate pair or between a
// letter and its combining marks).
qsizetype cutPosition(const QString& text, qsizetype length) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  finder.setPosition(length);
  if (!finder.isAtBoundary()) finder.toPreviousBoundary();
  return finder.position() > 0 ? finder.position() : length;
}

QString withoutDirectionControls(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (QChar c : text)
    if (!isDirectionControl(c.unicode())) out.append(c);
  return out;
}

}  // namespace

QString isolatedServiceText(const QString& text, int maxLength) {
  QString clean = withoutDirectionControls(text);
  if (clean.isEmpty()) return clean;
  if (maxLength > 0 && clean.size() > maxLength) {
    // The boundary search only needs the neighbourhood of the cut.
    clean.truncate(cutPosition(clean.left(qsizetype(maxLength) + 8), maxLength));
    clean.append(QChar(0x2026));
  }
  return QChar(kFirstStrongIsolate) + clean + QChar(kPopDirectionalIsolate);
}

ServiceTexts* ServiceTexts::create(QQmlEngine* qml, QJSEngine*) {
  auto* texts = new ServiceTexts(qml);
  QJSEngine::setObjectOwnership(texts, QJSEngine::CppOwnership);
  return texts;
}

}  // namespace velmora::common
