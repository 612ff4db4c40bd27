// The tunnel configuration as one JSON document with its member order kept, and its transport
// form: standard base64 of the UTF-8 bytes of the JSON text. Every rewrite reads the transport
// form, changes the document and writes it back compactly; members it does not touch pass through
// unchanged.
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::tunnel {

using ConfigDocument = nlohmann::ordered_json;

// Tags with a fixed meaning in every configuration the service delivers.
namespace config_tags {
// "selector" over the zones and nodes that tunnelled traffic uses.
inline constexpr std::string_view kProxy = "Proxy";
// The zone that stands for the client's own choice.
inline constexpr std::string_view kAuto = "auto";
// "selector" whose members include "Proxy" and "direct-out": the route mode switch.
inline constexpr std::string_view kDomesticSplit = "DomesticSplit";
// The outbound of traffic that bypasses the tunnel.
inline constexpr std::string_view kDirectOut = "direct-out";
}  // namespace config_tags

// The JSON text inside a transport form: strict base64, then strict UTF-8. None when either
// fails; the text is not parsed.
std::optional<std::string> decodeConfigText(std::string_view transport);
std::optional<std::string> decodeConfigText(const QString& transport);

// Reads a transport form into a document whose top level is an object. None on bad base64,
// malformed UTF-8, bad JSON or a top level of another kind; `error` (optional) then says which
// step failed, without quoting the configuration.
std::optional<ConfigDocument> readConfigDocument(std::string_view transport,
                                                 std::string* error = nullptr);
std::optional<ConfigDocument> readConfigDocument(const QString& transport,
                                                 std::string* error = nullptr);

// The document as compact JSON, UTF-8, padded standard base64.
QString writeConfigDocument(const ConfigDocument& document);

// Compact JSON text of a document; invalid UTF-8 inside texts is replaced rather than thrown on.
std::string compactJson(const ConfigDocument& document);

}  // namespace velmora::tunnel
