// The Comm functions: managers, channels and requests, each request-level call dispatched on
// the manager's protocol.
#include "qivcomm.h"

#include "CurlBinding.h"
#include "Objects.h"
#include "RuvelaProtocol.h"
#include "VazProtocol.h"

#include <zetalloc.h>

#include <algorithm>
#include <new>

using namespace qivcomm;

namespace qivcomm {

// The protocol belongs to the manager, so it is read through the channel. Once CommReleaseChannel
// has cleared that pointer the answer is -1, which the switches of CommAddData and CommStart send
// to their default branch.
int32_t ZetcommRequest::subsystem() const
{
    return channel != nullptr ? channel->manager->subsystem : -1;
}

} // namespace qivcomm

namespace {

// Drops the pointer and keeps the order of the rest. An item that is not in the list leaves it
// unchanged, and the object itself is not deleted, so that stays with the caller.
template <typename T>
void forget(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// A request whose channel is gone keeps its last protocol, so its data stays readable.
int32_t protocolOf(const ZetcommRequest& request)
{
    // The query and response pointers are tested before the channel. With ruvelaResponse set and
    // the channel released, subsystem() would give -1, yet this still returns
    // COMM_SYSTEM_FILE_QUERY.
    if (request.ruvelaQuery != nullptr || request.ruvelaResponse != nullptr)
        return COMM_SYSTEM_FILE_QUERY;
    if (request.vazQuery != nullptr || request.vazResponse != nullptr)
        return COMM_SYSTEM_SAMPLE_UPLOAD;
    return request.subsystem();
}

// The old text is freed before the copy is made, so the new text must not point into it. If the
// copy fails, target ends up null rather than dangling, and the old value is lost.
bool replaceText(char*& target, const char* text)
{
    Pfree(target);
    target = Pstrdup(text);
    return target != nullptr;
}

} // namespace

extern "C" {

int32_t CommInitLibrary(void)
{
    return loadCurl();
}

// Channels have to be released before this, because CommReleaseChannel calls the cleanup functions
// through the same curl table.
int32_t CommReleaseLibrary(void)
{
    freeCurl();
    return 0;
}

int32_t CommCreateManager(int32_t system, void** manager)
{
    if (manager == nullptr)
        return COMM_MISSING_ARGUMENT;
    // Checked before anything is allocated, so every manager made here has one of these two
    // protocols, and a refused call leaves the caller's pointer untouched.
    if (system != COMM_SYSTEM_FILE_QUERY && system != COMM_SYSTEM_SAMPLE_UPLOAD)
        return COMM_FAILURE;
    auto* created = new (std::nothrow) ZetcommManager;
    if (created == nullptr)
        return COMM_FAILURE;
    created->subsystem = system;
    *manager = created;
    return 0;
}

int32_t CommSetUrl(void* handle, const char* url)
{
    auto* manager = static_cast<ZetcommManager*>(handle);
    if (manager == nullptr || url == nullptr)
        return COMM_MISSING_ARGUMENT;
    if (!replaceText(manager->url, url))
        return COMM_FAILURE;
    // The easy handles keep the URL they were configured with. The state is how CommGetState tells
    // a caller that a channel has fallen behind its manager; a failed copy returns earlier and
    // marks none.
    for (ZetcommChannel* channel : manager->channels)
        channel->state = COMM_STATE_URL_CHANGED;
    return 0;
}

// Stores the text unparsed: configureFromManager takes it apart when a channel is created.
// Existing channels keep their settings and, unlike after a URL change, their state is not
// touched.
int32_t CommSetProxy(void* handle, const char* proxy)
{
    auto* manager = static_cast<ZetcommManager*>(handle);
    if (manager == nullptr || proxy == nullptr)
        return COMM_MISSING_ARGUMENT;
    return replaceText(manager->proxy, proxy) ? 0 : COMM_FAILURE;
}

int32_t CommReleaseManager(void* handle)
{
    auto* manager = static_cast<ZetcommManager*>(handle);
    if (manager == nullptr)
        return 0;
    // CommReleaseChannel removes the channel from this very list, so the loop takes the last entry
    // until none is left instead of iterating. It must run before the manager is deleted, since
    // each release reads channel->manager.
    while (!manager->channels.empty())
        CommReleaseChannel(manager->channels.back());
    Pfree(manager->proxy);
    Pfree(manager->url);
    delete manager;
    return 0;
}

int32_t CommCreateChannel(void* handle, void** channel)
{
    auto* manager = static_cast<ZetcommManager*>(handle);
    if (manager == nullptr || channel == nullptr)
        return COMM_MISSING_ARGUMENT;
    // An empty entry means the curl table is not loaded, so CommInitLibrary has to succeed before
    // the first channel is created.
    if (curl().easy_init == nullptr)
        return COMM_FAILURE;
    auto* created = new (std::nothrow) ZetcommChannel;
    if (created == nullptr)
        return COMM_FAILURE;
    // Must be set before configureFromManager, which reads the URL and proxy through it.
    created->manager = manager;
    created->easy = curl().easy_init();
    created->multi = curl().multi_init();
    // The short circuit keeps configureFromManager from running without both handles. Any error it
    // returns, a proxy option's included, rejects the channel.
    bool kept = created->easy != nullptr && created->multi != nullptr && created->configureFromManager() == 0;
    if (kept) {
        try {
            manager->channels.push_back(created);
        } catch (const std::bad_alloc&) {
            kept = false;
        }
    }
    // One cleanup path for every failure. The channel is not in the manager's list at this point,
    // so only the handles that were made and the object itself need freeing.
    if (!kept) {
        if (created->multi != nullptr)
            curl().multi_cleanup(created->multi);
        if (created->easy != nullptr)
            curl().easy_cleanup(created->easy);
        delete created;
        return COMM_FAILURE;
    }
    *channel = created;
    return 0;
}

int32_t CommReleaseChannel(void* handle)
{
    auto* channel = static_cast<ZetcommChannel*>(handle);
    if (channel == nullptr)
        return 0;
    forget(channel->manager->channels, channel);
    curl().multi_cleanup(channel->multi);
    curl().easy_cleanup(channel->easy);
    // Requests outlive a released channel only as data: a start then has no channel to use.
    for (ZetcommRequest* request : channel->requests)
        request->channel = nullptr;
    delete channel;
    return 0;
}

int32_t CommGetState(void* handle, int32_t* state)
{
    auto* channel = static_cast<ZetcommChannel*>(handle);
    if (channel == nullptr || state == nullptr)
        return COMM_MISSING_ARGUMENT;
    *state = channel->state;
    return 0;
}

// The channel lists the request only to detach it on release; the caller still has to free it with
// CommReleaseRequest.
int32_t CommCreateRequest(void* handle, void** request)
{
    auto* channel = static_cast<ZetcommChannel*>(handle);
    if (channel == nullptr || request == nullptr)
        return COMM_MISSING_ARGUMENT;
    auto* created = new (std::nothrow) ZetcommRequest;
    if (created == nullptr)
        return COMM_FAILURE;
    created->channel = channel;
    try {
        channel->requests.push_back(created);
    } catch (const std::bad_alloc&) {
        delete created;
        return COMM_FAILURE;
    }
    *request = created;
    return 0;
}

int32_t CommReleaseRequest(void* handle)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr)
        return 0;
    // All four are freed without asking for the protocol, because the channel that would name it
    // may already be gone.
    freeRuvelaQuery(request->ruvelaQuery);
    freeRuvelaResponse(request->ruvelaResponse);
    freeVazQuery(request->vazQuery);
    freeVazResponse(request->vazResponse);
    if (request->channel != nullptr)
        forget(request->channel->requests, request);
    delete request;
    return 0;
}

