/*
 * Turns seeds into API endpoint addresses and reduces a pool text to a bounded list of usable
 * seeds. The one validity test is seedLabel: endpointFromSeed builds its address from the label it
 * yields, and isSeedPoolBody and normaliseSeedPool apply it to each trimmed line that
 * seedPoolLines cuts. Separate helpers turn hosts into text for display and for logs. Apart from
 * one compiled pattern nothing is kept between calls, so they may come in any order.
 */
#include "app/api/seed_pool.h"

#include <QRegularExpression>

#include "app/common/text/strict_text.h"

namespace velmora::api {

std::optional<QString> seedLabel(const QString& seed) {
  if (seed.isEmpty()) return std::nullopt;
  const QByteArray ascii = seed.toUtf8();
  auto bytes = common::decodeBase64Strict(std::string_view(ascii.constData(), ascii.size()));
  if (!bytes) return std::nullopt;
  if (!common::isValidUtf8(std::string_view(bytes->constData(), bytes->size())))
    return std::nullopt;
  const QString label = QString::fromUtf8(*bytes);
  static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,63}$"));
  if (!pattern.match(label).hasMatch()) return std::nullopt;
  return label;
}

bool isValidSeedLine(const QString& line) { return seedLabel(line).has_value(); }

std::optional<QString> endpointFromSeed(const QString& seed, const ApiSettings& settings) {
  auto label = seedLabel(seed);
  if (!label) return std::nullopt;
  return QStringLiteral("https://") + settings.seedHostFirstLabel + QLatin1Char('.') + *label +
         QLatin1Char('.') + settings.seedHostSuffix + QStringLiteral("/v1");
}

QStringList seedPoolLines(const QString& text) {
  // Blank lines stay in the list, and an empty text still gives one empty line; the callers drop
  // them because an empty seed has no label.
  QStringList lines = text.split(QLatin1Char('\n'));
  for (QString& l : lines) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    l = l.trimmed();
  }
  return lines;
}

bool isSeedPoolBody(const QString& body) {
  for (const QString& l : seedPoolLines(body))
    if (isValidSeedLine(l)) return true;
  return false;
}

std::optional<QString> normaliseSeedPool(const QString& text) {
  QStringList valid;
  for (const QString& l : seedPoolLines(text))
    if (isValidSeedLine(l)) valid << l;
  if (valid.isEmpty()) return std::nullopt;
  QStringList taken;
  int chars = 0;
  for (qsizetype i = valid.size() - 1; i >= 0; --i) {
    if (taken.size() >= kSeedPoolMaxLines) break;
    const int cost = static_cast<int>(valid[i].size()) + 1;
    // Stops at the first line that does not fit instead of skipping it, so the lines kept are an
    // unbroken run. A 63-character label makes a seed of 84 characters that costs 85: 48 such
    // lines (4080) fit, a 49th (4165) ends the walk.
    if (chars + cost > kSeedPoolMaxChars) break;
    chars += cost;
    taken.prepend(valid[i]);
  }
  if (taken.isEmpty()) return std::nullopt;
  return taken.join(QLatin1Char('\n'));
}

QString mirrorDisplayName(const QString& host, const ApiSettings& settings) {
  const QString h = host.toLower();
  const QString one = settings.mirrorServiceOne;
  const QString two = settings.mirrorServiceTwo;
  // The first match wins, so this name goes before the prefixes. An empty setting is passed over
  // because every string contains the empty one.
  if (!one.isEmpty() && h.contains(one.toLower())) return one;
  if (h.startsWith(QLatin1String("hk."))) return two + QStringLiteral(" HK");
  if (h.startsWith(QLatin1String("cdn."))) return two + QStringLiteral(" CDN");
  if (h.startsWith(QLatin1String("edgeone."))) return two + QStringLiteral(" EdgeOne");
  if (!two.isEmpty() && h.contains(two.toLower())) return two;
  return host;
}

QString maskHostForLog(const QString& address) {
  const QStringList parts = address.split(QLatin1Char('.'));
  if (parts.size() == 4) return parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".*");
  const qsizetype colon = address.indexOf(QLatin1Char(':'));
  if (colon < 0) return QStringLiteral("***");
  return address.left(colon) + QStringLiteral(":*");
}

}  // namespace velmora::api
