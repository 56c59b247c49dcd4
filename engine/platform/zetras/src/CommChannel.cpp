#include "CommChannel.h"

#include "ResultCodes.h"

#include "SiblingLibrary.h"

#include <dlfcn.h>

namespace Zetras {

CommChannel::~CommChannel()
{
    if (channel_ != nullptr)
        release_(channel_);
}

std::uint32_t CommChannel::open(const char* library, void* manager)
{
    if (channel_ != nullptr)
        return ZET_OK;
    if (library == nullptr || *library == '\0' || manager == nullptr)
        return ZET_E_INVALID_STATE;
    // The handle is never closed: the manager belongs to that library and outlives
    // this engine.
    void* handle = hxengine::openSiblingLibrary(library, RTLD_NOW);
    if (handle == nullptr)
        return ZET_E_MODULE_NOT_FOUND;
    auto create = reinterpret_cast<CreateChannel>(::dlsym(handle, "CommCreateChannel"));
    auto release = reinterpret_cast<ReleaseChannel>(::dlsym(handle, "CommReleaseChannel"));
    if (create == nullptr || release == nullptr)
        return ZET_E_MODULE_INCOMPLETE;
    void* channel = nullptr;
    if (create(manager, &channel) != 0 || channel == nullptr)
        return ZET_E_FAIL;
    channel_ = channel;
    release_ = release;
    return ZET_OK;
}

} // namespace Zetras
