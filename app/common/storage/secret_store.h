// Secrets (the session token) kept in the system's secret store (the Secret Service, through
// QtKeychain). Where none answers, they fall back to the private settings file with a logged
// warning, so that signing in still works on a desktop without a keyring. A secret service that
// does not answer in time (one waiting on a password prompt that nobody can see, as on a
// headless display) counts as none for the rest of the process: nothing waits on it twice.
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <map>
#include <optional>

#include "app/common/storage/key_value_store.h"

namespace velmora::common {

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
  virtual QCoro::Task<bool> write(QString key, QString value) = 0;
  virtual QCoro::Task<bool> remove(QString key) = 0;
};

class MemorySecretStore : public SecretStore {
 public:
  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<bool> write(QString key, QString value) override;
  QCoro::Task<bool> remove(QString key) override;

 private:
  std::map<QString, QString> values_;
};

class SystemSecretStore : public SecretStore {
 public:
  // How long one operation waits for the secret service before it uses the fallback file.
  static constexpr int kAnswerLimitMs = 1500;

  // `fallback` (not owned, may be null) receives the secrets while no secret service answers.
  explicit SystemSecretStore(KeyValueStore* fallback,
                             QString service = QStringLiteral("com.tarnwick.velmora"),
                             int answerLimitMs = kAnswerLimitMs);

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<bool> write(QString key, QString value) override;
  QCoro::Task<bool> remove(QString key) override;

  // Whether the last operation had to use the fallback file.
  bool usedFallback() const { return usedFallback_; }
  // Whether the secret service once failed to answer in time (it is not asked again).
  bool gaveUpWaiting() const { return gaveUp_; }

 private:
  void warnFallback(const QString& why);
  KeyValueStore* fallback_;
  QString service_;
  int answerLimitMs_;
  bool usedFallback_ = false;
  bool warned_ = false;
  bool gaveUp_ = false;
};

}  // namespace velmora::common
