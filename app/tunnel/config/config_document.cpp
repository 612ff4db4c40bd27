/*
 * Converts a configuration between its base64 transport form and an ordered JSON document. Reading
 * runs base64, UTF-8, nesting depth, parse and top-level kind in that order, and the first step
 * that fails ends it with a short reason. Writing goes through compactJson, so a read followed by
 * a write drops whitespace but keeps the member order.
 */
#include "app/tunnel/config/config_document.h"

#include <QByteArray>

#include "app/common/json/json_parse.h"
#include "app/common/text/strict_text.h"

namespace velmora::tunnel {

std::optional<std::string> decodeConfigText(std::string_view transport) {
  auto bytes = common::decodeBase64Strict(transport);
  if (!bytes) return std::nullopt;
  // The explicit length keeps zero bytes inside the text from cutting it short.
  std::string text(bytes->constData(), static_cast<size_t>(bytes->size()));
  if (!common::isValidUtf8(text)) return std::nullopt;
  return text;
}

std::optional<std::string> decodeConfigText(const QString& transport) {
  const QByteArray latin = transport.toLatin1();
  // A character outside Latin-1 cannot be base64; toLatin1 would turn it into "?".
  for (QChar c : transport)
    if (c.unicode() > 0x7f) return std::nullopt;
  return decodeConfigText(std::string_view(latin.constData(), static_cast<size_t>(latin.size())));
}

std::optional<ConfigDocument> readConfigDocument(std::string_view transport, std::string* error) {
  auto bytes = common::decodeBase64Strict(transport);
  if (!bytes) {
    if (error) *error = "not base64";
    return std::nullopt;
  }
  // Only a view: `bytes` has to stay alive until the parse has copied what it needs.
  std::string_view text(bytes->constData(), static_cast<size_t>(bytes->size()));
  if (!common::isValidUtf8(text)) {
    if (error) *error = "not UTF-8";
    return std::nullopt;
  }
  // Nested deeper than any real configuration: refused before the parse.
  if (common::jsonNestingDepth(text) > common::kMaxJsonDepth) {
    if (error) *error = "nested too deep";
    return std::nullopt;
  }
  // The `false` turns parse exceptions off; a syntax error comes back as a discarded value, tested
  // next.
  ConfigDocument document = ConfigDocument::parse(text, nullptr, false);
  if (document.is_discarded()) {
    if (error) *error = "not JSON";
    return std::nullopt;
  }
  if (!document.is_object()) {
    if (error) *error = "not a JSON object";
    return std::nullopt;
  }
  return document;
}

std::optional<ConfigDocument> readConfigDocument(const QString& transport, std::string* error) {
  for (QChar c : transport) {
    // Reported like a failed decode, since no character above 0x7f belongs to the base64 alphabet.
    if (c.unicode() > 0x7f) {
      if (error) *error = "not base64";
      return std::nullopt;
    }
  }
  const QByteArray latin = transport.toLatin1();
  return readConfigDocument(std::string_view(latin.constData(), static_cast<size_t>(latin.size())),
                            error);
}

std::string compactJson(const ConfigDocument& document) {
  // -1 gives output without line breaks or indentation, and `false` leaves non-ASCII characters as
  // plain UTF-8.
  return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

QString writeConfigDocument(const ConfigDocument& document) {
  const std::string text = compactJson(document);
  // fromRawData does not copy, so `text` has to live until toBase64 has made its own buffer. For
  // example, {"a":1} becomes "eyJhIjoxfQ==".
  return QString::fromLatin1(
      QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())).toBase64());
}

}  // namespace velmora::tunnel
