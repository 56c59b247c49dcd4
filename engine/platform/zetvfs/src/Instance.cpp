// Instances of the virtual file system: each serves one coordinator, which the analysis system
// hands over after creating it, and keeps the code of its last failure.
#include "VfsInternal.h"

#include "zetalloc.h"

using namespace zetvfs;

extern "C" {

VFS_CLID* VFSInitializeVirtualFileSystem(void*)
{
    auto* vfs = static_cast<VFS_CLID*>(Pcalloc(1, sizeof(VFS_CLID), 0));
    if (vfs != nullptr)
        vfs->mark = ZETVFS_CLID_MARK;
    return vfs;
}

void VFSFreeVirtualFileSystem(VFS_CLID* vfs)
{
    if (vfs == nullptr || vfs->mark != ZETVFS_CLID_MARK)
        return;
    vfs->mark = 0;
    Pfree(vfs);
}

uint32_t VFSSetConfigPtr(VFS_CLID* vfs, uint32_t item, void* value)
{
    if (vfs == nullptr || vfs->mark != ZETVFS_CLID_MARK)
        return 1;
    if (item != VFS_CONFIG_COORDINATOR || value == nullptr) {
        vfs->lastError = ZET_E_INVALID_PARAMETER;
        return 1;
    }
    vfs->coordinator = static_cast<COORD_CLID*>(value);
    return 0;
}

ZETRESULT VFSGetLastError(VFS_CLID* vfs)
{
    return vfs != nullptr && vfs->mark == ZETVFS_CLID_MARK ? vfs->lastError : ZET_E_INVALID_HANDLE;
}

} // extern "C"
