// The store's region as a shared mapping of its file, joined by name by every process that
// uses the same folder, and the unnamed mapping a conversion writes into.
#include "SCacheObject.h"

#include "zetplat.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>

using namespace zetlc;

namespace {

constexpr DWORD kReadWrite = 0xC0000000u;
constexpr DWORD kShareReadWrite = 3;
constexpr DWORD kOpenAlways = 4;
constexpr DWORD kNormalAttributes = 0x20;
constexpr DWORD kPageReadWrite = 4;
constexpr DWORD kMapAllAccess = 0xF001Fu;
constexpr DWORD kSaveChunk = 0x500000;
constexpr int kSaveTries = 3;

// Atomic because SetFlushViewSeam can swap the function while SaveMapping is loading it.
std::atomic<ZETLC_FLUSH_VIEW> g_flushView{PFlushViewOfFile};

// "Global\<digits>\FMAP": the digits are the MD5 of the folder text and the suffix.
bool mappingName(const char* name, BOOL global, char* out, size_t size)
{
    char digits[ZETLC_NAME_SIZE];
    if (!GetMd5Name(name, ZETLC_MAPPING_SUFFIX, sizeof digits, digits))
        return false;
    // snprintf returns the length the full text needs, so a name that would be cut off is refused;
    // joining under a shortened name could reach another folder's mapping.
    return std::snprintf(out, size, "%s%s%s", global ? "Global\\" : "", digits, ZETLC_MAPPING_SUFFIX)
        < static_cast<int>(size);
}

// The store is private to the engine: a file we create is the owner's alone, and a link
// planted in its place is not followed.
bool ensurePrivateFile(const char* path)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The descriptor serves only to create the file or to check its path; CreateMapping opens the
    // file again through PCreateFile.
    close(fd);
    return true;
}

DWORD mappedSize(HANDLE mapping)
{
    // Needed when joining by name, where no caller supplies the length and the handle's own record
    // is the source.
    return static_cast<const ZET_HANDLE_RECORD*>(mapping)->size;
}

// Maps the whole view of a mapping handle, which is closed when that fails.
BOOL mapWhole(HANDLE handle, DWORD size, ZETLC_MAPPING* mapping)
{
    if (handle == nullptr)
        return 0;
    void* view = PMapViewOfFile(handle, kMapAllAccess, 0, 0, 0);
    if (view == nullptr) {
        PCloseHandle(handle);
        return 0;
    }
    *mapping = {nullptr, handle, view, size};
    return 1;
}

} // namespace

