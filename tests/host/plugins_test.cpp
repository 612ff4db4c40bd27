// The four plug-ins, called by the app across a real messenger.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <optional>

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/view_controller.h"
#include "host/platform/connectivity_plugin.h"
#include "host/platform/gallery_saver_plugin.h"
#include "host/platform/share_plugin.h"
#include "host/platform/url_launcher_plugin.h"
#include "tests/support/event_loop.h"

namespace velmora::host {

// Stands in for the desktop's browser: records what would have been opened.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Kept in order of arrival, so a test can compare both the number of opened addresses and their
  // sequence.
  QList<QUrl> opened;

 public slots:
  // Qt finds this slot at run time by the text "open" given to setUrlHandler, so renaming it would
  // still compile but the addresses would no longer be recorded.
  void open(const QUrl& url) { opened.append(url); }
};

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodResponse;
using velmora::testing::processEventsUntil;

// Joins the app's end and the host's end of one messenger. A test registers a plug-in through
// Registrar, keeps the returned object for as long as it makes calls, and reaches it by channel
// name through Call.
struct PluginTest : ::testing::Test {
  MethodResponse Call(const char* channel, const std::string& method,
                      const EncodableValue& arguments = {}) {
    // A fresh channel for each call. It and the answer are locals that the callback depends on,
    // which is why the function waits before it returns.
    engine::MethodChannel app(messenger.appEnd(), channel);
    std::optional<MethodResponse> answer;
    app.invokeMethod(method, arguments, [&](const MethodResponse& r) { answer = r; });
    EXPECT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    // Without an answer the caller gets an error response, so its own comparisons fail instead of
    // reading an empty optional.
    return answer.value_or(MethodResponse::error("NO_ANSWER"));
  }
  // The fixture keeps ownership. The returned pointer stays valid when more registrars are added,
  // because a growing vector moves the unique_ptr objects and not what they point to.
  engine::PluginRegistrar* Registrar(const char* name) {
    registrars.push_back(
        std::make_unique<engine::PluginRegistrar>(name, messenger.hostEnd(), nullptr));
    return registrars.back().get();
  }

  engine::Messenger messenger;
  // Declared after the messenger and therefore destroyed before it, so no registrar outlives the
  // messenger whose host end it was given.
  std::vector<std::unique_ptr<engine::PluginRegistrar>> registrars;
};

// ---- URL launcher

TEST(IsLaunchableUrl, OnlyWellFormedHttpsAddresses) {
  // The scheme may be in capitals, and a port, query or fragment is accepted. A missing scheme, an
  // empty host or a space in the host is refused, and so is an "@" with nothing before it.
  const struct {
    const char* url;
    bool launchable;
  } cases[] = {
      {"https://velmora.example/help", true},
      {"HTTPS://velmora.example/a?b=c#d", true},
      {"https://velmora.example:8443/", true},
      {"http://velmora.example/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:support@velmora.example", false},
      {"tg://resolve?domain=x", false},
      {"https://", false},
      {"https:///path-only", false},
      {"https://exa mple.com/", false},
      {"//velmora.example/", false},
      {"velmora.example", false},
      {"", false},
      // A user name shown before the host hides where the address goes.
      {"https://user:pw@evil.example/", false},
      {"https://velmora.example@evil.example/", false},
      {"https://@evil.example/", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsLaunchableUrl(QString::fromLatin1(c.url)), c.launchable) << c.url;
  }
}

