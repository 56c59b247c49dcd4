// What one update works with: the update file read whole, the signature-container reader that
// opens it (the newest generation's, or one loaded for this update alone when the update brings
// or replaces the engine's own files), the opened container and the table of its items' paths.
#include "CoordInternal.h"

#include "ResultCodes.h"

#include <cstring>

namespace {

// Prepares everything an update needs in one structure and takes it down again.
// GetUpdateEnviroment runs the steps in a fixed order, each using what the last one left: the file
// contents, the reader's functions, the opened container, then its item count for the path table.
// The steps store partial results and do not clean up after themselves; on failure
// GetUpdateEnviroment releases the whole structure, and on success its caller has to.
constexpr uint32_t kInfoItemCount = 5;
constexpr uint32_t kInfoContainerKinds = 6;
// "0x%08X" and the longest extension with its NUL.
constexpr uint32_t kPathTail = 16;

// The file stays open after reading, because chooseReader may open a package member from the same
// handle.
ZETRESULT readWhole(const char* path, UPDATE_ENVIRONMENT* environment)
{
    ZETRESULT r = COORD_BASDISK_Open(path, "rb", &environment->file);
    if (r != ZET_OK)
        return r;
    r = COORD_BASDISK_Filelength(environment->file, &environment->fileLength);
    if (r != ZET_OK)
        return r;
    // The reader is handed the length as a u32.
    if (environment->fileLength > UINT32_MAX - 4)
        return ZET_E_NO_MEMORY;
    // The check above caps the length at 4294967291, so the narrowing loses nothing.
    const auto length = static_cast<uint32_t>(environment->fileLength);
    // An empty file still gets one byte, so contents is not null, and the read is skipped.
    environment->contents = Pcalloc(1, length == 0 ? 1 : length, 0);
    if (environment->contents == nullptr)
        return ZET_E_NO_MEMORY;
    return length == 0 ? ZET_OK : COORD_BASDISK_Read(environment->contents, length, 1, environment->file, nullptr);
}

// An update of the plug-in family carries its own reader (package member 1018), or else takes the
// installed one; the first data update has no generation whose reader it could borrow.
ZETRESULT chooseReader(COORD_CLID* instance, UPDATE_ENVIRONMENT* environment)
{
    PELOAD_NODE* newest = GLOBAL_pluginControl.newest;
    const uint32_t magic = environment->magic;
    if (magic == OPTIMIZED_MAGIC_PLUGINS || (magic == OPTIMIZED_MAGIC_DATA && newest == nullptr)) {
        // The loader goes straight into the environment, so if a later step fails
        // ReleaseUpdateEnvironment finds and finalises it.
        ZETRESULT r = PeloadInitialize(&environment->loader);
        if (r != ZET_OK)
            return r;
        if (magic == OPTIMIZED_MAGIC_PLUGINS) {
            r = COORD_PLATSIG_Open(environment->file, UPDATE_READER_MEMBER, &environment->member);
            if (r != ZET_OK)
                return r;
        }
        // For a first data update member is still null here, since only the plug-in family opens
        // one.
        return LoadSigCVPluginAPI(instance, environment->loader, environment->member, &environment->table, &environment->api);
    }
    if (newest == nullptr)
        return ZET_E_INVALID_HANDLE;
    // The functions are borrowed from the newest generation. Loader and table stay null, which
    // keeps the release from unloading that generation's reader.
    environment->api = newest->sigCv;
    return ZET_OK;
}

ZETRESULT containerWord(const UPDATE_ENVIRONMENT* environment, uint32_t info, uint32_t* word)
{
    uint32_t size = sizeof *word;
    return environment->api.Container_GetInfo(environment->container, info, word, &size);
}

} // namespace

