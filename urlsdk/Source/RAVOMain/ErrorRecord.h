#pragma once

// The calling thread's error record: the last failure an exported entry
// recorded on this thread. The key is process-wide and has no destructor
// function; a record lives until CSDKThread_Detach or library unload.

#include "RAVOString.h"

#include <cstdint>

namespace RAVOSDK {

struct ThreadErrorRecord {
    int32_t type = 0;
    int32_t code = 0;
    ravostring description{""};
};

// Creates and deletes the key; called by the library's load and unload hooks
// (and by in-process tests, which link the core without those hooks).
void CreateErrorKey();
void DeleteErrorKey();

// This thread's record, created empty on first use; null only when the key
// cannot hold it.
ThreadErrorRecord* CurrentErrorRecord();
// 0, or the platform's error number when the record cannot be attached.
int AttachErrorRecord();
// Frees the thread's record; 0 also when there was none.
int DetachErrorRecord();

} // namespace RAVOSDK

extern "C" __attribute__((visibility("default"))) void SetErrorParams(int32_t type, int32_t code, const RAVOSDK::ravostring& description);