TEST_F(PluginTest, UrlLauncherOpensHttpsAndRefusesEverythingElse) {
  UrlRecorder recorder;
  // The http and file schemes are caught as well: an address opened by mistake is then recorded
  // and counted, instead of going to the desktop.
  QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
  QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
  auto plugin = RegisterUrlLauncherPlugin(Registrar(kUrlLauncherPluginName));

  // The address may be the whole argument, as here, or the "url" entry of a map, as in the next
  // call.
  MethodResponse answer = Call(kUrlLauncherChannel, "launch", "https://velmora.example/help");
  EXPECT_EQ(answer.kind, MethodResponse::Kind::Success);
  EXPECT_TRUE(answer.value == EncodableValue(true));
  answer =
      Call(kUrlLauncherChannel, "launch", EncodableMap{{"url", "https://velmora.example/terms"}});
  EXPECT_EQ(answer.kind, MethodResponse::Kind::Success);

  // The last entry is a byte that cannot occur in UTF-8, so the refusal covers text that is no
  // valid string as well as other schemes.
  for (const char* refused : {"http://velmora.example/", "file:///etc/passwd", "\xFF"}) {
    answer = Call(kUrlLauncherChannel, "launch", refused);
    EXPECT_EQ(answer.kind, MethodResponse::Kind::Error) << refused;
    EXPECT_EQ(answer.errorCode, "refused") << refused;
  }
  EXPECT_EQ(Call(kUrlLauncherChannel, "launch", int32_t{3}).errorCode, "refused");

  EXPECT_TRUE(Call(kUrlLauncherChannel, "canLaunch", "https://velmora.example/").value ==
              EncodableValue(true));
  // Asking about an http address is a success with the value false, while launching one is an
  // error.
  EXPECT_TRUE(Call(kUrlLauncherChannel, "canLaunch", "http://velmora.example/").value ==
              EncodableValue(false));
  EXPECT_EQ(Call(kUrlLauncherChannel, "openFile", "https://x.example/").kind,
            MethodResponse::Kind::NotImplemented);

  // Exactly the two successful launches: the refused calls, the canLaunch questions and the
  // unknown method opened nothing.
  ASSERT_EQ(recorder.opened.size(), 2);
  EXPECT_EQ(recorder.opened[0], QUrl(QStringLiteral("https://velmora.example/help")));
  EXPECT_EQ(recorder.opened[1], QUrl(QStringLiteral("https://velmora.example/terms")));
  // Handlers are registered for the whole process while the recorder is local to this test, so all
  // three schemes are released before it goes.
  QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
  QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

// ---- Share

TEST_F(PluginTest, ShareDescribesTheInAppDialogWithEncodedLinks) {
  auto plugin = RegisterSharePlugin(Registrar(kSharePluginName));
  const MethodResponse answer =
      Call(kShareChannel, "share",
           EncodableMap{{"text", "Join me: https://v.example/r?c=A&B"}, {"subject", "Velmora"}});
  ASSERT_EQ(answer.kind, MethodResponse::Kind::Success);
  // The text comes back with its "&" as it was sent; the encoding applies only to the links.
  EXPECT_EQ(answer.value.find("text")->as<std::string>(), "Join me: https://v.example/r?c=A&B");
  EXPECT_EQ(answer.value.find("subject")->as<std::string>(), "Velmora");
  const auto& targets = answer.value.find("targets")->as<EncodableList>();
  ASSERT_EQ(targets.size(), 4u);
  // The copy target comes first and has no link, which is why the loop over links starts at index
  // 1.
  EXPECT_EQ(targets[0].find("id")->as<std::string>(), "copy");
  EXPECT_EQ(targets[0].find("url"), nullptr);
  for (size_t i = 1; i < targets.size(); ++i) {
    const QString url = QString::fromStdString(targets[i].find("url")->as<std::string>());
    // Every link is one the URL launcher opens, and the text cannot break out of its parameter.
    EXPECT_TRUE(IsLaunchableUrl(url)) << url.toStdString();
    // An unencoded "&" would end the parameter after "c=A" and leave "B" as a second item, so a
    // count of one shows that the text was encoded.
    const auto items = QUrlQuery(QUrl(url)).queryItems(QUrl::FullyDecoded);
    ASSERT_EQ(items.size(), 1) << url.toStdString();
    // After decoding, the subject and the text are joined by a line break, with the subject first.
    EXPECT_EQ(items[0].second, QStringLiteral("Velmora\nJoin me: https://v.example/r?c=A&B"));
  }
}

TEST_F(PluginTest, ShareCopiesToTheClipboardAndRefusesBadTexts) {
  auto plugin = RegisterSharePlugin(Registrar(kSharePluginName));
  // A known content to start from, so that a copy that did nothing cannot pass because of what the
  // clipboard held before.
  QGuiApplication::clipboard()->setText(QStringLiteral("before"));
  const MethodResponse copied =
      Call(kShareChannel, "copyToClipboard", EncodableMap{{"text", "VELMORA-CODE-42"}});
  EXPECT_EQ(copied.kind, MethodResponse::Kind::Success);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("VELMORA-CODE-42"));

  // No value, empty text, a number and an overlong UTF-8 sequence. Each is sent as the whole
  // argument to both methods, and the error code must be the same.
  for (const EncodableValue& bad :
       {EncodableValue(), EncodableValue(""), EncodableValue(int32_t{1}),
        EncodableValue(std::string("\xC0\xAF"))}) {
    EXPECT_EQ(Call(kShareChannel, "copyToClipboard", bad).errorCode, "invalid_text");
    EXPECT_EQ(Call(kShareChannel, "share", bad).errorCode, "invalid_text");
  }
  // Still the text from the successful copy: none of the eight refused calls touched the
  // clipboard.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("VELMORA-CODE-42"));
}