int32_t CommAddParameter(void* handle, const char* name, const void* value, uint32_t length)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr)
        return COMM_MISSING_ARGUMENT;
    if (request->subsystem() == COMM_SYSTEM_SAMPLE_UPLOAD)
        return addVaz30Parameter(*request, name, value, length);
    return COMM_NOT_SUPPORTED;
}

int32_t CommAddData(void* handle, const char* name, const void* data, uint32_t length)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr || data == nullptr || length == 0)
        return COMM_MISSING_ARGUMENT;
    switch (request->subsystem()) {
    case COMM_SYSTEM_FILE_QUERY:
        // A file query takes unnamed data only: any name is answered with COMM_NOT_FOUND.
        return name != nullptr ? COMM_NOT_FOUND : addRuvelaRequest(request, data, length);
    case COMM_SYSTEM_SAMPLE_UPLOAD:
        return addVaz30Data(*request, name, data, length);
    default:
        return COMM_NOT_SUPPORTED;
    }
}

// The callback runs on the calling thread before the function returns, and also when the start
// failed. It must not release the request, whose status is written afterwards.
int32_t CommStart(void* handle, TCommCallback callback, void* context)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr)
        return COMM_MISSING_ARGUMENT;
    request->status = COMM_REQUEST_RUNNING;
    int32_t result;
    switch (request->subsystem()) {
    case COMM_SYSTEM_FILE_QUERY:
        result = startRuvela(*request);
        break;
    case COMM_SYSTEM_SAMPLE_UPLOAD:
        result = startVaz30(*request);
        break;
    default:
        // Both a detached request and an unknown protocol land here; the channel pointer tells
        // them apart.
        result = request->channel == nullptr ? COMM_MISSING_ARGUMENT : COMM_NOT_SUPPORTED;
        break;
    }
    // The callback sees the new response before the final status is stored.
    if (callback != nullptr)
        callback(request, context);
    // Replaces COMM_REQUEST_CANCELLING as well, so the outcome depends on the result alone. Until
    // this store, CommGetReasonCode answers COMM_FAILURE, even inside the callback.
    request->status = result == 0 ? COMM_REQUEST_SUCCEEDED : COMM_REQUEST_FAILED;
    return result;
}

