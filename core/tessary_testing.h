// Controls of the stand-in tunnel core that tests (and the demo run) use to make it fail or stall
// and to see what it holds. The real core has none of these.
//
// The same faults can be set without code through the environment variable TESSARY_FAULTS, read
// once when the library is first used: a comma-separated list of operation=mode pairs, operations
// "setup", "new", "start", "close", modes "fail", "silent" (fail without an error text), "stall"
// (the call waits TESSARY_STALL_MS milliseconds, default 5000, then proceeds), e.g.
// "start=fail" or "close=stall".
#pragma once

#include <stdint.h>

#include "core/tessary.h"

#ifdef __cplusplus
extern "C" {
#endif

enum TessaryOperation {
  TESSARY_OP_SETUP = 0,
  TESSARY_OP_NEW_SERVICE = 1,
  TESSARY_OP_SERVICE_START = 2,
  TESSARY_OP_SERVICE_CLOSE = 3,
  TESSARY_OP_COUNT = 4
};

// Fault flags; they combine (TESSARY_FAULT_STALL | TESSARY_FAULT_FAIL stalls, then fails).
enum TessaryFault {
  TESSARY_FAULT_NONE = 0,
  TESSARY_FAULT_FAIL = 1,
  // Fails without leaving an error text (LibtessaryGetLastError then returns null).
  TESSARY_FAULT_SILENT = 2,
  // Blocks the call until TessaryTestRelease (or TessaryTestReset).
  TESSARY_FAULT_STALL = 4
};

TESSARY_EXPORT void TessaryTestSetFault(int operation, int faults);
// Clears every fault and releases every stalled call.
TESSARY_EXPORT void TessaryTestReset(void);
// Releases the calls of one operation that are stalled now.
TESSARY_EXPORT void TessaryTestRelease(int operation);
// Waits up to timeoutMs for at least one call of the operation to be stalled; 1 when one is.
TESSARY_EXPORT int TessaryTestWaitStalled(int operation, int timeoutMs);

// Texts handed out and not yet given back to FreeString.
TESSARY_EXPORT int64_t TessaryTestLiveStrings(void);
// FreeString calls with a pointer the library does not own (double frees, foreign pointers).
TESSARY_EXPORT int64_t TessaryTestBadFrees(void);
// Services created and not yet closed, and of those the started ones.
TESSARY_EXPORT int TessaryTestLiveServices(void);
TESSARY_EXPORT int TessaryTestRunningServices(void);
TESSARY_EXPORT int TessaryTestSetupCalls(void);
// The configuration text of the started service (the newest when several are), or null; give it
// back to FreeString.
TESSARY_EXPORT char* TessaryTestRunningConfig(void);
// The last value given to SetMemoryLimit (-1 before any call).
TESSARY_EXPORT int32_t TessaryTestMemoryLimit(void);

// Sends a log message through a live service's log callback, from the core's log thread.
// Returns 0 when the handle names no live service.
TESSARY_EXPORT int TessaryTestEmitLog(int64_t handle, const char* message);
// Waits until every log message queued so far has been handed to its callback.
TESSARY_EXPORT void TessaryTestFlushLogs(void);

#ifdef __cplusplus
}
#endif
