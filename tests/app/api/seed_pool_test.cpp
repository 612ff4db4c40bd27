// Seeds, pools, mirror names, masked addresses and the key document: the pure rules of discovery.
#include "app/api/seed_pool.h"

#include "app/api/key_document.h"
#include "tests/app/api/standin_fixture.h"

namespace velmora::api::testing {
namespace {

QString b64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

TEST(SeedTest, ASeedIsTheBase64OfOneDnsLabel) {
  const ApiSettings s = standinSettings();
  // The limits come from DNS: a label has at most 63 characters, so 63 pass and 64 fail, and a dot
  // or slash would turn the label into something other than one name.
  struct Case {
    QString seed;
    std::optional<QString> url;
  } cases[] = {
      {"bm9ydGg=", "https://api.north.velmora.test/v1"},
      {b64("a-1"), "https://api.a-1.velmora.test/v1"},
      {b64(QString(63, 'x')), "https://api." + QString(63, 'x') + ".velmora.test/v1"},
      {b64(QString(64, 'x')), std::nullopt},
      {b64("a.b"), std::nullopt},
      {b64("a/b"), std::nullopt},
      {b64(""), std::nullopt},
      {"bm9ydGg", std::nullopt},                                               // no padding
      {"bm9y dGg=", std::nullopt},                                             // not base64
      {QString::fromLatin1(QByteArray("\xff\xfe").toBase64()), std::nullopt},  // not UTF-8
  };
  for (const auto& c : cases) {
    EXPECT_EQ(endpointFromSeed(c.seed, s), c.url) << c.seed.toStdString();
    // The validity test and the conversion must agree on each seed; otherwise a pool could hold
    // lines that yield no endpoint.
    EXPECT_EQ(isValidSeedLine(c.seed), c.url.has_value()) << c.seed.toStdString();
  }
}

TEST(SeedPoolTest, OneValidSeedAmongGarbageIsAPool) {
  const QString body = "# published pool\r\n  <html>\n   bm9ydGg=  \r\n\n???";
  EXPECT_TRUE(isSeedPoolBody(body));
  // Spaces and the carriage return around the seed are stripped, and the comment, markup and junk
  // lines vanish from the result.
  EXPECT_EQ(normaliseSeedPool(body), "bm9ydGg=");
  EXPECT_FALSE(isSeedPoolBody("<html>502</html>"));
  EXPECT_FALSE(normaliseSeedPool("nothing\nhere").has_value());
}

TEST(SeedPoolTest, NormalisingKeepsTheLastLinesThatFit) {
  QStringList seventy;
  for (int i = 0; i < 70; ++i) seventy << b64(QStringLiteral("s%1").arg(i));
  const QString kept = *normaliseSeedPool(seventy.join('\n'));
  // 70 seeds go in and the first 6 are cut, so 64 lines are the most that is kept, and the end of
  // the list wins over its start.
  EXPECT_EQ(kept, seventy.mid(6).join('\n'));

  // Each line 60 characters (+1): 67 lines would be 4087, the limit 4096 takes 67... use longer
  // lines so that the character limit bites first.
  QStringList longLines;
  for (int i = 0; i < 60; ++i)
    longLines << b64(QStringLiteral("%1").arg(i, 2, 10, QChar('0')) + QString(58, 'y'));
  // Two digits and 58 letters make 60 bytes, which base64 turns into 80 characters; the newline is
  // the 81st. 50 lines take 4050 characters and a 51st would need 4131, so the first 10 of the 60
  // are cut.
  const int perLine = static_cast<int>(longLines[0].size()) + 1;  // 81
  const int fit = 4096 / perLine;                                 // 50
  const QString cut = *normaliseSeedPool(longLines.join('\n'));
  EXPECT_EQ(cut, longLines.mid(60 - fit).join('\n'));
  EXPECT_LE(cut.size() + 1, 4096);
}

TEST(MirrorNamesTest, DisplayNamesFollowTheHost) {
  const ApiSettings s = standinSettings();
  struct Case {
    const char* host;
    const char* name;
  } cases[] = {
      {"relayhub.velmora.test", "relayhub"},
      {"mirrorlane.velmora.test", "mirrorlane"},
      {"hk.mirrorlane.velmora.test", "mirrorlane HK"},
      {"cdn.mirrorlane.velmora.test", "mirrorlane CDN"},
      {"edgeone.mirrorlane.velmora.test", "mirrorlane EdgeOne"},
      {"other.example", "other.example"},
  };
  // A known prefix becomes a suffix with its own spelling, HK or EdgeOne, while a host outside the
  // configured mirrors is shown whole.
  for (const auto& c : cases) EXPECT_EQ(mirrorDisplayName(c.host, s), c.name) << c.host;
}

TEST(MaskHostTest, AddressesAreShortenedForTheLog) {
  EXPECT_EQ(maskHostForLog("203.0.113.24"), "203.0.113.*");
  EXPECT_EQ(maskHostForLog("2001:db8::1"), "2001:*");
  EXPECT_EQ(maskHostForLog("localhost"), "***");
  // Three numbers are not an IPv4 address, so nothing of the text is shown, just as for a name.
  EXPECT_EQ(maskHostForLog("1.2.3"), "***");
}

TEST(KeyDocumentTest, ShapeOfAKeyDocument) {
  // The message must be a string but may be empty; id and key must be present and not null, though
  // their type is free, as the key 5 shows. Both the HTTP status and the code inside the body have
  // to signal success.
  struct Case {
    int status;
    const char* body;
    bool ok;
  } cases[] = {
      {200, R"({"code":0,"message":"ok","data":{"id":1,"key":"k"}})", true},
      {200, R"({"code":0,"message":"","data":{"id":"x","key":5}})", true},
      {200, R"({"code":0,"data":{"id":1,"key":"k"}})", false},
      {200, R"({"code":0,"message":null,"data":{"id":1,"key":"k"}})", false},
      {200, R"({"code":1,"message":"ok","data":{"id":1,"key":"k"}})", false},
      {200, R"({"code":0,"message":"ok","data":[1]})", false},
      {200, R"({"code":0,"message":"ok","data":{"id":1,"key":null}})", false},
      {200, R"({"code":0,"message":"ok","data":{"key":"k"}})", false},
      {404, R"({"code":0,"message":"ok","data":{"id":1,"key":"k"}})", false},
      {200, R"([1,2])", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isKeyDocument(c.status, Json::parse(c.body)), c.ok) << c.body;
}

TEST(KeyDocumentTest, APinnedKeyMustBeTheSameEd25519Key) {
  const auto& key = sharedStandin().signingKey();
  const QString trusted = QString::fromStdString(key.publicKeyBase64());
  auto doc = [](const std::string& k) {
    return Json{{"code", 0}, {"message", "ok"}, {"data", {{"id", "vk"}, {"key", k}}}};
  };
  EXPECT_TRUE(isKeyDocument(200, doc(key.publicKeyBase64()), trusted));
  // The PEM text differs from the pinned base64 text, so the comparison has to be between decoded
  // keys and not strings.
  EXPECT_TRUE(isKeyDocument(200, doc(key.publicKeyPem()), trusted)) << "PEM form";
  // 43 characters and one padding sign have the length of a 32-byte key, so this one is refused
  // for being another key and not for its shape.
  EXPECT_FALSE(isKeyDocument(200, doc(std::string(43, 'A') + "="), trusted));
  EXPECT_FALSE(isKeyDocument(200, doc("not a key"), trusted));
  EXPECT_TRUE(isKeyDocument(200, doc("not a key"))) << "not pinned: any key";

  const QByteArray message = "{\"code\":0}";
  const QByteArray signature = QByteArray::fromStdString(key.signBase64(message.toStdString()));
  EXPECT_TRUE(verifyEd25519Signature(trusted, message, signature));
  // The signature covers the exact bytes: one added space breaks it, so a body must be verified as
  // received and not after parsing and printing it again.
  EXPECT_FALSE(verifyEd25519Signature(trusted, message + " ", signature));
  EXPECT_FALSE(verifyEd25519Signature(trusted, message, "AAAA"));
}

}  // namespace
}  // namespace velmora::api::testing
