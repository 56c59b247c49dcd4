// The ten calls of the sample channel over managers and requests. Handles are checked
// against the ones given out; a request holds a reference on its manager, so releasing
// the manager first leaves the request usable.
#include "zetsrf.h"

#include "LiveHandles.h"
#include "ResultCodes.h"
#include "SampleRequest.h"


using Zetsrf::SampleManager;
using Zetsrf::SampleRequest;

namespace {

// The set of manager handles given out; an address that is not in it is refused before it is used.
hxengine::LiveHandles<SampleManager>& managers()
{
    return hxengine::moduleHandles<SampleManager>();
}

hxengine::LiveHandles<SampleRequest>& requests()
{
    return hxengine::moduleHandles<SampleRequest>();
}

// Gives back one reference; the last one also forgets the handle and frees the manager.
void dropReference(SampleManager* manager)
{
    if (manager->release()) {
        // Forgotten before it is freed, so that the set does not hold an address whose manager is
        // gone.
        managers().take(manager);
        // The destructor also stops the manager, which releases a channel that is still open.
        delete manager;
    }
}

} // namespace

uint32_t ZETSRF_CreateManager(void** manager)
{
    if (manager == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *manager = nullptr;
    *manager = managers().create();
    return *manager != nullptr ? ZET_OK : ZET_E_NO_MEMORY;
}

uint32_t ZETSRF_DuplicateManager(void* handle, void** copy)
{
    // Cleared before the handle is checked, so the caller gets null on failure as well.
    if (copy != nullptr)
        *copy = nullptr;
    SampleManager* manager = managers().find(handle);
    if (manager == nullptr)
        return ZET_E_INVALID_HANDLE;
    if (copy == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The copy is the same manager under the same address, with one more reference. Properties and
    // channel are shared, so a stop through one handle stops the other, and each needs its own
    // release.
    manager->retain();
    *copy = manager;
    return ZET_OK;
}

uint32_t ZETSRF_ReleaseManager(void* handle)
{
    // Looked up but not taken out, because other copies or requests may still hold the manager and
    // its handle must stay valid for them.
    SampleManager* manager = managers().find(handle);
    if (manager == nullptr)
        return ZET_E_INVALID_HANDLE;
    dropReference(manager);
    return ZET_OK;
}

uint32_t ZETSRF_Action(void* handle, uint32_t action)
{
    SampleManager* manager = managers().find(handle);
    if (manager == nullptr)
        return ZET_E_INVALID_HANDLE;
    switch (action) {
    case ZETSRF_ACTION_START:
        return manager->start();
    case ZETSRF_ACTION_STOP:
        // A stop has no failure to report, even when the manager was never started.
        manager->stop();
        return ZET_OK;
    default:
        return ZET_E_INVALID_PARAMETER;
    }
}

uint32_t ZETSRF_SetProperty(void* handle, uint32_t id, const void* data, uint32_t length)
{
    SampleManager* manager = managers().find(handle);
    return manager == nullptr ? ZET_E_INVALID_HANDLE : manager->setProperty(id, data, length);
}

uint32_t ZETSRF_CreateRequest(void* handle, void** request)
{
    if (request != nullptr)
        *request = nullptr;
    SampleManager* manager = managers().find(handle);
    if (manager == nullptr)
        return ZET_E_INVALID_HANDLE;
    if (request == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // The reference is taken only once the request exists, so a failed creation has nothing to
    // give back.
    SampleRequest* created = requests().create(*manager);
    if (created == nullptr)
        return ZET_E_NO_MEMORY;
    manager->retain();
    *request = created;
    return ZET_OK;
}

uint32_t ZETSRF_ReleaseRequest(void* handle)
{
    // Taking the handle out at once means that a second release of the same request finds nothing
    // and is refused.
    SampleRequest* request = requests().take(handle);
    if (request == nullptr)
        return ZET_E_INVALID_HANDLE;
    // Fetched before the delete, since the request is the only place here that knows its manager.
    SampleManager& manager = request->manager();
    delete request;
    // Comes last because it may free the manager, to which the request holds a plain reference.
    dropReference(&manager);
    return ZET_OK;
}

uint32_t ZETSRF_Send(void* handle)
{
    SampleRequest* request = requests().find(handle);
    // The answer is that of the whole exchange, during which the manager's lock is held, so
    // requests of one manager go out one after another.
    return request == nullptr ? ZET_E_INVALID_HANDLE : request->send();
}

#ifndef HX_ZETSRF_WITHOUT_SET_PROPERTY_REQUEST
uint32_t ZETSRF_SetPropertyRequest(void* handle, uint32_t id, const void* data, uint32_t length)
{
    SampleRequest* request = requests().find(handle);
    return request == nullptr ? ZET_E_INVALID_HANDLE : request->setProperty(id, data, length);
}
#endif

uint32_t ZETSRF_GetPropertyRequest(void* handle, uint32_t id, void* data, uint32_t* length)
{
    // Reads only what the last send stored in the request, so it needs neither the channel nor the
    // manager's lock.
    SampleRequest* request = requests().find(handle);
    return request == nullptr ? ZET_E_INVALID_HANDLE : request->getProperty(id, data, length);
}
