// C interface of the tunnel core library `libtessary`, as the host calls it.
//
// Texts are NUL-terminated UTF-8. Every text the library returns is allocated by the library and
// must be released with FreeString (which accepts null). A null result from Setup, ServiceStart,
// ServiceClose and CheckConfig means success.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define TESSARY_EXPORT __attribute__((visibility("default")))
#else
#define TESSARY_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

// The log function a core service calls with each of its log messages, from threads of the core's
// own, at any time while the service exists.
typedef void (*TessaryLogCallback)(const char* message);

// The options block handed to NewService: 13 pointer-sized slots, all null except the third,
// which holds the log callback. The core reads the block during the call only.
enum { TESSARY_OPTION_SLOTS = 13, TESSARY_OPTION_LOG_CALLBACK = 2 };
typedef struct CoreServiceOptions {
  void* entries[TESSARY_OPTION_SLOTS];
} CoreServiceOptions;

// Prepares the core: base folder, working folder, temporary folder, then two flags (0, 0).
TESSARY_EXPORT char* Setup(const char* basePath, const char* workingPath, const char* tempPath,
                           int32_t flagA, int32_t flagB);
TESSARY_EXPORT void SetMemoryLimit(int32_t enabled);
// Creates a service from a configuration text; a negative handle means failure (see
// LibtessaryGetLastError).
TESSARY_EXPORT int64_t NewService(const char* config, int32_t platformFd,
                                  CoreServiceOptions* options);
TESSARY_EXPORT char* ServiceStart(int64_t handle);
// Closes and releases a service; the handle is invalid afterwards whatever the result.
TESSARY_EXPORT char* ServiceClose(int64_t handle);
TESSARY_EXPORT void FreeString(char* text);
// The error text of the last failure, or null.
TESSARY_EXPORT char* LibtessaryGetLastError(void);
// Checks a configuration text without creating a service.
TESSARY_EXPORT char* CheckConfig(const char* config);
TESSARY_EXPORT char* Version(void);

#ifdef __cplusplus
}
#endif
