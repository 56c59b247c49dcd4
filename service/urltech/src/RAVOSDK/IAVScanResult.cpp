/*
 * Reads virus scan results through the module's entry points. The list hands out each result as a
 * counted wrapper, and the numbers are passed on as the library gives them.
 */
#include "RAVOSDK/IAVScanResult.h"

#include "RAVOSDK/CObjectWrap.h"

namespace RAVOSDK {

int32_t CObjectWrap<IAVScanResultList>::GetCount()
{
    return entry<int32_t (*)(void*)>(Entry::CSDKAVScanResultList_GetCount)(_handle);
}

CPtr<IAVScanResult> CObjectWrap<IAVScanResultList>::GetAt(uint32_t index)
{
    // A null handle, as for an index the list lacks, raises the library's error.
    return wrap<IAVScanResult>(entry<void* (*)(void*, uint32_t)>(Entry::CSDKAVScanResultList_GetAt)(_handle, index));
}

int32_t CObjectWrap<IAVScanResult>::GetResult()
{
    return entry<int32_t (*)(void*)>(Entry::CSDKAVScanResult_GetResult)(_handle);
}

int32_t CObjectWrap<IAVScanResult>::GetDetectionAccuracy()
{
    return entry<int32_t (*)(void*)>(Entry::CSDKAVScanResult_GetDetectionAccuracy)(_handle);
}

int32_t CObjectWrap<IAVScanResult>::GetDetectionType()
{
    return entry<int32_t (*)(void*)>(Entry::CSDKAVScanResult_GetDetectionType)(_handle);
}

ravostring CObjectWrap<IAVScanResult>::GetDetectionName()
{
    // The text is copied and the library's string freed.
    return take(entry<char* (*)(void*)>(Entry::CSDKAVScanResult_GetDetectionName)(_handle));
}

} // namespace RAVOSDK
