// The layer's entry points: each XS call goes to its UNIX_XS namesake, which does the work
// or dispatches to the handle's function table.
#include "XsInternal.h"

#include "ResultCodes.h"
#include "zetalloc.h"
#include "zetplat.h"

#include <cstring>

extern "C" {

// The initializers are positional and must follow the slot order of XS_FILE_OPEN_VTABLE. Delete,
// Close and the two mapping slots share one signature, so swapping them would still compile. The
// extern declaration in the header gives this const object external linkage, which C++ would
// otherwise make internal.
const XS_FILE_OPEN_VTABLE xs_file_open_vtable = {unix_xs_file_GetInfo, unix_xs_file_SetInfo, unix_xs_file_Read,
    unix_xs_file_Write, unix_xs_file_Delete, unix_xs_file_Close, unix_xs_file_OpenMapping,
    unix_xs_file_DeleteMapping};

// Positional as well: FindNext and FindClose have the same type, so the compiler would not notice
// if they changed places.
const XS_FILE_SCAN_VTABLE xs_file_scan_vtable = {
    unix_xs_file_FindNext, unix_xs_file_FindClose, unix_xs_file_GetScanInfo};

} // extern "C"

namespace {

// The interface version that XSGetVersion reports; it is separate from the size check, which
// guards the layout of the structure.
constexpr uint32_t kVersion = 1;

// The slot of a handle's table, or null for a missing handle or an empty slot.
template <typename Handle, typename Table, typename Function>
Function slotOf(Handle* handle, Function Table::*slot)
{
    // Only null is caught here. Whether the table is the expected one is checked later, by the
    // open-file functions themselves.
    if (handle == nullptr || handle->vtable == nullptr)
        return nullptr;
    // Reads the slot through a pointer to member, so one template serves both table types and
    // every signature.
    return handle->vtable->*slot;
}

} // namespace

// params and args are parenthesised lists, each passed as a single macro argument; the parentheses
// become those of the definition and of the call.
#define XS_FORWARD(name, params, args) \
    ZETRESULT name params \
    { \
        return UNIX_##name args; \
    }

