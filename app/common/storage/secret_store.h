// Secrets (the session token) kept in the system's secret store (the Secret Service, through
// QtKeychain). Where none answers, they fall back to the private settings file with a logged
// warning, so that signing in still works on a desktop without a keyring.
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
  // `fallback` (not owned, may be null) receives the secrets while no secret service answers.
  explicit SystemSecretStore(KeyValueStore* fallback,
                             QString service = QStringLiteral("com.tarnwick.velmora"));

  QCoro::Task<std::optional<QString>> read(QString key) override;
  QCoro::Task<bool> write(QString key, QString value) override;
  QCoro::Task<bool> remove(QString key) override;

  // Whether the last operation had to use the fallback file.
  bool usedFallback() const { return usedFallback_; }

 private:
  void warnFallback(const QString& why);
  KeyValueStore* fallback_;
  QString service_;
  bool usedFallback_ = false;
  bool warned_ = false;
};

}  // namespace velmora::common
