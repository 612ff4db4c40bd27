#include "app/common/storage/secret_store.h"

#include <qt6keychain/keychain.h>

#include <QCoro/QCoroSignal>
#include <QDebug>
#include <chrono>
#include <memory>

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

// Starts `job` and waits at most `limitMs` for it to finish. Answers the finished job, or null
// when the wait ended first: that job is left running (the keychain's callbacks point at it) and
// deletes itself once it finishes, if ever.
template <typename JobType>
QCoro::Task<std::unique_ptr<JobType>> finishedWithin(std::unique_ptr<JobType> job, int limitMs) {
  job->setAutoDelete(false);
  job->start();
  auto waiting = qCoro(job.get(), &QKeychain::Job::finished, std::chrono::milliseconds(limitMs));
  const auto finished = co_await waiting;
  if (!finished) {
    job.release()->setAutoDelete(true);
    co_return std::unique_ptr<JobType>();
  }
  co_return job;
}

bool backendMissing(QKeychain::Error e) {
  return e != QKeychain::NoError && e != QKeychain::EntryNotFound;
}

const QString kNoAnswer = QStringLiteral("the secret service did not answer in time");

}  // namespace

SystemSecretStore::SystemSecretStore(KeyValueStore* fallback, QString service, int answerLimitMs)
    : fallback_(fallback), service_(std::move(service)), answerLimitMs_(answerLimitMs) {}

void SystemSecretStore::warnFallback(const QString& why) {
  usedFallback_ = true;
  if (warned_) return;
  warned_ = true;
  qWarning().noquote() << "[Settings] no system secret store answered (" + why +
                              "); secrets are kept in the private settings file instead";
}

QCoro::Task<std::optional<QString>> SystemSecretStore::read(QString key) {
  // A copy in the file is the newest value: a write that reaches the secret service removes it.
  if (fallback_) {
    if (auto v = fallback_->getString(key)) {
      usedFallback_ = true;
      co_return v;
    }
  }
  if (gaveUp_) co_return std::nullopt;
  auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
  job->setKey(key);
  auto running = finishedWithin(std::move(job), answerLimitMs_);
  job = co_await running;
  if (!job) {
    gaveUp_ = true;
    warnFallback(kNoAnswer);
    co_return std::nullopt;
  }
  if (job->error() == QKeychain::NoError) {
    usedFallback_ = false;
    co_return job->textData();
  }
  if (backendMissing(job->error())) warnFallback(job->errorString());
  co_return std::nullopt;
}

QCoro::Task<bool> SystemSecretStore::write(QString key, QString value) {
  if (!gaveUp_) {
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(key);
    job->setTextData(value);
    auto running = finishedWithin(std::move(job), answerLimitMs_);
    job = co_await running;
    if (!job) {
      gaveUp_ = true;
      warnFallback(kNoAnswer);
    } else if (job->error() == QKeychain::NoError) {
      usedFallback_ = false;
      // Leave no copy in the file once the secret store holds it.
      if (fallback_) fallback_->remove(key);
      co_return true;
    } else {
      warnFallback(job->errorString());
    }
  } else {
    usedFallback_ = true;
  }
  co_return fallback_ ? fallback_->setString(key, value) : false;
}

QCoro::Task<bool> SystemSecretStore::remove(QString key) {
  const bool fileOk = fallback_ ? fallback_->remove(key) : true;
  auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
  job->setKey(key);
  if (gaveUp_) {
    // Not waited for; a copy that an earlier, late write left there still goes once the
    // secret service answers.
    QKeychain::DeletePasswordJob* detached = job.release();
    detached->setAutoDelete(true);
    detached->start();
    co_return fileOk&& fallback_ != nullptr;
  }
  auto running = finishedWithin(std::move(job), answerLimitMs_);
  job = co_await running;
  bool keychainOk = false;
  if (!job) {
    gaveUp_ = true;
    warnFallback(kNoAnswer);
  } else {
    keychainOk = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    if (!keychainOk) warnFallback(job->errorString());
  }
  co_return fileOk && (keychainOk || fallback_ != nullptr);
}

}  // namespace velmora::common
