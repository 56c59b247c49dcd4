/*
 * Copies a buffer into a new System V segment under a random key and removes segments by id. A
 * segment outlives the process that made it, so whoever holds the id must pass it to
 * removeSegment.
 */
#include "SharedSegment.h"

#include <cerrno>
#include <cstring>
#include <random>

#include <sys/ipc.h>
#include <sys/shm.h>

namespace Tivor::QivapiClient {

int createSegment(const void* bytes, std::size_t size, std::uint32_t& key)
{
    static thread_local std::mt19937 numbers{std::random_device{}()};
    // shmget refuses to create a segment of size 0, so an empty buffer gets one byte.
    const std::size_t length = size == 0 ? 1 : size;
    for (int attempt = 0; attempt < 64; ++attempt) {
        key = numbers();
        if (static_cast<key_t>(key) == IPC_PRIVATE)
            continue;
        const int id = ::shmget(static_cast<key_t>(key), length, IPC_CREAT | IPC_EXCL | 0600);
        if (id < 0) {
            // Only a key already in use is worth another draw.
            if (errno == EEXIST)
                continue;
            return -1;
        }
        void* at = ::shmat(id, nullptr, 0);
        if (at == reinterpret_cast<void*>(-1)) {
            removeSegment(id);
            return -1;
        }
        if (size != 0)
            std::memcpy(at, bytes, size);
        ::shmdt(at);
        return id;
    }
    return -1;
}

void removeSegment(int id)
{
    if (id >= 0)
        ::shmctl(id, IPC_RMID, nullptr);
}

} // namespace Tivor::QivapiClient
