// What the files of libZetvfs share: the private state of a file this layer opened and the checks
// every entry point makes before it reaches the coordinator.
#pragma once

#include "zetvfs.h"

#include "zetcoord_layers.h"

#include "ResultCodes.h"

namespace zetvfs {

enum class FileKind : uint32_t { Disk = 1, Memory = 2 };

// Kept behind the second word of a FichComp this layer opened.
struct FileState {
    FileKind kind;
    char* path;          // "" for memory blocks
    uint32_t changed;    // property 1
    uint32_t flag;       // property 2
    uint32_t container;  // property 200
    uint32_t block[4];   // the memory plug-in's buffer record: {0, 16, address, size}
};

inline bool liveInstance(const VFS_CLID* vfs)
{
    return vfs != nullptr && vfs->mark == ZETVFS_CLID_MARK && vfs->coordinator != nullptr;
}

// The state of a file this layer opened; null for a walk's record.
inline FileState* stateOf(const FichComp* file)
{
    return file != nullptr && file->mark == ZETVFS_FILE_MARK ? static_cast<FileState*>(file->state) : nullptr;
}

// Stores the code and answers whether the call succeeded.
inline bool note(VFS_CLID* vfs, ZETRESULT result)
{
    if (zetFailed(result))
        vfs->lastError = result;
    return !zetFailed(result);
}

// The opened element every stream call works on, or null after recording why there is none.
inline ZETFWDAT_OBJECT* streamOf(VFS_CLID* vfs, const FichComp* file)
{
    if (!liveInstance(vfs))
        return nullptr;
    if (file == nullptr || file->StreamPadre == nullptr) {
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return nullptr;
    }
    return file->StreamPadre;
}

} // namespace zetvfs
