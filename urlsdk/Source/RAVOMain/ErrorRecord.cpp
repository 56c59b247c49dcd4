#include "ErrorRecord.h"

#include <mutex>
#include <pthread.h>

namespace RAVOSDK {

namespace {

pthread_key_t g_cError;
bool g_keyCreated = false;
std::mutex g_keyLock;

ThreadErrorRecord* ExistingRecord()
{
    return g_keyCreated ? static_cast<ThreadErrorRecord*>(::pthread_getspecific(g_cError)) : nullptr;
}

// A host thread that called in and ends without detaching takes its record with it: the host's
// worker threads come and go, and each would otherwise leave one behind.
void DeleteRecordAtThreadExit(void* record)
{
    delete static_cast<ThreadErrorRecord*>(record);
}

} // namespace

void CreateErrorKey()
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    if (!g_keyCreated)
        g_keyCreated = ::pthread_key_create(&g_cError, &DeleteRecordAtThreadExit) == 0;
}

void DeleteErrorKey()
{
    std::lock_guard<std::mutex> lock(g_keyLock);
    if (g_keyCreated) {
        // Records of threads still running are out of reach here; the key's
        // destructor no longer runs once it is deleted, so they stay to the
        // process end.
        delete ExistingRecord();
        ::pthread_key_delete(g_cError);
        g_keyCreated = false;
    }
}

int AttachErrorRecord()
{
    if (!g_keyCreated)
        CreateErrorKey();
    if (ExistingRecord())
        return 0;
    auto* record = new ThreadErrorRecord;
    int error = ::pthread_setspecific(g_cError, record);
    if (error != 0)
        delete record;
    return error;
}

ThreadErrorRecord* CurrentErrorRecord()
{
    if (AttachErrorRecord() != 0)
        return nullptr;
    return ExistingRecord();
}

int DetachErrorRecord()
{
    ThreadErrorRecord* record = ExistingRecord();
    if (!record)
        return 0;
    delete record;
    return ::pthread_setspecific(g_cError, nullptr);
}

} // namespace RAVOSDK

extern "C" __attribute__((visibility("default"))) void SetErrorParams(int32_t type, int32_t code, const RAVOSDK::ravostring& description)
{
    if (RAVOSDK::ThreadErrorRecord* record = RAVOSDK::CurrentErrorRecord()) {
        record->type = type;
        record->code = code;
        record->description.assign(description.c_str());
    }
}