int32_t CommCancel(void* handle)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr)
        return COMM_MISSING_ARGUMENT;
    int32_t running = COMM_REQUEST_RUNNING;
    // Only a running request changes to cancelling. In any other status the exchange does nothing,
    // so a finished result is not overwritten, and the call still returns 0.
    request->status.compare_exchange_strong(running, COMM_REQUEST_CANCELLING);
    return 0;
}

int32_t CommGetReasonCode(void* handle)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr)
        return COMM_MISSING_ARGUMENT;
    if (request->status.load() != COMM_REQUEST_SUCCEEDED)
        return COMM_FAILURE;
    switch (protocolOf(*request)) {
    case COMM_SYSTEM_FILE_QUERY:
        return getRuvelaReasonCode(*request);
    case COMM_SYSTEM_SAMPLE_UPLOAD:
        return getVaz30ReasonCode(*request);
    default:
        return COMM_NOT_SUPPORTED;
    }
}

int32_t CommGetParameter(void* handle, const char* name, void* buffer, uint32_t* length)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr || length == nullptr)
        return COMM_MISSING_ARGUMENT;
    // Asks the channel rather than protocolOf, so parameters can be read only while the channel
    // exists, unlike the data of CommGetData.
    if (request->subsystem() == COMM_SYSTEM_SAMPLE_UPLOAD)
        return getVaz30Parameter(*request, name, buffer, length);
    return COMM_NOT_SUPPORTED;
}

// The status is not checked, so data can be read from within the callback. For a u32 answer, a
// null buffer makes answerU32 set the length to 4 and return COMM_BUFFER_TOO_SMALL; a second call
// with 4 bytes gets the value.
int32_t CommGetData(void* handle, const char* name, void* buffer, uint32_t* length)
{
    auto* request = static_cast<ZetcommRequest*>(handle);
    if (request == nullptr || length == nullptr)
        return COMM_MISSING_ARGUMENT;
    if (name == nullptr)
        return COMM_NOT_FOUND;
    switch (protocolOf(*request)) {
    case COMM_SYSTEM_FILE_QUERY:
        return getRuvelaData(*request, name, buffer, length);
    case COMM_SYSTEM_SAMPLE_UPLOAD:
        return getVaz30Data(*request, name, buffer, length);
    default:
        return COMM_NOT_SUPPORTED;
    }
}

} // extern "C"
