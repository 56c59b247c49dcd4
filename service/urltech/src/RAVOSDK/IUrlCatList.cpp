/*
 * Looks up category names and descriptions in a library list, by position or by id. Both lookups
 * collect two library strings and leave it to one helper to copy and free them, or to report that
 * there is no entry.
 */
#include "RAVOSDK/IUrlCatList.h"

#include "RAVOSDK/CObjectWrap.h"

namespace RAVOSDK {

bool CObjectWrap<IUrlCatList>::pair(int32_t result, char* name, char* description, ravostring& nameOut,
                                    ravostring& descriptionOut) const
{
    // Leaves before the outputs are touched, so the caller's texts survive a miss.
    if (result == -1)
        return false;
    nameOut = take(name);
    descriptionOut = take(description);
    return true;
}

uint32_t CObjectWrap<IUrlCatList>::GetCount()
{
    return entry<uint32_t (*)(void*)>(Entry::CSDKUrlCatList_GetCount)(_handle);
}

bool CObjectWrap<IUrlCatList>::GetAt(uint32_t position, int32_t* id, ravostring& name, ravostring& description)
{
    // Start as null, so they hold a defined value if the library sets neither.
    char* nameText = nullptr;
    char* descriptionText = nullptr;
    const int32_t result = entry<int32_t (*)(void*, uint32_t, int32_t*, char**, char**)>(
        Entry::CSDKUrlCatList_GetAt)(_handle, position, id, &nameText, &descriptionText);
    return pair(result, nameText, descriptionText, name, description);
}

bool CObjectWrap<IUrlCatList>::Get(uint32_t id, ravostring& name, ravostring& description)
{
    // Same steps as by position, but the id is input here.
    char* nameText = nullptr;
    char* descriptionText = nullptr;
    const int32_t result = entry<int32_t (*)(void*, uint32_t, char**, char**)>(Entry::CSDKUrlCatList_Get)(
        _handle, id, &nameText, &descriptionText);
    return pair(result, nameText, descriptionText, name, description);
}

} // namespace RAVOSDK
