#include "RAVOSDK/IMain.h"

#include "RAVOSDK/CObjectWrap.h"
#include "RAVOSDK/CheckError.h"

namespace RAVOSDK {

CPtr<IMain> IMain::create(const CPtr<CModule>& module, const char* connectionString)
{
    void* handle = module->entry<void* (*)(const char*)>(Entry::CSDKMain_Create)(connectionString);
    if (handle == nullptr)
        CheckError(*module, -1);
    return CPtr<IMain>(new CObjectWrap<IMain>(handle, module));
}

void CObjectWrap<IMain>::SetGetHostByNameCallBack(GetHostByNameCallBack callback)
{
    entry<void (*)(void*, GetHostByNameCallBack)>(Entry::CSDKMain_SetGetHostByNameCallBack)(_handle, callback);
}

ravostring CObjectWrap<IMain>::GetVersion()
{
    char* text = entry<char* (*)(void*)>(Entry::CSDKMain_GetVersion)(_handle);
    if (text == nullptr)
        return ravostring();
    ravostring copy(entry<const char* (*)(const char*)>(Entry::csdkstring_getstring)(text));
    entry<int32_t (*)(char*)>(Entry::csdkstring_close)(text);
    return copy;
}

CPtr<IUrlCat> CObjectWrap<IMain>::ClassifyUrl(const char* url)
{
    void* result = entry<void* (*)(void*, const char*)>(Entry::CSDKMain_ClassifyUrl)(_handle, url);
    if (result == nullptr)
        CheckError(*_module, -1);
    return CPtr<IUrlCat>(new CObjectWrap<IUrlCat>(result, _module));
}

int32_t CObjectWrap<IMain>::LoadRozIzuCache(const char* path)
{
    const int32_t result = entry<int32_t (*)(void*, const char*)>(Entry::CSDKMain_LoadRozIzuCache)(_handle, path);
    CheckError(*_module, result);
    return result;
}

} // namespace RAVOSDK
