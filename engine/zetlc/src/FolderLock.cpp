/*
 * Guards a folder with two locks taken in a fixed order: the process's own lock first, then the
 * flock, released the other way round. Threads of one process are sorted out by the local lock, so
 * the flock changes hands only between processes. Because a local writer shuts out local sharers,
 * the exclusive calls can use the descriptor without looking at the sharer count. Each lock call
 * must be paired with the unlock of its own kind.
 */
#include "FolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

namespace zetlc {

namespace {

void flockRetrying(int fd, int operation)
{
    // A signal can interrupt the wait before the lock is granted, so that case tries again.
    while (flock(fd, operation) != 0 && errno == EINTR) {
    }
}

} // namespace

FolderLock* FolderLock::create(const char* folder)
{
    char digits[ZETLC_NAME_SIZE];
    if (!GetMd5Name(folder, ZETLC_LOCK_SUFFIX, sizeof digits, digits))
        return nullptr;
    char path[4096];
    if (std::snprintf(path, sizeof path, "%s/%s%s", zetRunFolder(), digits, ZETLC_LOCK_SUFFIX) >= static_cast<int>(sizeof path))
        return nullptr;
    if (checkRunFolder(zetRunFolder()) != 0)
        return nullptr;
    // O_NOFOLLOW refuses a symbolic link at the lock's path, and O_CLOEXEC keeps a program started
    // later from inheriting the descriptor and with it the lock.
    const int fd = open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return nullptr;
    auto* lock = new (std::nothrow) FolderLock(fd);
    if (lock == nullptr)
        close(fd);
    return lock;
}

FolderLock::FolderLock(int fd)
    : fd_(fd)
{
    pthread_rwlock_init(&local_, nullptr);
    pthread_mutex_init(&sharedCount_, nullptr);
}

FolderLock::~FolderLock()
{
    close(fd_);
    pthread_mutex_destroy(&sharedCount_);
    pthread_rwlock_destroy(&local_);
}

void FolderLock::lockExclusive()
{
    pthread_rwlock_wrlock(&local_);
    flockRetrying(fd_, LOCK_EX);
}

void FolderLock::unlockExclusive()
{
    flockRetrying(fd_, LOCK_UN);
    pthread_rwlock_unlock(&local_);
}

// The first sharer of the process takes the file's shared lock and the last one drops it.
void FolderLock::lockShared()
{
    pthread_rwlock_rdlock(&local_);
    // The mutex stays held while the flock is awaited, so a second sharer cannot go on before the
    // process really has the shared lock.
    pthread_mutex_lock(&sharedCount_);
    if (sharers_++ == 0)
        flockRetrying(fd_, LOCK_SH);
    pthread_mutex_unlock(&sharedCount_);
}

void FolderLock::unlockShared()
{
    pthread_mutex_lock(&sharedCount_);
    if (--sharers_ == 0)
        flockRetrying(fd_, LOCK_UN);
    pthread_mutex_unlock(&sharedCount_);
    pthread_rwlock_unlock(&local_);
}

} // namespace zetlc
