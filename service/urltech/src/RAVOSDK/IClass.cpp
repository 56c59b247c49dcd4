/*
 * Reads a message classification, and the sender record attached to it, by calling library
 * functions on the wrapped handle. Numbers are passed on with no error check, the classification's
 * texts are copied and freed, and the sender is wrapped as an object with its own close.
 */
#include "RAVOSDK/IClass.h"

#include "RAVOSDK/CObjectWrap.h"

namespace RAVOSDK {

// clang-format off
int32_t CObjectWrap<IClass>::GetClass() { return value(Entry::CSDKClass_GetClass); }
// These getters differ only in the entry they name: a wrong name still compiles and returns
// another function's number.
int32_t CObjectWrap<IClass>::GetMaliciousCategory() { return value(Entry::CSDKClass_GetMaliciousCategory); }
int32_t CObjectWrap<IClass>::GetClassCustom() { return value(Entry::CSDKClass_GetClassCustom); }
int32_t CObjectWrap<IClass>::GetScore() { return value(Entry::CSDKClass_GetScore); }
int32_t CObjectWrap<IClass>::GetScoreCustom() { return value(Entry::CSDKClass_GetScoreCustom); }
int32_t CObjectWrap<IClass>::GetLevel() { return value(Entry::CSDKClass_GetLevel); }
int32_t CObjectWrap<IClass>::GetTtd() { return value(Entry::CSDKClass_GetTtd); }
int32_t CObjectWrap<IClass>::GetVirusThreatLevel() { return value(Entry::CSDKClass_GetVirusThreatLevel); }
int32_t CObjectWrap<IClass>::GetFlags() { return value(Entry::CSDKClass_GetFlags); }

// The sender's totals use the same call on the sender's own handle, not on the classification's.
int32_t CObjectWrap<ISenderID>::GetTotalSpam() { return value(Entry::CSDKSenderID_GetTotalSpam); }
int32_t CObjectWrap<ISenderID>::GetTotalMessages() { return value(Entry::CSDKSenderID_GetTotalMessages); }
int32_t CObjectWrap<ISenderID>::GetTotalSuspected() { return value(Entry::CSDKSenderID_GetTotalSuspected); }
int32_t CObjectWrap<ISenderID>::GetTotalBulk() { return value(Entry::CSDKSenderID_GetTotalBulk); }
int32_t CObjectWrap<ISenderID>::GetTotalConfirmed() { return value(Entry::CSDKSenderID_GetTotalConfirmed); }
int32_t CObjectWrap<ISenderID>::GetTotalVirus() { return value(Entry::CSDKSenderID_GetTotalVirus); }
int32_t CObjectWrap<ISenderID>::GetTotalRecipients() { return value(Entry::CSDKSenderID_GetTotalRecipients); }
int32_t CObjectWrap<ISenderID>::GetThreshold() { return value(Entry::CSDKSenderID_GetThreshold); }
// clang-format on

ravostring CObjectWrap<IClass>::GetRules()
{
    return take(entry<char* (*)(void*)>(Entry::CSDKClass_GetRules)(_handle));
}

ravostring CObjectWrap<IClass>::GetRefId()
{
    return take(entry<char* (*)(void*)>(Entry::CSDKClass_GetRefId)(_handle));
}

CPtr<ISenderID> CObjectWrap<IClass>::GetSenderID()
{
    // A null handle raises the library's error, so the caller gets no empty pointer.
    return wrap<ISenderID>(entry<void* (*)(void*)>(Entry::CSDKClass_GetSenderID)(_handle));
}

const char* CObjectWrap<ISenderID>::GetSenderID()
{
    // The library's pointer is handed on as it is: unlike the texts of the classification, it is
    // neither copied nor freed here.
    return entry<const char* (*)(void*)>(Entry::CSDKSenderID_GetSenderID)(_handle);
}

int64_t CObjectWrap<ISenderID>::GetTimer()
{
    // A 64-bit answer, so it is called with its own function type.
    return entry<int64_t (*)(void*)>(Entry::CSDKSenderID_GetTimer)(_handle);
}

} // namespace RAVOSDK
