/*
 * Attaches a client's System V segment by key and detaches it again. Opening looks up the id,
 * checks the creator and size through that same id, and only then attaches and fills the mapping.
 * A refused open leaves the mapping at its defaults, so closing it afterwards does nothing.
 */
#include "SharedMemory.h"

#include "QivapiLogger.h"
#include "ResultCodes.h"

#include <sys/ipc.h>
#include <sys/shm.h>

namespace Tivor::QivapiServer {

std::uint32_t open_shared_mem(std::uint32_t key, std::uint32_t size, uid_t peerUid, SharedMapping& mapping)
{
    mapping = SharedMapping{};
    const int id = ::shmget(static_cast<key_t>(key), 0, 0);
    if (id < 0)
        return ZET_E_FAIL;
    shmid_ds info{};
    if (::shmctl(id, IPC_STAT, &info) != 0)
        return ZET_E_FAIL;
    // The creator's uid is compared because, unlike the owner uid, IPC_SET cannot change it.
    if (info.shm_perm.cuid != peerUid) {
        LOGGER_log("SERVER shared memory key 0x%x refused: created by uid %d, peer uid %d", key,
                   static_cast<int>(info.shm_perm.cuid), static_cast<int>(peerUid));
        return ZET_E_FAIL;
    }
    if (info.shm_segsz < size)
        return ZET_E_FAIL;
    void* address = ::shmat(id, nullptr, 0);
    if (address == reinterpret_cast<void*>(-1))
        return ZET_E_FAIL;
    mapping.id = id;
    mapping.key = key;
    // Holds the size asked for, which may be less than the segment's own.
    mapping.size = size;
    mapping.address = address;
    return ZET_OK;
}

void close_shared_mem(SharedMapping& mapping)
{
    if (mapping.address != nullptr)
        ::shmdt(mapping.address);
    mapping.address = nullptr;
}

} // namespace Tivor::QivapiServer
