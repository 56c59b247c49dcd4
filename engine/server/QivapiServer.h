// libQivapiServer: the server half of the engine socket protocol. The engine
// daemon hands every accepted connection to newServer on a thread of its own;
// the library loads libqivapi.so, keeps the registry of engine instances and
// relays the engine's callbacks to the client.
#pragma once

#include "QivapiLogger.h"

#include <cstdint>

#include <pthread.h>
#include <sys/types.h>

extern "C" {

// Called by each server thread as its last act, with its server result.
typedef void (*QIVAPI_THREAD_ENDS)(pthread_t thread, std::uint32_t result);
// Asks the daemon to stop (request 31 kind 7).
typedef void (*QIVAPI_STOP_ALL)(void);

// Start record of a connection thread; newServer takes ownership (free()).
struct SERVER_START_RECORD {
    int socket;
    char* qivapi_path;  // malloc'ed; the folder holding libqivapi.so
    uid_t peer_uid;     // as the daemon's peer check established it
    QIVAPI_THREAD_ENDS thread_ends;
    QIVAPI_STOP_ALL stop_all;
};

// Start record of the inactivity sweep; inactivityThread takes ownership (free()).
struct INACTIVITY_START_RECORD {
    std::uint32_t timeout_seconds;
    QIVAPI_THREAD_ENDS thread_ends;
    std::uint32_t interval_seconds;  // between two sweeps; at least 1
    // A request that opens or analyses an item and runs longer is abandoned: its connection is
    // shut down, so the client has its answer; 0 for no limit.
    std::uint32_t request_limit_seconds;
};

QIVAPI_SERVER_API void* newServer(void* startRecord);
QIVAPI_SERVER_API void* inactivityThread(void* startRecord);

// Stops serving: reads and writes give up, the sweep wakes and ends. When the
// thread is a connection thread its socket is shut down, so a thread blocked in
// a read ends on its own. Gives 1 when the thread was a running server thread.
QIVAPI_SERVER_API int QivapiServer_CancelThread(pthread_t thread);

// Recursive mutex (the engine's critical section).
typedef pthread_mutex_t CRITICAL_SECTION;
QIVAPI_SERVER_API void InitializeCriticalSection(CRITICAL_SECTION* section);
QIVAPI_SERVER_API void EnterCriticalSection(CRITICAL_SECTION* section);
QIVAPI_SERVER_API void LeaveCriticalSection(CRITICAL_SECTION* section);
QIVAPI_SERVER_API void DeleteCriticalSection(CRITICAL_SECTION* section);

} // extern "C"