// ---- Gallery saver

const std::vector<uint8_t> kPng = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I'};
// Only the opening bytes of a JPEG, not a whole picture. The saver is expected to tell the format
// from such a start, so these tests need no real image.
const std::vector<uint8_t> kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F'};

// A file that cannot be opened gives the same empty array as an empty file, so compare the result
// with contents that are not empty.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(PluginTest, GallerySaverWritesPicturesIntoItsFolderWithoutOverwriting) {
  QTemporaryDir home;
  // Neither Pictures nor Velmora exists in the temporary folder yet, so the first save has to
  // create both levels.
  const QString folder = home.filePath(QStringLiteral("Pictures/Velmora"));
  auto plugin = RegisterGallerySaverPlugin(Registrar(kGallerySaverPluginName), folder);

  const MethodResponse first =
      Call(kGallerySaverChannel, "saveImage", EncodableMap{{"bytes", kPng}, {"name", "qr-card"}});
  ASSERT_EQ(first.kind, MethodResponse::Kind::Success) << first.errorCode;
  const QString firstPath = QString::fromStdString(first.value.find("path")->as<std::string>());
  // The caller gave a name without an extension; ".png" was added from the leading bytes of the
  // data.
  EXPECT_EQ(firstPath, QDir(folder).filePath(QStringLiteral("qr-card.png")));
  EXPECT_EQ(ReadAll(firstPath),
            QByteArray(reinterpret_cast<const char*>(kPng.data()), kPng.size()));

  const MethodResponse second =
      Call(kGallerySaverChannel, "saveImage", EncodableMap{{"bytes", kJpeg}, {"name", "qr-card"}});
  ASSERT_EQ(second.kind, MethodResponse::Kind::Success);
  // The same name with JPEG data becomes qr-card.jpg. That file does not exist yet, so no number
  // is added.
  EXPECT_EQ(QString::fromStdString(second.value.find("path")->as<std::string>()),
            QDir(folder).filePath(QStringLiteral("qr-card.jpg")));
  const MethodResponse third =
      Call(kGallerySaverChannel, "saveImage", EncodableMap{{"bytes", kPng}, {"name", "qr-card"}});
  ASSERT_EQ(third.kind, MethodResponse::Kind::Success);
  // qr-card.png is taken by the first save, so the third gets the suffix -1 before the extension.
  EXPECT_EQ(QString::fromStdString(third.value.find("path")->as<std::string>()),
            QDir(folder).filePath(QStringLiteral("qr-card-1.png")));
  // The first picture still has its 13 bytes after the later saves under the same name.
  EXPECT_EQ(ReadAll(firstPath).size(), static_cast<qsizetype>(kPng.size()));

  // Without a name the host chooses one.
  const MethodResponse unnamed =
      Call(kGallerySaverChannel, "saveImage", EncodableMap{{"bytes", kJpeg}});
  ASSERT_EQ(unnamed.kind, MethodResponse::Kind::Success);
  const QFileInfo unnamedFile(
      QString::fromStdString(unnamed.value.find("path")->as<std::string>()));
  // With no name given, the file still lands directly in the plug-in's folder, and the extension
  // again follows the data.
  EXPECT_EQ(unnamedFile.absolutePath(), QDir(folder).absolutePath());
  EXPECT_TRUE(unnamedFile.fileName().startsWith(QStringLiteral("velmora-")));
  EXPECT_TRUE(unnamedFile.fileName().endsWith(QStringLiteral(".jpg")));
}

