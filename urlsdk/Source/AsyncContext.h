#pragma once

// The caller's asynchronous context: callbacks and the results an
// asynchronous classification leaves in it.

#include "OtherFeatures.h"
#include "RAVOObject.h"
#include "UrlCat.h"

#include <cstdint>

namespace RAVOSDK {

using AsyncFinishCallback = void (*)(void* data);
using AsyncErrorCallback = void (*)(void* data, int32_t code, const char* description);

class CAsyncContext : public IObject {
public:
    ~CAsyncContext() override
    {
        urlCat = nullptr;
        classResult = nullptr;
    }

    AsyncFinishCallback onFinish = nullptr;
    AsyncErrorCallback onError = nullptr;
    void* data = nullptr;
    CPtr<CClassResult> classResult;
    CPtr<CUrlCat> urlCat;
};

// The process-wide context a part uses when it queues work without a caller's
// context. Made at library load, released at unload.
CAsyncContext* DefaultAsyncContext();
void CreateDefaultAsyncContexts();
void ReleaseDefaultAsyncContexts();

} // namespace RAVOSDK