// Handle##_TABLE pastes the handle type into one of the two aliases below, which selects the table
// type. The slot is fetched once, tested, then called with the caller's arguments unchanged, and
// its result is returned as is.
#define XS_DISPATCH(name, Handle, member, params, args) \
    ZETRESULT UNIX_##name params \
    { \
        auto slot = slotOf<Handle>(handle, &Handle##_TABLE::member); \
        return slot == nullptr ? ZET_W_NOT_SUPPORTED : slot args; \
    }

// Defines both names of an entry that takes just the layer. The layer is not looked at, so even a
// null one gets ZET_W_NOT_SUPPORTED.
#define XS_NOT_OFFERED(name) \
    ZETRESULT UNIX_##name(void*) \
    { \
        return ZET_W_NOT_SUPPORTED; \
    } \
    ZETRESULT name(void* layer) \
    { \
        return UNIX_##name(layer); \
    }

using XS_OPEN_HANDLE_TABLE = XS_FILE_OPEN_VTABLE;
using XS_SCAN_HANDLE_TABLE = XS_FILE_SCAN_VTABLE;

extern "C" {

ZETRESULT UNIX_XSGetVersion(XS_VERSION* version)
{
    // The size must match exactly; a larger structure is refused too, and version is then left
    // unwritten.
    if (version == nullptr || version->size != sizeof(XS_VERSION))
        return ZET_E_INVALID_PARAMETER;
    version->version = kVersion;
    return ZET_OK;
}

// The access level the coordinator passes is not used on this platform.
ZETRESULT UNIX_XSInitialize(void** layer, uint32_t)
{
    if (layer == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *layer = Pcalloc(1, sizeof(uint32_t), 0);
    // The layer is a small zeroed block that serves as a token: unix_xs_file_Open checks only that
    // it is not null. On a failed allocation the caller's pointer has already been set to null.
    return *layer != nullptr ? ZET_OK : ZET_E_FAIL;
}

// Releases the layer block alone. Open-file handles hold no reference to it and are not tracked,
// so each still has to be closed by its owner.
ZETRESULT UNIX_XSFinalize(void* layer)
{
    if (layer == nullptr)
        return ZET_E_INVALID_PARAMETER;
    Pfree(layer);
    return ZET_OK;
}

ZETRESULT UNIX_XSSetConfig(void*, uint32_t, const void*, uint32_t)
{
    return ZET_W_NOT_SUPPORTED;
}

// Neither the value nor the size is written, so a caller must not read them after this result.
ZETRESULT UNIX_XSGetConfig(void*, uint32_t, void*, uint32_t*)
{
    return ZET_W_NOT_SUPPORTED;
}

// Share mode, attributes and flags belong to the Windows interface; this platform ignores them.
ZETRESULT UNIX_XSOpenFile(void* layer, char* path, uint32_t access, uint32_t, uint32_t disposition, uint32_t,
    uint32_t, XS_OPEN_HANDLE** handle)
{
    // The path must be writable memory, since a trailing slash is cut off in place.
    return unix_xs_file_Open(layer, path, access, disposition, handle);
}

// Called directly, not through a table, because no handle exists until the search has begun.
ZETRESULT UNIX_XSFindFirstFile(void* layer, char* path, uint32_t reserved, XS_SCAN_HANDLE** handle)
{
    return unix_xs_file_FindFirst(layer, path, reserved, handle);
}

// For these entries a call passes through three steps: XSRead calls UNIX_XSRead, which takes the
// Read slot from the handle's table, which for a handle from unix_xs_file_Open is
// unix_xs_file_Read. A null handle stops at the second step with ZET_W_NOT_SUPPORTED, not with a
// parameter error.
XS_DISPATCH(XSFindNext, XS_SCAN_HANDLE, FindNext, (void* layer, XS_SCAN_HANDLE* handle), (layer, handle))
XS_DISPATCH(XSFindClose, XS_SCAN_HANDLE, FindClose, (void* layer, XS_SCAN_HANDLE* handle), (layer, handle))
XS_DISPATCH(XSGetScanInfo, XS_SCAN_HANDLE, GetScanInfo,
    (void* layer, XS_SCAN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size),
    (layer, handle, type, buffer, size))
XS_DISPATCH(XSGetInfo, XS_OPEN_HANDLE, GetInfo,
    (void* layer, XS_OPEN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size),
    (layer, handle, type, buffer, size))
XS_DISPATCH(XSSetInfo, XS_OPEN_HANDLE, SetInfo,
    (void* layer, XS_OPEN_HANDLE* handle, uint32_t type, const void* data, uint32_t size),
    (layer, handle, type, data, size))
XS_DISPATCH(XSRead, XS_OPEN_HANDLE, Read,
    (void* layer, XS_OPEN_HANDLE* handle, void* buffer, uint32_t count, const uint64_t* position, uint32_t* done),
    (layer, handle, buffer, count, position, done))
XS_DISPATCH(XSWrite, XS_OPEN_HANDLE, Write,
    (void* layer, XS_OPEN_HANDLE* handle, const void* data, uint32_t count, const uint64_t* position, uint32_t* done),
    (layer, handle, data, count, position, done))
XS_DISPATCH(XSDelete, XS_OPEN_HANDLE, Delete, (void* layer, XS_OPEN_HANDLE* handle), (layer, handle))
XS_DISPATCH(XSClose, XS_OPEN_HANDLE, Close, (void* layer, XS_OPEN_HANDLE* handle), (layer, handle))

XS_FORWARD(XSGetVersion, (XS_VERSION * version), (version))
XS_FORWARD(XSInitialize, (void** layer, uint32_t level), (layer, level))
XS_FORWARD(XSFinalize, (void* layer), (layer))
XS_FORWARD(XSSetConfig, (void* layer, uint32_t item, const void* value, uint32_t size), (layer, item, value, size))
XS_FORWARD(XSGetConfig, (void* layer, uint32_t item, void* value, uint32_t* size), (layer, item, value, size))
XS_FORWARD(XSOpenFile,
    (void* layer, char* path, uint32_t access, uint32_t share, uint32_t disposition, uint32_t attributes,
        uint32_t flags, XS_OPEN_HANDLE** handle),
    (layer, path, access, share, disposition, attributes, flags, handle))
XS_FORWARD(XSFindFirstFile, (void* layer, char* path, uint32_t reserved, XS_SCAN_HANDLE** handle),
    (layer, path, reserved, handle))
XS_FORWARD(XSFindNext, (void* layer, XS_SCAN_HANDLE* handle), (layer, handle))
XS_FORWARD(XSFindClose, (void* layer, XS_SCAN_HANDLE* handle), (layer, handle))
XS_FORWARD(XSGetScanInfo, (void* layer, XS_SCAN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size),
    (layer, handle, type, buffer, size))
XS_FORWARD(XSGetInfo, (void* layer, XS_OPEN_HANDLE* handle, uint32_t type, void* buffer, uint32_t* size),
    (layer, handle, type, buffer, size))
XS_FORWARD(XSSetInfo, (void* layer, XS_OPEN_HANDLE* handle, uint32_t type, const void* data, uint32_t size),
    (layer, handle, type, data, size))
XS_FORWARD(XSRead,
    (void* layer, XS_OPEN_HANDLE* handle, void* buffer, uint32_t count, const uint64_t* position, uint32_t* done),
    (layer, handle, buffer, count, position, done))
XS_FORWARD(XSWrite,
    (void* layer, XS_OPEN_HANDLE* handle, const void* data, uint32_t count, const uint64_t* position, uint32_t* done),
    (layer, handle, data, count, position, done))
XS_FORWARD(XSDelete, (void* layer, XS_OPEN_HANDLE* handle), (layer, handle))
XS_FORWARD(XSClose, (void* layer, XS_OPEN_HANDLE* handle), (layer, handle))

// Streams, control codes and actions at the next restart are not offered on this platform.
XS_NOT_OFFERED(XSOpenStream)
XS_NOT_OFFERED(XSFindFirstStream)
XS_NOT_OFFERED(XSControlFile)
XS_NOT_OFFERED(XSInitializeRebootSystem)
XS_NOT_OFFERED(XSFreeRebootSystem)
XS_NOT_OFFERED(XSGetRebootActionsByPath)
XS_NOT_OFFERED(XSDeleteFileOnReboot)
XS_NOT_OFFERED(XSRenameFileOnReboot)
XS_NOT_OFFERED(XSGetRebootActionInformation)

uint32_t MapDesiredAccess(uint32_t access)
{
    // Drops one bit and keeps the rest: 0x8003 becomes 0x0003, read and write. unix_xs_file_Open
    // applies this before it works out the open flags.
    return access & ~0x8000u;
}

uint32_t MapSharedAccess(uint32_t share)
{
    return share;
}

uint32_t MapCreateDisposition(uint32_t disposition)
{
    // No translation is needed, because openFlags switches directly on the XS_ disposition values.
    return disposition;
}

ZETRESULT MapWin32Result(uint32_t error)
{
    return zetFromSystemError(error);
}

ZETRESULT GetLastWin32Error(void)
{
    return zetFromSystemError(GetLastError());
}

// Hands back the same pointer without copying, so out is valid only as long as value is and must
// not be freed separately. A null value is passed through with ZET_OK.
ZETRESULT UNIS_XSConvertString(const char* value, const char** out)
{
    if (out == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *out = value;
    return ZET_OK;
}

int FileNameCmp(const char* a, const char* b)
{
    // A null name never compares equal, not even to another null, and the answer is -1 in either
    // order; names must be present before this is used for sorting.
    if (a == nullptr || b == nullptr)
        return -1;
    // Compares bytes, so case matters: "A" and "a" are different names.
    return std::strcmp(a, b);
}

} // extern "C"
