// Exported entries of the main object, the error record and strings.

#include "ExportGuard.h"
#include "Exports.h"
#include "Main.h"

#include <atomic>

using namespace RAVOSDK;

RAVO_EXPORT CMain* CSDKMain_Create(const char* connectionString)
{
    return Guarded<CMain*>(nullptr, [&] {
        // The holder owns the object while it is being created, and Detach then passes that
        // reference to the caller. Returning the plain pointer without Detach would let the holder
        // release the object on the way out.
        CPtr<CMain> main;
        CreateMain(connectionString, main);
        return main.Detach();
    });
}

RAVO_EXPORT int32_t CSDKMain_Close(CMain* main)
{
    if (main)
        main->Release();
    return 0;
}

RAVO_EXPORT void CSDKMain_SetGetHostByNameCallBack(CMain* main, drx::DRXGetHostByNameFunc resolver)
{
    // main has to be a live handle: Guarded and GuardedVoid catch exceptions, and a null pointer
    // dereference is not one.
    GuardedVoid([&] { main->SetGetHostByNameCallBack(resolver); });
}

RAVO_EXPORT void CSDKMain_SetLogCallBack(CMain* main, SdkLogFunction sink)
{
    GuardedVoid([&] { main->SetLogCallBack(sink); });
}

RAVO_EXPORT char* CSDKMain_GetVersion(CMain* main)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetVersion()); });
}

RAVO_EXPORT int32_t CSDKException_GetType()
{
    // The lookup creates an empty record on a thread that has none, so 0 comes back both for a
    // thread without errors and when no record can be attached.
    ThreadErrorRecord* record = CurrentErrorRecord();
    return record ? record->type : 0;
}

RAVO_EXPORT int32_t CSDKException_GetErrorCode()
{
    ThreadErrorRecord* record = CurrentErrorRecord();
    return record ? record->code : 0;
}

RAVO_EXPORT char* CSDKException_GetErrorDescription()
{
    ThreadErrorRecord* record = CurrentErrorRecord();
    return DuplicateString(record ? record->description.c_str() : "");
}

RAVO_EXPORT const char* csdkstring_getstring(const char* text)
{
    return text;
}

RAVO_EXPORT int32_t csdkstring_close(char* text)
{
    DeallocString(text);
    return 0;
}

RAVO_EXPORT int32_t CSDKThread_Attach()
{
    return AttachErrorRecord();
}

RAVO_EXPORT int32_t CSDKThread_Detach()
{
    return DetachErrorRecord();
}

RAVO_EXPORT int64_t RAVOAtomicIncrement(int64_t* counter)
{
    // fetch_add returns the value from before the addition, so 1 is added again to report the new
    // one: a counter at 41 becomes 42 and 42 is returned. The counter must be suitably aligned for
    // atomic_ref.
    return std::atomic_ref<int64_t>(*counter).fetch_add(1) + 1;
}

RAVO_EXPORT int64_t RAVOAtomicDecrement(int64_t* counter)
{
    return std::atomic_ref<int64_t>(*counter).fetch_sub(1) - 1;
}

RAVO_EXPORT int32_t CSDKMain_Authenticate(CMain* main)
{
    return Guarded<int32_t>(-1, [&] {
        main->Authenticate();
        return 0;
    });
}

RAVO_EXPORT int32_t CSDKMain_AuthenticateEx(CMain* main, const char* text, char** out1, char** out2, int32_t* value)
{
    return Guarded<int32_t>(-1, [&] {
        // The results are collected in locals, so when AuthenticateEx throws, none of the caller's
        // outputs has been written.
        ravostring first;
        ravostring second;
        int32_t number = 0;
        main->AuthenticateEx(text, first, second, number);
        if (out1)
            *out1 = HandOut(std::move(first));
        if (out2)
            *out2 = HandOut(std::move(second));
        if (value)
            *value = number;
        return 0;
    });
}

RAVO_EXPORT int32_t CSDKMain_GetCommStatus(CMain* main)
{
    return Guarded<int32_t>(-1, [&] { return main->GetCommStatus(); });
}

RAVO_EXPORT int32_t CSDKMain_GetLastCommStatus(CMain* main)
{
    return Guarded<int32_t>(1, [&] { return main->GetLastCommStatus(); });
}

RAVO_EXPORT char* CSDKMain_GetLastCommStatusWithDesc(CMain* main, int32_t* status)
{
    return Guarded<char*>(nullptr, [&] {
        ravostring description;
        int32_t value = main->GetLastCommStatus(description);
        if (status)
            *status = value;
        return HandOut(std::move(description));
    });
}

RAVO_EXPORT int32_t CSDKMain_GetServices(CMain* main)
{
    return Guarded<int32_t>(-1, [&] { return main->GetServices(); });
}

RAVO_EXPORT void CSDKMain_SetBackgroundConnectionStatus(CMain* main, int32_t flag)
{
    // Any nonzero flag means true, so 2 acts like 1.
    GuardedVoid([&] { main->SetBackgroundConnectionStatus(flag != 0); });
}

RAVO_EXPORT char* CSDKMain_GetExSettings(CMain* main)
{
    return Guarded<char*>(nullptr, [&] { return HandOut(main->GetExSettings()); });
}

RAVO_EXPORT int32_t CSDKMain_GetCounterInt(CMain* main, const char* name, int32_t* value)
{
    return Guarded<int32_t>(0, [&] {
        int32_t number = 0;
        bool known = main->GetCounter(name, number);
        // An unknown counter leaves the caller's value alone instead of storing the 0 from the
        // local.
        if (known && value)
            *value = number;
        return known ? 1 : 0;
    });
}

RAVO_EXPORT void CSDKMain_AddMib(CMain* main, void* mib)
{
    GuardedVoid([&] { main->AddMib(mib); });
}