TEST_F(PluginTest, GallerySaverRefusesUnsafeNamesAndNonPictures) {
  QTemporaryDir home;
  const QString folder = home.filePath(QStringLiteral("Velmora"));
  auto plugin = RegisterGallerySaverPlugin(Registrar(kGallerySaverPluginName), folder);

  // Refused are separators, a leading dot, an empty name, a dot inside the name, a space, a
  // character outside ASCII and a name of 66 characters. An empty name is an error, although
  // leaving the name out is allowed.
  for (const char* name : {"../escape", "a/b", ".hidden", "", "name.png", "x y", "\xE5\xA2\xA8",
                           "a-very-long-name-a-very-long-name-a-very-long-name-abcdefghijklmno"}) {
    EXPECT_EQ(Call(kGallerySaverChannel, "saveImage", EncodableMap{{"bytes", kPng}, {"name", name}})
                  .errorCode,
              "invalid_name")
        << name;
  }
  const std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 0};
  // The eight signature bytes of a PNG with nothing behind them are refused, while kPng, with five
  // bytes more, is accepted.
  const std::vector<uint8_t> signatureOnly(kPng.begin(), kPng.begin() + 8);
  for (const EncodableValue& bad :
       {EncodableValue(EncodableMap{{"bytes", gif}}),
        EncodableValue(EncodableMap{{"bytes", signatureOnly}}),
        EncodableValue(EncodableMap{{"bytes", std::vector<uint8_t>{}}})}) {
    EXPECT_EQ(Call(kGallerySaverChannel, "saveImage", bad).errorCode, "invalid_image");
  }
  // Text under "bytes" is not a byte list, and it gets the same error code as data of an unknown
  // format.
  EXPECT_EQ(Call(kGallerySaverChannel, "saveImage", EncodableMap{{"bytes", "text"}}).errorCode,
            "invalid_image");
  EXPECT_EQ(Call(kGallerySaverChannel, "saveImage").errorCode, "invalid_image");
  // A folder that was never created lists as empty too, so this holds whether or not a refused
  // call made the folder.
  EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
  // From the Velmora folder, "../escape" would have led to this path one level up.
  EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("escape.png"))));
}

