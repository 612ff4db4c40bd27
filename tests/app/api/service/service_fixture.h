// The API service on a client pointed at the operator stand-in (configured endpoint, so no
// discovery is needed), with an in-memory preferences store and secret store, and helpers to
// read what the stand-in was sent.
#pragma once

#include <QLoggingCategory>
#include <QStringList>
#include <mutex>

#include "app/api/service/api_service.h"
#include "app/api/service/session_prompt_hook.h"
#include "app/common/storage/secret_store.h"
#include "tests/app/api/standin_fixture.h"
#include "tools/operator-standin/service_data.h"

namespace velmora::api::testing {

inline const QString kBaseUrl = QStringLiteral("https://api.velmora.test/v1");
inline constexpr std::string_view kApiHost = si::kApiHost;
inline const char* kSerial = "svc-test-serial-01";

// Collects every log line while it lives.
class LogCapture {
 public:
  LogCapture() {
    lines() = {};
    previous_ = qInstallMessageHandler(&LogCapture::handler);
  }
  ~LogCapture() { qInstallMessageHandler(previous_); }
  static QStringList& lines() {
    static QStringList l;
    return l;
  }
  bool mentions(const QString& text) const {
    for (const QString& l : lines())
      if (l.contains(text)) return true;
    return false;
  }

 private:
  static void handler(QtMsgType, const QMessageLogContext& ctx, const QString& msg) {
    lines() << QString::fromUtf8(ctx.category ? ctx.category : "") + QStringLiteral(": ") + msg;
  }
  QtMessageHandler previous_ = nullptr;
};

class ServiceTest : public ApiStandinTest {
 public:
  ApiSettings settings() override {
    ApiSettings s = standinSettings();
    s.configuredEndpoint = kBaseUrl;
    return s;
  }

  void SetUp() override {
    ApiStandinTest::SetUp();
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    secrets = std::make_unique<common::MemorySecretStore>();
    makeService();
  }

  void TearDown() override {
    settle();
    setSessionPromptHook({});
    service.reset();
    ApiStandinTest::TearDown();
  }

  // A service over the same stores, as after a restart of the app.
  void makeService() {
    service = std::make_unique<ApiService>(*client, store.get(), secrets.get());
    service->setDeviceInfo(
        Json{{"name", "Test laptop"}, {"serial", kSerial}, {"system", "Debian GNU/Linux 12"}});
    users.clear();
    deviceLists.clear();
    orderLists.clear();
    QObject::connect(service.get(), &ApiService::userChanged,
                     [this](const Json& u) { users.push_back(u); });
    QObject::connect(service.get(), &ApiService::devicesChanged,
                     [this](const Json& d) { deviceLists.push_back(d); });
    QObject::connect(service.get(), &ApiService::ordersChanged,
                     [this](const Json& o) { orderLists.push_back(o); });
  }

  void restore() { run(service->restoreFromStorage()); }

  // Restores the (empty) storage and signs the demo member in through the service.
  std::string signInDemo() {
    restore();
    Json r = run(service->login(QString::fromUtf8(si::kDemoUserEmail),
                                QString::fromUtf8(si::kDemoUserPassword)));
    EXPECT_EQ(r["code"], 0) << r.dump();
    return service->token().value_or(QString()).toStdString();
  }

  std::optional<QString> storedToken() { return run(secrets->read(sessionKeys::kAuthToken)); }

  // The API requests the stand-in was sent since the log was last cleared.
  std::vector<si::LoggedRequest> sent() { return logged(kApiHost); }

  static std::string header(const si::LoggedRequest& r, std::string_view name) {
    for (const auto& [k, v] : r.headers)
      if (QString::fromStdString(k).compare(qs(name), Qt::CaseInsensitive) == 0) return v;
    return {};
  }

  std::string latestCode(const std::string& email, const std::string& purpose) {
    return standin().model().read([&](const si::OperatorState& s) {
      std::string code;
      for (const si::MailedCode& m : s.service.outbox)
        if (m.email == email && m.purpose == purpose && !m.used) code = m.code;
      return code;
    });
  }

  std::unique_ptr<common::MemorySecretStore> secrets;
  std::unique_ptr<ApiService> service;
  std::vector<Json> users, deviceLists, orderLists;
};

}  // namespace velmora::api::testing
