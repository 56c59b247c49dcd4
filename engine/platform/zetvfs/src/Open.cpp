// Opening and closing: a disk file is found by its path through the file plug-in and opened in
// the mode its text asks for; a memory block is found through the memory plug-in and opened over
// the caller's bytes. Every step that succeeded is undone when a later one fails.
#include "VfsInternal.h"

#include "zetalloc.h"

#include <cstring>

using namespace zetvfs;

namespace {

// VFSOpen picks the disk or the memory path by its kind text, and both run the same steps:
// allocate the private state, find the element through a plug-in, open it, and pack the results
// into a FichComp. An Opening on the stack owns whatever has been obtained so far and gives it
// back when a step fails. On success handOver moves that ownership to the record, and VFSClose
// later releases the same things in the same order.
constexpr uint32_t kFilePlugin = 0x10000001;
constexpr uint32_t kMemoryPlugin = 0x1000000A;
constexpr uint32_t kModeRead = 1;
constexpr uint32_t kModeReadWrite = 3;
constexpr uint32_t kModeCreate = 6;

// The plug-ins' parameter records carry addresses as 32-bit words, so an address passed this way
// has to fit in 32 bits.
uint32_t word(const void* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

// The access mode of a mode text; 0 for a text this layer does not open with.
uint32_t accessMode(const char* mode)
{
    struct Row {
        const char* text;
        uint32_t access;
    };
    // Texts must match exactly, so "a" or "rt" gives 0 and openDisk refuses it before anything is
    // allocated.
    static constexpr Row kModes[] = {{"r", kModeRead}, {"rb", kModeRead}, {"r+b", kModeReadWrite},
        {"rb+", kModeReadWrite}, {"r+", kModeReadWrite}, {"wb", kModeCreate}, {"w", kModeCreate}};
    if (mode == nullptr)
        return 0;
    for (const Row& row : kModes)
        if (std::strcmp(mode, row.text) == 0)
            return row.access;
    return 0;
}

// Owns the results of a half-finished open. A null member means nothing to release, so each step
// only has to store its result here before the next one may fail.
struct Opening {
    VFS_CLID* vfs;
    ACCESS_FIND_RECORD* find = nullptr;
    ZETFWDAT_OBJECT* found = nullptr;
    ZETFWDAT_OBJECT* opened = nullptr;
    FileState* state = nullptr;

    ~Opening()
    {
        COORD_CLID* coordinator = vfs->coordinator;
        // Release runs against the order of acquisition: the opened element, then the found
        // element it came from, then the enumeration that produced it.
        if (opened != nullptr)
            COORD_ACCESS_Close(coordinator, opened);
        if (found != nullptr)
            COORD_ACCESS_ReleaseAccessElement(coordinator, found);
        if (find != nullptr)
            COORD_ACCESS_FindClose(coordinator, find);
        if (state != nullptr) {
            Pfree(state->path);
            Pfree(state);
        }
    }

    bool findAndOpen(uint32_t plugin, void* findParameters, uint32_t mode, const void* record)
    {
        COORD_CLID* coordinator = vfs->coordinator;
        if (!note(vfs, COORD_ACCESS_FindFirst(coordinator, plugin, nullptr, findParameters, &find, &found)))
            return false;
        // A search can succeed and still yield no element. The enumeration it opened is already
        // stored in find, so the destructor closes it.
        if (found == nullptr) {
            vfs->lastError = ZET_E_NOT_FOUND;
            return false;
        }
        // The second word is the record's own size, 5 words of 4 bytes. The last is 0 for a disk
        // file and the address of the block description for memory.
        uint32_t open[5] = {0, 20, 1, mode, word(record)};
        return note(vfs, COORD_ACCESS_Open(coordinator, plugin, found, open, &opened)) && opened != nullptr;
    }

    // Moves everything into a new record. If the allocation fails the members stay set, so the
    // destructor still undoes the open; the zeroed allocation leaves link null.
    FichComp* handOver()
    {
        auto* file = static_cast<FichComp*>(Pcalloc(1, sizeof(FichComp), 0));
        if (file == nullptr) {
            vfs->lastError = ZET_E_NO_MEMORY;
            return nullptr;
        }
        file->mark = ZETVFS_FILE_MARK;
        file->state = state;
        file->MEPack = found;
        file->StreamPadre = opened;
        file->enumeration = find;
        // Clearing the members is what transfers ownership: left set, they would be closed and
        // freed by the destructor while the caller holds the record.
        state = nullptr;
        found = nullptr;
        opened = nullptr;
        find = nullptr;
        return file;
    }
};

bool newState(Opening& opening, FileKind kind, const char* path)
{
    // The state goes into opening before the path is copied, so a failed copy does not leak it.
    opening.state = static_cast<FileState*>(Pcalloc(1, sizeof(FileState), 0));
    if (opening.state != nullptr) {
        opening.state->kind = kind;
        opening.state->path = Pstrdup(path);
    }
    if (opening.state == nullptr || opening.state->path == nullptr) {
        opening.vfs->lastError = ZET_E_NO_MEMORY;
        return false;
    }
    return true;
}

FichComp* openDisk(VFS_CLID* vfs, const char* path, const char* modeText)
{
    const uint32_t mode = accessMode(modeText);
    if (path == nullptr || path[0] == '\0' || mode == 0) {
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return nullptr;
    }
    Opening opening {vfs};
    if (!newState(opening, FileKind::Disk, path))
        return nullptr;
    // Again a size in the second word: 7 words of 4 bytes make 28. The record holds the caller's
    // path by address and lives only until this function returns.
    uint32_t find[7] = {0, 28, word(path), 1, 1, 2000, 0};
    if (!opening.findAndOpen(kFilePlugin, find, mode, nullptr))
        return nullptr;
    return opening.handOver();
}

// Empty blocks open too: items of size 0 are analysed like any other.
FichComp* openMemory(VFS_CLID* vfs, const void* address, const uint32_t* size)
{
    // A null address is accepted only together with size 0; a null size pointer is always refused.
    if (size == nullptr || (address == nullptr && *size != 0)) {
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return nullptr;
    }
    Opening opening {vfs};
    if (!newState(opening, FileKind::Memory, ""))
        return nullptr;
    // The block description sits in the allocated state and not on the stack, so the address given
    // to the plug-in stays valid until VFSClose frees the state.
    FileState* state = opening.state;
    state->block[0] = 0;
    state->block[1] = sizeof state->block;
    state->block[2] = word(address);
    state->block[3] = *size;
    if (!opening.findAndOpen(kMemoryPlugin, nullptr, kModeReadWrite, state->block))
        return nullptr;
    return opening.handOver();
}

} // namespace

extern "C" {

// The meaning of mode depends on kind: a text for "DIS", but a pointer to the 32-bit block size
// for "MEM". Kinds are compared exactly, case included.
FichComp* VFSOpen(VFS_CLID* vfs, const char* kind, const void* name, const void* mode)
{
    if (!liveInstance(vfs))
        return nullptr;
    if (kind != nullptr && std::strcmp(kind, "DIS") == 0)
        return openDisk(vfs, static_cast<const char*>(name), static_cast<const char*>(mode));
    if (kind != nullptr && std::strcmp(kind, "MEM") == 0)
        return openMemory(vfs, name, static_cast<const uint32_t*>(mode));
    vfs->lastError = ZET_E_INVALID_PARAMETER;
    return nullptr;
}

// Only files this layer opened are closed here; a walk's members belong to their walk.
uint32_t VFSClose(VFS_CLID* vfs, FichComp* file)
{
    if (!liveInstance(vfs))
        return 1;
    FileState* state = stateOf(file);
    if (state == nullptr) {
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return 1;
    }
    COORD_CLID* coordinator = vfs->coordinator;
    // Only this result decides the return value. The rest is released even when the close fails,
    // so the handle is gone after a return of 1 from here and must not be closed again.
    const bool closed = note(vfs, COORD_ACCESS_Close(coordinator, file->StreamPadre));
    COORD_ACCESS_ReleaseAccessElement(coordinator, file->MEPack);
    if (file->enumeration != nullptr)
        COORD_ACCESS_FindClose(coordinator, file->enumeration);
    Pfree(state->path);
    Pfree(state);
    file->mark = 0;
    Pfree(file);
    return closed ? 0 : 1;
}

} // extern "C"