TEST_F(PluginTest, GallerySaverReportsAFolderItCannotWrite) {
  QTemporaryDir home;
  // A plain file in the folder's place blocks its creation even for root, which removed write
  // permission would not do.
  QFile blocker(home.filePath(QStringLiteral("Velmora")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  blocker.close();
  auto plugin = RegisterGallerySaverPlugin(Registrar(kGallerySaverPluginName), blocker.fileName());
  EXPECT_EQ(Call(kGallerySaverChannel, "saveImage", EncodableMap{{"bytes", kPng}}).errorCode,
            "save_failed");
}

// ---- Connectivity

TEST(ConnectionKinds, CountsInterfacesThatAreUpRunningAndRoutable) {
  // After the name and the kind come the flags for up, running and routable. An interface counts
  // only with all three: cableOut lacks the second, linkLocalOnly the third and down the first
  // two.
  const InterfaceState wifi{"wlan0", "wifi", true, true, true};
  const InterfaceState ethernet{"eth0", "ethernet", true, true, true};
  const InterfaceState tunnel{"tun0", "vpn", true, true, true};
  const InterfaceState loopback{"lo", "loopback", true, true, false};
  const InterfaceState cableOut{"eth1", "ethernet", true, false, true};
  const InterfaceState down{"wlan1", "wifi", false, false, true};
  const InterfaceState linkLocalOnly{"eth2", "ethernet", true, true, false};
  using Kinds = std::vector<std::string>;

  // The result has a fixed order, not that of the input: tunnel, ethernet, wifi comes back as
  // wifi, ethernet, vpn, and the loopback is left out.
  EXPECT_EQ(ConnectionKinds(Reachability::Unknown, {tunnel, ethernet, wifi, loopback}),
            (Kinds{"wifi", "ethernet", "vpn"}));
  // Two interfaces of one kind give that kind once.
  EXPECT_EQ(ConnectionKinds(Reachability::Online, {ethernet, ethernet}), (Kinds{"ethernet"}));
  // With no usable interface the list holds the single word "none" and is not empty, even when the
  // system reports being online.
  EXPECT_EQ(ConnectionKinds(Reachability::Online, {loopback, cableOut, down, linkLocalOnly}),
            (Kinds{"none"}));
  EXPECT_EQ(ConnectionKinds(Reachability::Unknown, {}), (Kinds{"none"}));
  // The system's word that the network is gone wins over interfaces that still look up.
  EXPECT_EQ(ConnectionKinds(Reachability::Disconnected, {ethernet, wifi}), (Kinds{"none"}));
}

TEST_F(PluginTest, ConnectivityAnswersAndStreamsTheCurrentKinds) {
  auto plugin = RegisterConnectivityPlugin(Registrar(kConnectivityPluginName));
  // Worked out from the machine the test runs on, so it passes with any network, provided the
  // network stays the same during the test.
  const auto expected = ConnectionKinds(CurrentReachability(), CurrentInterfaces());

  const MethodResponse check = Call(kConnectivityChannel, "check");
  ASSERT_EQ(check.kind, MethodResponse::Kind::Success);
  const auto& kinds = check.value.as<EncodableList>();
  ASSERT_FALSE(kinds.empty());
  ASSERT_EQ(kinds.size(), expected.size());
  for (size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(kinds[i].as<std::string>(), expected[i]);

  const MethodResponse status = Call(kConnectivityChannel, "status");
  ASSERT_EQ(status.kind, MethodResponse::Kind::Success);
  // Both methods must report the same kinds; "status" adds the list of interfaces to them.
  EXPECT_TRUE(status.value.find("kinds")->variant() == check.value.variant());
  for (const auto& iface : status.value.find("interfaces")->as<EncodableList>()) {
    EXPECT_NE(iface.find("kind")->as<std::string>(), "loopback");
  }

  engine::EventChannel events(messenger.appEnd(), kConnectivityEventChannel);
  std::vector<EncodableValue> received;
  engine::StreamCallbacks callbacks;
  callbacks.onEvent = [&](const EncodableValue& e) { received.push_back(e); };
  events.listen({}, std::move(callbacks));
  // Nothing changes the network here, so the event has to come from listening itself: a new
  // listener is told the current kinds at once.
  ASSERT_TRUE(processEventsUntil([&] { return !received.empty(); }));
  EXPECT_TRUE(received[0] == check.value);
  // The callback writes into a local vector, so the stream is cancelled and the pending events are
  // processed while the vector and the plug-in still exist.
  events.cancel();
  velmora::testing::drainEvents();
}

}  // namespace
}  // namespace velmora::host

#include "plugins_test.moc"
