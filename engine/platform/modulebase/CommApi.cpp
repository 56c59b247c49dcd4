/*
 * Fills a table of function pointers from a library opened at run time. openSiblingLibrary gives
 * the handle and bindOne looks up one name at a time.
 */
#include "CommApi.h"

#include "ResultCodes.h"
#include "SiblingLibrary.h"

#include <dlfcn.h>

namespace hxengine {
namespace {

// F comes from the field passed in, so the field's declared signature must match the library's
// function.
template <typename F>
bool bindOne(void* library, const char* name, F& out)
{
    out = reinterpret_cast<F>(::dlsym(library, name));
    return out != nullptr;
}

} // namespace

std::uint32_t bindCommApi(const char* library, CommApi& api)
{
    void* handle = hxengine::openSiblingLibrary(library, RTLD_NOW);
    if (handle == nullptr)
        return ZET_E_MODULE_NOT_FOUND;
    // Bound into a local first: the chain stops at the first missing name, and the caller's table
    // then stays as it was.
    CommApi bound;
    const bool complete = bindOne(handle, "CommCreateChannel", bound.createChannel)
        && bindOne(handle, "CommReleaseChannel", bound.releaseChannel)
        && bindOne(handle, "CommCreateRequest", bound.createRequest)
        && bindOne(handle, "CommReleaseRequest", bound.releaseRequest)
        && bindOne(handle, "CommAddData", bound.addData) && bindOne(handle, "CommStart", bound.start)
        && bindOne(handle, "CommGetReasonCode", bound.getReasonCode)
        && bindOne(handle, "CommGetData", bound.getData);
    if (!complete)
        return ZET_E_MODULE_INCOMPLETE;
    api = bound;
    return ZET_OK;
}

} // namespace hxengine
