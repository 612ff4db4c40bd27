#include "app/common/storage/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QDebug>

namespace velmora::common {

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key) {
  std::optional<QString> copy;  // GCC 12 would move the stored value out of a co_return
  if (auto it = values_.find(key); it != values_.end()) copy = it->second;
  co_return copy;
}

QCoro::Task<bool> MemorySecretStore::write(QString key, QString value) {
  values_[key] = value;
  co_return true;
}

QCoro::Task<bool> MemorySecretStore::remove(QString key) {
  values_.erase(key);
  co_return true;
}

namespace {

// Runs a keychain job to its end.
QCoro::Task<> finished(QKeychain::Job* job) {
  job->setAutoDelete(false);
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

bool backendMissing(QKeychain::Error e) {
  return e != QKeychain::NoError && e != QKeychain::EntryNotFound;
}

}  // namespace

SystemSecretStore::SystemSecretStore(KeyValueStore* fallback, QString service)
    : fallback_(fallback), service_(std::move(service)) {}

void SystemSecretStore::warnFallback(const QString& why) {
  usedFallback_ = true;
  if (warned_) return;
  warned_ = true;
  qWarning().noquote() << "[Settings] no system secret store answered (" + why +
                              "); secrets are kept in the private settings file instead";
}

QCoro::Task<std::optional<QString>> SystemSecretStore::read(QString key) {
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
  job->setKey(key);
  co_await finished(job.get());
  if (job->error() == QKeychain::NoError) {
    usedFallback_ = false;
    co_return job->textData();
  }
  if (backendMissing(job->error())) warnFallback(job->errorString());
  // A secret saved while no secret store answered lives in the fallback file.
  if (fallback_) {
    if (auto v = fallback_->getString(key)) co_return v;
  }
  co_return std::nullopt;
}

QCoro::Task<bool> SystemSecretStore::write(QString key, QString value) {
  auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
  job->setKey(key);
  job->setTextData(value);
  co_await finished(job.get());
  if (job->error() == QKeychain::NoError) {
    usedFallback_ = false;
    // Leave no copy in the file once the secret store holds it.
    if (fallback_) fallback_->remove(key);
    co_return true;
  }
  warnFallback(job->errorString());
  co_return fallback_ ? fallback_->setString(key, value) : false;
}

QCoro::Task<bool> SystemSecretStore::remove(QString key) {
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
  job->setKey(key);
  co_await finished(job.get());
  const bool keychainOk =
      job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
  if (!keychainOk) warnFallback(job->errorString());
  const bool fileOk = fallback_ ? fallback_->remove(key) : true;
  co_return fileOk && (keychainOk || fallback_ != nullptr);
}

}  // namespace velmora::common
