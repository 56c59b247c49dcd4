// Load and unload of libravosdk.so: the error-record key and the
// process-wide default contexts live exactly as long as the library.

#include "AsyncContext.h"
#include "ErrorRecord.h"

namespace {

__attribute__((constructor)) void LoadLibrary()
{
    RAVOSDK::CreateErrorKey();
    RAVOSDK::CreateDefaultAsyncContexts();
}

__attribute__((destructor)) void UnloadLibrary()
{
    RAVOSDK::ReleaseDefaultAsyncContexts();
    RAVOSDK::DeleteErrorKey();
}

} // namespace
