// Building blocks shared by the object, mapping and thread layers.
#pragma once

#include "zetalloc.h"

#include <cstddef>
#include <ctime>

namespace Tivor::Zetalloc {

constexpr size_t kPathSize = 256;

// What the shared blocks and the resource manager ask of their named mappings.
constexpr DWORD kPageReadWrite = 0x04;
constexpr DWORD kMapAllAccess = 0x000F001F;

// Writes "<run folder>/<prefix><name><suffix>" into out; false when the name is
// unusable (empty, holds a '/') or the whole path does not fit in kPathSize bytes.
bool runFolderPath(char (&out)[kPathSize], const char* prefix, const char* name, const char* suffix);
// The same with a number in place of the name.
bool runFolderPath(char (&out)[kPathSize], const char* prefix, int number, const char* suffix);

// Replaces the "%d" in pattern by number.
bool numberedPath(char (&out)[kPathSize], const char* pattern, int number);

// Takes and releases one of the creation locks; taking fails while its slot is empty.
bool takeCreationLock(int slot);
void releaseCreationLock(int slot);

// Polls every handle until one (or all, with waitAll 1) is acquired or the time-out passes.
DWORD waitForMany(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                  DWORD (*poll)(HANDLE, DWORD), DWORD anyWaitMilliseconds, unsigned sleepMicros);

// The CLOCK_MONOTONIC time the given number of milliseconds from now.
timespec deadlineAfter(DWORD milliseconds);

// Records of mappings, files and threads are zero-filled blocks.
ZET_HANDLE_RECORD* newHandleRecord(uint32_t kind);

// Closes a thread handle: joins a finished thread, leaves a running one to free its own monitor.
BOOL closeThreadHandle(ZET_HANDLE_RECORD* record);

}  // namespace Tivor::Zetalloc
