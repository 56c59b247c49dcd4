// The reader/writer lock of a cache folder, shared by every process that uses the folder: an
// flock on a lock file in the engine run folder, whose name derives from the folder text,
// beside a lock of this process's own (an flock belongs to the open file, which all threads
// of the process share). A holder that dies releases its flock with its files.
#pragma once

#include "zetlc.h"

#include <pthread.h>

namespace zetlc {

class FolderLock {
public:
    // nullptr when the lock file cannot be created or opened.
    static FolderLock* create(const char* folder);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    void lockExclusive();
    void unlockExclusive();
    void lockShared();
    void unlockShared();

private:
    explicit FolderLock(int fd);

    int fd_;
    pthread_rwlock_t local_;
    pthread_mutex_t sharedCount_;
    unsigned sharers_ = 0;
};

} // namespace zetlc
