// The tunnel core library's C interface as an object, so that the service can be given the real
// library or a test's wrapper around it. The calls mean exactly what the library's functions do:
// texts returned are the library's and must go back through FreeString.
#pragma once

#include <cstdint>
#include <memory>

#include "core/tessary.h"

namespace velmora::host {

class CoreApi {
 public:
  virtual ~CoreApi() = default;
  virtual char* Setup(const char* basePath, const char* workingPath, const char* tempPath,
                      int32_t flagA, int32_t flagB) = 0;
  virtual void SetMemoryLimit(int32_t enabled) = 0;
  virtual int64_t NewService(const char* config, int32_t platformFd,
                             CoreServiceOptions* options) = 0;
  virtual char* ServiceStart(int64_t handle) = 0;
  virtual char* ServiceClose(int64_t handle) = 0;
  virtual void FreeString(char* text) = 0;
  virtual char* LibtessaryGetLastError() = 0;
};

// The library the program is linked with.
class LinkedCore : public CoreApi {
 public:
  char* Setup(const char* basePath, const char* workingPath, const char* tempPath, int32_t flagA,
              int32_t flagB) override {
    return ::Setup(basePath, workingPath, tempPath, flagA, flagB);
  }
  void SetMemoryLimit(int32_t enabled) override { ::SetMemoryLimit(enabled); }
  int64_t NewService(const char* config, int32_t platformFd, CoreServiceOptions* options) override {
    return ::NewService(config, platformFd, options);
  }
  char* ServiceStart(int64_t handle) override { return ::ServiceStart(handle); }
  char* ServiceClose(int64_t handle) override { return ::ServiceClose(handle); }
  void FreeString(char* text) override { ::FreeString(text); }
  char* LibtessaryGetLastError() override { return ::LibtessaryGetLastError(); }

  static std::shared_ptr<CoreApi> shared() {
    // Never destroyed: detached workers may still hold it while the process ends.
    static auto* core = new std::shared_ptr<CoreApi>(std::make_shared<LinkedCore>());
    return *core;
  }
};

}  // namespace velmora::host