extern "C" {

ZETRESULT GetUpdateEnviroment(COORD_CLID* instance, const char* path, uint32_t magic, UPDATE_ENVIRONMENT* environment)
{
    if (instance == nullptr || path == nullptr || environment == nullptr)
        return ZET_E_INVALID_PARAMETER;
    *environment = UPDATE_ENVIRONMENT {};
    // The structure has just been reset, so the release can run after a failure at any step and
    // sees null for whatever was never reached.
    environment->magic = magic;
    ZETRESULT r = readWhole(path, environment);
    if (r == ZET_OK)
        r = chooseReader(instance, environment);
    if (r == ZET_OK)
        r = OpenSigFileContainer(environment);
    if (r == ZET_OK)
        r = GetUpdateContainerData(instance, environment);
    if (r != ZET_OK)
        ReleaseUpdateEnvironment(environment);
    return r;
}

// Needs contents and api to be filled in already. A container that opened stays in the environment
// even if one of the two queries fails, and is released with it.
ZETRESULT OpenSigFileContainer(UPDATE_ENVIRONMENT* environment)
{
    if (environment == nullptr || environment->api.LoadContainer == nullptr)
        return ZET_E_INVALID_PARAMETER;
    ZETRESULT r = environment->api.LoadContainer(
        environment->contents, static_cast<uint32_t>(environment->fileLength), &environment->container);
    if (r != ZET_OK)
        return r;
    r = containerWord(environment, kInfoItemCount, &environment->itemCount);
    if (r == ZET_OK)
        r = containerWord(environment, kInfoContainerKinds, &environment->containerKinds);
    return r;
}

ZETRESULT GetUpdateContainerData(COORD_CLID* instance, UPDATE_ENVIRONMENT* environment)
{
    if (instance == nullptr || environment == nullptr || instance->baseFolder == nullptr)
        return ZET_E_INVALID_PARAMETER;
    // A container without items leaves the table null, which ReleaseUpdateContainerData accepts.
    if (environment->itemCount == 0)
        return ZET_OK;
    environment->items = static_cast<UPDATE_ITEM*>(Pcalloc(environment->itemCount, sizeof(UPDATE_ITEM), 0));
    if (environment->items == nullptr)
        return ZET_E_NO_MEMORY;
    // A folder name of 20 characters gives 36 bytes: ten of the extra 16 hold "0x" and eight
    // digits, leaving six for the extension and its NUL.
    const auto pathSize = static_cast<uint32_t>(std::strlen(instance->baseFolder)) + kPathTail;
    for (uint32_t i = 0; i < environment->itemCount; ++i) {
        // Zeroed memory makes each path an empty string until takeItem writes it, and
        // coordRestoreUpdatedFiles skips such a path as too short.
        environment->items[i].path = static_cast<char*>(Pcalloc(1, pathSize, 0));
        if (environment->items[i].path == nullptr)
            return ZET_E_NO_MEMORY;
        environment->items[i].pathSize = pathSize;
    }
    return ZET_OK;
}

void ReleaseUpdateContainerData(UPDATE_ENVIRONMENT* environment)
{
    if (environment == nullptr || environment->items == nullptr)
        return;
    for (uint32_t i = 0; i < environment->itemCount; ++i)
        Pfree(environment->items[i].path);
    Pfree(environment->items);
    // Clearing the pointer turns a second call into a no-op.
    environment->items = nullptr;
}

// The order matters: the container is released through functions that may live in the loaded
// reader, so it goes before the table and the loader. The member goes after them, and the file it
// was opened from goes last. Each pointer is cleared, so calling this again finds nothing to
// release.
void ReleaseUpdateEnvironment(UPDATE_ENVIRONMENT* environment)
{
    if (environment == nullptr)
        return;
    ReleaseUpdateContainerData(environment);
    if (environment->container != nullptr && environment->api.pfnContainerRelease != nullptr)
        environment->api.pfnContainerRelease(environment->container);
    environment->container = nullptr;
    // The table is set only when a reader was loaded for this update; a borrowed one is left
    // alone.
    if (environment->table != nullptr)
        ReleasePuginsFromSigCV(environment->loader, environment->table);
    environment->table = nullptr;
    if (environment->loader != nullptr)
        PeloadFinalize(environment->loader);
    environment->loader = nullptr;
    // The function pointers may refer to the reader just unloaded, so none are kept.
    std::memset(&environment->api, 0, sizeof environment->api);
    if (environment->member != nullptr)
        COORD_PLATSIG_Close(environment->member);
    environment->member = nullptr;
    Pfree(environment->contents);
    environment->contents = nullptr;
    if (environment->file != nullptr)
        COORD_BASDISK_Close(environment->file);
    environment->file = nullptr;
}

} // extern "C"
