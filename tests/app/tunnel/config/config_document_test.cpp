// The transport form: what is read, what is refused, and that a rewrite keeps member order and
// every member it does not touch.
#include "app/tunnel/config/config_document.h"

#include <gtest/gtest.h>

#include <QByteArray>

namespace velmora::tunnel {
namespace {

// Works on raw bytes, so a test can also wrap text that is not valid UTF-8. The result is padded
// and uses the standard alphabet.
QString b64(const std::string& bytes) {
  return QString::fromLatin1(QByteArray::fromStdString(bytes).toBase64());
}

TEST(ConfigTransport, ReadsWhatItWritesKeepingOrderAndText) {
  // "zeta" stands before "alpha" so that sorting would be noticed. The number 1.5e3 comes back as
  // 1500.0: values survive, but not their spelling.
  const std::string text =
      R"({"zeta":1,"outbounds":[{"type":"direct","tag":"direct-out","b":2,"a":1}],)"
      R"("alpha":{"y":"Zürich 東京","x":[3,2,1]},"num":1.5e3})";
  std::string error;
  auto document = readConfigDocument(b64(text), &error);
  ASSERT_TRUE(document) << error;
  (*document)["outbounds"][0]["default"] = "x";
  // The result is compared as text, because key order and unescaped characters such as "ü" are
  // visible only there.
  const QString written = writeConfigDocument(*document);
  auto back = decodeConfigText(written);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, R"({"zeta":1,"outbounds":[{"type":"direct","tag":"direct-out","b":2,"a":1,)"
                   R"("default":"x"}],"alpha":{"y":"Zürich 東京","x":[3,2,1]},"num":1500.0})");
  // Padded standard base64.
  EXPECT_EQ(written.size() % 4, 0);
}

TEST(ConfigTransport, RefusesEachBrokenLayer) {
  struct Case {
    const char* name;
    QString transport;
    const char* error;
  };
  // The rows follow the reading order: base64, UTF-8, JSON, then the object at the top. The first
  // layer that fails names the error. The bytes C0 AF are an overlong form of "/", and 80 is a
  // continuation byte without a lead.
  const std::vector<Case> cases = {
      {"url-safe alphabet", QStringLiteral("eyJhIjoiPz8_In0="), "not base64"},
      {"white space", QStringLiteral("e30= "), "not base64"},
      {"not base64 at all", QStringLiteral("{\"outbounds\":[]}"), "not base64"},
      {"non-ASCII", QStringLiteral("e30é"), "not base64"},
      {"overlong UTF-8", b64("{\"a\":\"\xc0\xaf\"}"), "not UTF-8"},
      {"lone continuation", b64("{\"a\":\"\x80\"}"), "not UTF-8"},
      {"truncated JSON", b64("{\"outbounds\":["), "not JSON"},
      {"array at the top", b64("[1,2]"), "not a JSON object"},
      {"text at the top", b64("\"outbounds\""), "not a JSON object"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(readConfigDocument(c.transport, &error)) << c.name;
    EXPECT_EQ(error, c.error) << c.name;
  }
  // decodeConfigText covers the first two layers only, so bad UTF-8 fails here while an array
  // passes.
  EXPECT_FALSE(decodeConfigText(b64("\xff\xfe")));
  EXPECT_EQ(decodeConfigText(b64("[1]")), "[1]");  // the text alone is not parsed
}

}  // namespace
}  // namespace velmora::tunnel