extern "C" {

// On entry *size is the length to map. On success it is unchanged for a new mapping and 0 when the
// name was already in use, which tells the caller that the contents belong to a running store. The
// size recorded in the mapping itself stays the requested one.
BOOL CreateMapping(const char* path, const char* name, BOOL global, DWORD* size, ZETLC_MAPPING* mapping)
{
    if (size == nullptr || *size == 0 || mapping == nullptr)
        return 0;
    char fullName[64];
    if (name != nullptr && !mappingName(name, global, fullName, sizeof fullName))
        return 0;
    HANDLE file = nullptr;
    if (path != nullptr) {
        if (!ensurePrivateFile(path))
            return 0;
        file = PCreateFile(path, kReadWrite, kShareReadWrite, nullptr, kOpenAlways, kNormalAttributes, nullptr);
        if (file == nullptr)
            return 0;
    }
    const DWORD requested = *size;
    // Cleared first, so that an error left by an earlier call is not taken for an existing
    // mapping.
    SetLastError(0);
    HANDLE handle = PCreateFileMapping(file, nullptr, kPageReadWrite, 0, requested, name != nullptr ? fullName : nullptr);
    if (handle != nullptr && GetLastError() == ZET_ERROR_ALREADY_EXISTS)
        *size = 0;
    if (file != nullptr)
        PCloseHandle(file);
    return mapWhole(handle, requested, mapping);
}

BOOL OpenMapping(const char* name, BOOL global, ZETLC_MAPPING* mapping)
{
    char fullName[64];
    if (name == nullptr || mapping == nullptr || !mappingName(name, global, fullName, sizeof fullName))
        return 0;
    HANDLE handle = POpenFileMapping(kMapAllAccess, 0, fullName);
    return handle != nullptr && mapWhole(handle, mappedSize(handle), mapping);
}

// Reports through *created and *size what was found. With 1048576 requested and no file, size
// stays 1048576 and created is 1. With a file of 4096 bytes, size becomes 4096 and created is 0.
// When the name is already mapped, size is 0 and created is 0, whatever the file's state.
BOOL CreateSharedMapping(const char* path, const char* name, DWORD* created, DWORD* size, ZETLC_MAPPING* mapping)
{
    if (name == nullptr || name[0] == '\0' || created == nullptr || size == nullptr || mapping == nullptr)
        return 0;
    *created = 0;
    if (path == nullptr) {
        *size = 0;
        return OpenMapping(name, 1, mapping);
    }
    DWORD length = 0;
    bool existed = GetFileLength(path, &length);
    // An empty file holds no store, so it is removed and counts as new, which keeps the caller's
    // requested size instead of a length of 0.
    if (existed && length == 0) {
        unlink(path);
        existed = false;
    }
    if (existed)
        *size = length;
    if (!CreateMapping(path, name, 1, size, mapping))
        return 0;
    *created = !existed && *size > 0 ? 1 : 0;
    return 1;
}

BOOL CreatePrivateMapping(const char* path, DWORD size, ZETLC_MAPPING* mapping)
{
    if (path == nullptr)
        return 0;
    // Leftovers of an earlier conversion must not show through in the new mapping, so it starts
    // from a fresh file.
    unlink(path);
    return CreateMapping(path, nullptr, 0, &size, mapping);
}

ZETRESULT CreateSharedMappingEx(DWORD mode, const char* folder, DWORD* created, DWORD* size, ZETLC_MAPPING* mapping)
{
    char* path = nullptr;
    // Attach-only leaves the path null, which makes CreateSharedMapping join an existing mapping
    // by name and create no file.
    if (mode != ZETLC_MODE_ATTACH_ONLY) {
        path = DupPathFileNameCache(folder, 0);
        if (path == nullptr)
            return ZETLC_ERROR_NO_MEMORY;
    }
    const BOOL ok = CreateSharedMapping(path, folder, created, size, mapping);
    PFreeEx(&path);
    return ok ? ZETLC_OK : ZETLC_ERROR_MAPPING;
}

ZETRESULT CreatePrivateMappingEx(const char* folder, DWORD size, ZETLC_MAPPING* mapping)
{
    char* path = DupPathFileNameCache(folder, 1);
    if (path == nullptr)
        return ZETLC_ERROR_NO_MEMORY;
    const BOOL ok = CreatePrivateMapping(path, size, mapping);
    PFreeEx(&path);
    return ok ? ZETLC_OK : ZETLC_ERROR_MAPPING;
}

// Having nothing to write counts as success. The first chunk that fails all its tries ends the
// save, with the chunks before it already flushed.
BOOL SaveMapping(DWORD size, const ZETLC_MAPPING* mapping)
{
    if (mapping == nullptr || mapping->view == nullptr || size == 0)
        return 1;
    const auto* view = static_cast<const unsigned char*>(mapping->view);
    // In chunks, each retried after a pause, so that one slow stretch does not fail the save.
    for (DWORD done = 0; done < size;) {
        // The last chunk is whatever remains: 12 MiB goes out as 5, 5 and 2 MiB.
        const DWORD length = size - done < kSaveChunk ? size - done : kSaveChunk;
        bool flushed = false;
        for (int attempt = 0; attempt < kSaveTries && !flushed; ++attempt) {
            // The pause comes only before a retry, so a chunk waits at most 200 ms in total over
            // its three tries.
            if (attempt > 0) {
                const timespec pause{0, 100 * 1000 * 1000};
                nanosleep(&pause, nullptr);
            }
            flushed = g_flushView.load()(view + done, length) != 0;
        }
        if (!flushed)
            return 0;
        done += length;
    }
    return 1;
}

// Returns the previous function so that the caller can put it back; null restores
// PFlushViewOfFile.
ZETLC_FLUSH_VIEW SetFlushViewSeam(ZETLC_FLUSH_VIEW flush)
{
    return g_flushView.exchange(flush != nullptr ? flush : PFlushViewOfFile);
}

// Clearing the structure at the end makes a second call on it do nothing.
void DestroyMapping(ZETLC_MAPPING* mapping)
{
    if (mapping == nullptr)
        return;
    if (mapping->view != nullptr)
        PUnmapViewOfFile(mapping->view);
    if (mapping->mapping != nullptr)
        PCloseHandle(mapping->mapping);
    *mapping = {};
}

} // extern "C"
