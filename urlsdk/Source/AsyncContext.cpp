#include "AsyncContext.h"

namespace RAVOSDK {

namespace {

// A plain pointer, not a holder object: the unload hook releases it, and a
// static holder's own destructor could run before that hook.
CAsyncContext* g_defaultAsyncContext = nullptr;

} // namespace

CAsyncContext* DefaultAsyncContext()
{
    return g_defaultAsyncContext;
}

void CreateDefaultAsyncContexts()
{
    if (!g_defaultAsyncContext)
        g_defaultAsyncContext = MakeObject<CAsyncContext>().Detach();
}

void ReleaseDefaultAsyncContexts()
{
    if (CAsyncContext* context = g_defaultAsyncContext) {
        g_defaultAsyncContext = nullptr;
        context->Release();
    }
}

} // namespace RAVOSDK
