// What the files of libZetfss share: the global lock, the checks of the find functions and the
// access-layer constants every walk uses.
#pragma once

#include "CoordLayers.h"
#include "zetfss.h"

#include "ResultCodes.h"
#include "zetalloc.h"

namespace zetfss {

constexpr uint32_t kFileAccess = 0x10000001;
constexpr uint32_t kMimeParts = 0x10000012;
constexpr uint32_t kNameValue = 0x02010042;
constexpr uint32_t kSizeValue = 0x02010043;

// Holds the global lock for a scope.
class GlobalLock {
public:
    GlobalLock() { PEnterCriticalSection(static_cast<CRITICAL_SECTION>(CSClidString)); }
    ~GlobalLock() { PLeaveCriticalSection(static_cast<CRITICAL_SECTION>(CSClidString)); }
    GlobalLock(const GlobalLock&) = delete;
    GlobalLock& operator=(const GlobalLock&) = delete;
};

// A walk can run only on an instance that knows both its coordinator and its file system.
inline bool walkable(const FSSClid* fss)
{
    return fss != nullptr && fss->vfs != nullptr && fss->coordinator != nullptr;
}

// The instance's flags as they are now: walks read them on each call.
inline uint16_t currentFlags(const FSSClid* fss)
{
    GlobalLock lock;
    return fss->flags;
}

inline bool statusGiven(const FSSWalkStatusRecord* status)
{
    return status != nullptr && status->size == sizeof(FSSWalkStatusRecord);
}

inline void setState(FSSWalkStatusRecord* status, uint32_t state)
{
    if (statusGiven(status))
        status->state = state;
}

inline uint32_t word(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// Closes a member's stream and releases its access element, leaving the record empty.
void closeMember(FSSClid* fss, FichComp* member);

// A fresh copy of a record, or null when memory is short.
FichComp* copyRecord(const FichComp& record);

} // namespace zetfss
