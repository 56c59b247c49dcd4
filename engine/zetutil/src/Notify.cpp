// Notification records: a count of pending work and a callback when it is done.
#include <cstring>

#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetutil.h"

namespace {

// Tracks pending work on a record and runs its callback as the work finishes. A record is created
// with its own copy of the context, gains and loses pending items, is ended once, and is finally
// closed. With wait set, the callback is held until the record has ended and nothing is pending;
// without it, each removed item triggers the callback and ending does not. Both context getters
// share this copy routine, where a null buffer only asks for the length.
ZETRESULT copyContext(const UTILNOT_NOTIFICATION* record, void* buffer, uint32_t* length)
{
    if (record == nullptr || length == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (buffer == nullptr) {
        *length = record->contextLength;
        return ZET_OK;
    }
    if (*length < record->contextLength) {
        *length = record->contextLength;
        return ZET_E_NO_MEMORY;
    }
    if (record->contextLength > 0)
        std::memcpy(buffer, record->context, record->contextLength);
    *length = record->contextLength;
    return ZET_OK;
}

} // namespace

extern "C" {

// NOT_InitNotification leaves pending and ended as they come from here, and storing a context
// frees the previous pointer, so the fields must start at zero.
int UTILNOT_CreateNotification(UTILNOT_NOTIFICATION** record)
{
    if (record == nullptr)
        return 0;
    *record = static_cast<UTILNOT_NOTIFICATION*>(Pcalloc(1, sizeof(UTILNOT_NOTIFICATION), 0));
    return *record != nullptr ? 1 : 0;
}

void UTILNOT_ReleaseNotification(UTILNOT_NOTIFICATION* record)
{
    if (record == nullptr)
        return;
    Pfree(record->context);
    Pfree(record);
}

ZETRESULT UTILNOT_StoreNotificationContext(UTILNOT_NOTIFICATION* record, const void* context, uint32_t length)
{
    // Pointer and length must agree: null with 0 clears the context, while null with a length, or
    // a pointer with 0, is refused.
    if (record == nullptr || (context == nullptr) != (length == 0))
        return ZET_E_INVALID_PARAMETER;
    void* copy = nullptr;
    if (length > 0) {
        copy = Pmalloc(length);
        if (copy == nullptr)
            return ZET_E_NO_MEMORY;
        std::memcpy(copy, context, length);
    }
    // The old context is freed only after the new copy exists, so a failed allocation leaves the
    // record unchanged.
    Pfree(record->context);
    record->context = copy;
    record->contextLength = length;
    return ZET_OK;
}

ZETRESULT UTILNOT_GetNotificationContext(UTILNOT_NOTIFICATION* record, void* buffer, uint32_t* length)
{
    return copyContext(record, buffer, length);
}

int UTILNOT_IsNotificationEnded(const UTILNOT_NOTIFICATION* record)
{
    return record->ended != 0;
}

void UTILNOT_EndNotification(UTILNOT_NOTIFICATION* record)
{
    record->ended = 1;
}

int UTILNOT_IsNotificationCompleted(const UTILNOT_NOTIFICATION* record)
{
    return record->ended != 0 && __atomic_load_n(&record->pending, __ATOMIC_SEQ_CST) == 0;
}

int UTILNOT_CanSendNotification(const UTILNOT_NOTIFICATION* record, int atEnd)
{
    // Without wait, only atEnd decides: removing an item passes 0 and notifies, ending passes 1
    // and does not.
    if (record->wait)
        return UTILNOT_IsNotificationCompleted(record);
    return atEnd ? 0 : 1;
}

int UTILNOT_Notify(UTILNOT_NOTIFICATION* record)
{
    return record->callback != nullptr ? record->callback(record) : 0;
}

ZETRESULT NOT_InitNotification(uint32_t wait, UTILNOT_CALLBACK callback, const void* context, uint32_t contextLength,
    UTILNOT_NOTIFICATION** record)
{
    if (callback == nullptr || record == nullptr || context == nullptr)
        return ZET_E_INVALID_PARAMETER;
    UTILNOT_NOTIFICATION* created = nullptr;
    if (!UTILNOT_CreateNotification(&created))
        return ZET_E_NO_MEMORY;
    // Since context is non-null here, a contextLength of 0 is refused by this call, and the new
    // record is released.
    const ZETRESULT stored = UTILNOT_StoreNotificationContext(created, context, contextLength);
    if (stored != ZET_OK) {
        UTILNOT_ReleaseNotification(created);
        return stored;
    }
    created->wait = wait;
    created->callback = callback;
    *record = created;
    return ZET_OK;
}

ZETRESULT NOT_GetContext(UTILNOT_NOTIFICATION* record, void* buffer, uint32_t* length)
{
    return copyContext(record, buffer, length);
}

ZETRESULT NOT_IncrementPendings(UTILNOT_NOTIFICATION* record)
{
    if (record == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // Only a waiting record refuses work after its end; the other kind still accepts it.
    if (record->wait && record->ended)
        return ZET_E_INVALID_STATE;
    PInterlockedIncrement(&record->pending);
    return ZET_OK;
}

ZETRESULT NOT_DecrementPendings(UTILNOT_NOTIFICATION* record)
{
    if (record == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The exchange fails if another thread changed the count after it was read, and the loop reads
    // again. At zero the call succeeds without a callback, so the count cannot go negative here.
    for (;;) { // remove one pending item only when there is one
        const LONG pending = record->pending;
        if (pending <= 0)
            return ZET_OK;
        if (PInterlockedCompareExchange(&record->pending, pending - 1, pending) == pending)
            break;
    }
    if (UTILNOT_CanSendNotification(record, 0))
        UTILNOT_Notify(record);
    return ZET_OK;
}

ZETRESULT NOT_EndEntryPendings(UTILNOT_NOTIFICATION* record)
{
    if (record == nullptr)
        return ZET_E_INVALID_PARAMETER;
    if (record->ended)
        return ZET_E_INVALID_STATE;
    UTILNOT_EndNotification(record);
    // A waiting record with nothing pending gets its callback here, as no later removal would
    // trigger it.
    if (UTILNOT_CanSendNotification(record, 1))
        UTILNOT_Notify(record);
    return ZET_OK;
}

ZETRESULT NOT_CloseNotification(UTILNOT_NOTIFICATION* record)
{
    UTILNOT_ReleaseNotification(record);
    return ZET_OK;
}

} // extern "C"
