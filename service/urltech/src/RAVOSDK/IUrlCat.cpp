/*
 * Answers questions about the categories of one classified URL by passing each call to the library
 * with the wrapped handle. Results are returned as they come, with no error raised here.
 */
#include "RAVOSDK/IUrlCat.h"

#include "RAVOSDK/CObjectWrap.h"

namespace RAVOSDK {

int32_t CObjectWrap<IUrlCat>::GetCategories(const uint16_t** ids, uint16_t* count)
{
    // The library writes the array's address and its length; the array is neither copied nor freed
    // here.
    return entry<int32_t (*)(void*, const uint16_t**, uint16_t*)>(Entry::CSDKUrlCat_GetCategories)(_handle, ids, count);
}

int32_t CObjectWrap<IUrlCat>::ContainsCategory(uint16_t id)
{
    return entry<int32_t (*)(void*, uint16_t)>(Entry::CSDKUrlCat_ContainsCategory)(_handle, id);
}

uint32_t CObjectWrap<IUrlCat>::GetFlags()
{
    return entry<uint32_t (*)(void*)>(Entry::CSDKUrlCat_GetFlags)(_handle);
}

int32_t CObjectWrap<IUrlCat>::IsParent()
{
    return entry<int32_t (*)(void*)>(Entry::CSDKUrlCat_IsParent)(_handle);
}

int32_t CObjectWrap<IUrlCat>::IsParentWithChilds()
{
    return entry<int32_t (*)(void*)>(Entry::CSDKUrlCat_IsParentWithChilds)(_handle);
}

} // namespace RAVOSDK
