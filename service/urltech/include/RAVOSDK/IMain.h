#pragma once

#include "RAVOSDK/CPtr.h"
#include "RAVOSDK/IAsyncContext.h"
#include "RAVOSDK/IClass.h"
#include "RAVOSDK/IMessage.h"
#include "RAVOSDK/IObject.h"
#include "RAVOSDK/IUrlCat.h"
#include "RAVOSDK/IUrlCatList.h"
#include "RAVOSDK/ravostring.h"

#include <cstdint>

namespace RAVOSDK {

// What the library hands the host-name callback: the canonical name, and an array of IPv4
// addresses in network order with room for the count passed alongside.
struct SDK_IPBufferArrayType {
    char name[1024];
    uint32_t* addresses;
};
// (name, buffer, count) -> addresses written, 0 for none, -1 on failure.
using GetHostByNameCallBack = int32_t (*)(const char* name, SDK_IPBufferArrayType* buffer, int32_t count);

// The library's main object: one connection to the resolver centres and its URL cache.
class IMain : public IObject {
public:
    virtual CPtr<IMessage> CreateMessage() = 0;
    // A message this layer made; a null one is refused with CGeneralError code 3.
    virtual CPtr<IClass> ClassifyMessage(IMessage* message, int32_t flag) = 0;
    // Wrapped as the library returns it, a null context included.
    virtual CPtr<IAsyncContext> CreateAsyncContext() = 0;
    virtual void SetGetHostByNameCallBack(GetHostByNameCallBack callback) = 0;
    virtual ravostring GetVersion() = 0;
    virtual CPtr<IUrlCat> ClassifyUrl(const char* url) = 0;
    virtual int32_t LoadRozIzuCache(const char* path) = 0;
    virtual CPtr<IUrlCatList> GetRozIzuCatList() = 0;
    virtual CPtr<IUrlCatList> GetRozIzuCustomCatList() = 0;
    virtual CPtr<IUrlCatList> GetRozIzuLocalCustomCatList() = 0;

    // The main object over the connection string, holding one reference; the library's error
    // as its exception when it refuses.
    static CPtr<IMain> create(const CPtr<class CModule>& module, const char* connectionString);
};

} // namespace RAVOSDK
