/*
 * Creates the library's main object and makes the other objects from it: messages,
 * classifications, contexts and category lists. The wrappers share the module, so they can outlive
 * the main object, and a missing handle is raised as the library's error except for a context.
 */
#include "RAVOSDK/IMain.h"

#include "RAVOSDK/CException.h"
#include "RAVOSDK/CObjectWrap.h"
#include "RAVOSDK/CheckError.h"

namespace RAVOSDK {

CPtr<IMain> IMain::create(const CPtr<CModule>& module, const char* connectionString)
{
    void* handle = module->entry<void* (*)(const char*)>(Entry::CSDKMain_Create)(connectionString);
    // The library answers with a pointer, not a result, so -1 is passed to force the error path.
    // That call always throws, and the line below sees only a real handle.
    if (handle == nullptr)
        CheckError(*module, -1);
    return CPtr<IMain>(new CObjectWrap<IMain>(handle, module));
}

CPtr<IMessage> CObjectWrap<IMain>::CreateMessage()
{
    return wrap<IMessage>(entry<void* (*)(void*)>(Entry::CSDKMain_CreateMessage)(_handle));
}

CPtr<IClass> CObjectWrap<IMain>::ClassifyMessage(IMessage* message, int32_t flag)
{
    // Refused here because the handle is read from the message below.
    if (message == nullptr)
        throw CGeneralError(3, "Message cannot be NULL");
    // The downcast holds only for messages made by this layer.
    void* handle = static_cast<CObjectWrap<IMessage>*>(message)->handle();
    return wrap<IClass>(entry<void* (*)(void*, void*, int32_t)>(Entry::CSDKMain_ClassifyMessage)(_handle, handle, flag));
}

CPtr<IAsyncContext> CObjectWrap<IMain>::CreateAsyncContext()
{
    void* context = entry<void* (*)()>(Entry::CSDKAsyncContext_CreateAsyncContext)();
    // Built directly instead of through wrap, so a null context is accepted without an error.
    return CPtr<IAsyncContext>(new CObjectWrap<IAsyncContext>(context, _module));
}

void CObjectWrap<IMain>::SetGetHostByNameCallBack(GetHostByNameCallBack callback)
{
    entry<void (*)(void*, GetHostByNameCallBack)>(Entry::CSDKMain_SetGetHostByNameCallBack)(_handle, callback);
}

ravostring CObjectWrap<IMain>::GetVersion()
{
    return take(entry<char* (*)(void*)>(Entry::CSDKMain_GetVersion)(_handle));
}

CPtr<IUrlCat> CObjectWrap<IMain>::ClassifyUrl(const char* url)
{
    return wrap<IUrlCat>(entry<void* (*)(void*, const char*)>(Entry::CSDKMain_ClassifyUrl)(_handle, url));
}

int32_t CObjectWrap<IMain>::LoadRozIzuCache(const char* path)
{
    const int32_t result = entry<int32_t (*)(void*, const char*)>(Entry::CSDKMain_LoadRozIzuCache)(_handle, path);
    // Throws on -1; other results go back to the caller.
    CheckError(*_module, result);
    return result;
}

CPtr<IUrlCatList> CObjectWrap<IMain>::GetRozIzuCatList()
{
    return wrap<IUrlCatList>(entry<void* (*)(void*)>(Entry::CSDKMain_GetRozIzuCatList)(_handle));
}

CPtr<IUrlCatList> CObjectWrap<IMain>::GetRozIzuCustomCatList()
{
    return wrap<IUrlCatList>(entry<void* (*)(void*)>(Entry::CSDKMain_GetRozIzuCustomCatList)(_handle));
}

CPtr<IUrlCatList> CObjectWrap<IMain>::GetRozIzuLocalCustomCatList()
{
    return wrap<IUrlCatList>(entry<void* (*)(void*)>(Entry::CSDKMain_GetRozIzuLocalCustomCatList)(_handle));
}

} // namespace RAVOSDK
