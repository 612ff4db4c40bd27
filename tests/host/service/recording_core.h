// The linked stand-in core with a record of what the host handed it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/tessary_testing.h"
#include "host/service/core_api.h"

namespace velmora::host::testing {

class RecordingCore : public LinkedCore {
 public:
  struct SetupCall {
    std::string base, working, temp;
    int32_t a, b;
  };
  struct NewServiceCall {
    std::string config;
    int32_t fd;
    std::vector<void*> entries;
  };

  char* Setup(const char* base, const char* working, const char* temp, int32_t a,
              int32_t b) override {
    {
      std::lock_guard lock(mutex_);
      setups.push_back({base, working, temp, a, b});
    }
    return LinkedCore::Setup(base, working, temp, a, b);
  }
  void SetMemoryLimit(int32_t enabled) override {
    {
      std::lock_guard lock(mutex_);
      memoryLimits.push_back(enabled);
    }
    LinkedCore::SetMemoryLimit(enabled);
  }
  int64_t NewService(const char* config, int32_t fd, CoreServiceOptions* options) override {
    {
      std::lock_guard lock(mutex_);
      NewServiceCall call{config, fd, {}};
      // The options belong to the caller, so the entries are copied one by one while the call
      // lasts.
      for (void* entry : options->entries) call.entries.push_back(entry);
      newServices.push_back(std::move(call));
    }
    const int64_t handle = LinkedCore::NewService(config, fd, options);
    std::lock_guard lock(mutex_);
    lastHandle = handle;
    return handle;
  }
  char* ServiceClose(int64_t handle) override {
    {
      std::lock_guard lock(mutex_);
      closes.push_back(handle);
    }
    return LinkedCore::ServiceClose(handle);
  }

  // Runs f with the lock held and returns its result by value. f must not call an overridden
  // method, which would lock the same mutex again.
  template <typename F>
  auto read(F f) {
    std::lock_guard lock(mutex_);
    return f(*this);
  }

  std::vector<SetupCall> setups;
  std::vector<int32_t> memoryLimits;
  std::vector<NewServiceCall> newServices;
  std::vector<int64_t> closes;
  int64_t lastHandle = 0;

 private:
  std::mutex mutex_;
};

// Checks that the host gave back every text the core handed out and freed nothing twice.
class CoreTextAccount {
 public:
  // Takes the current counts as the base line, so earlier tests do not affect the differences.
  CoreTextAccount() : live_(TessaryTestLiveStrings()), bad_(TessaryTestBadFrees()) {}
  int64_t unfreed() const { return TessaryTestLiveStrings() - live_; }
  int64_t badFrees() const { return TessaryTestBadFrees() - bad_; }

 private:
  int64_t live_, bad_;
};

}  // namespace velmora::host::testing
