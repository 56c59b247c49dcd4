// zetalloc_ipc_helper <command> [arguments]: the second process of the
// multi-process tests. It prints "ready" (or what it found) once it holds what the
// test waits for, holds it until its standard input closes, and reports through
// its exit status: 0 success, 1 wrong outcome, 2 a call failed, 3 bad content, 64 usage.
#include "zetalloc.h"
#include "zetplat.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The line goes out in one unbuffered write, so a parent reading the pipe sees it at once and not
// when the process ends. A failed write ends the process with status 2.
void say(const char* text)
{
    const std::string line = std::string(text) + "\n";
    if (write(STDOUT_FILENO, line.data(), line.size()) < 0)
        std::exit(2);
}

// Whatever arrives is discarded; the loop ends when read returns 0 at end of file or a negative
// value on error.
void holdUntilStdinCloses()
{
    char buffer[64];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) { }
}

// The value is narrowed to a byte just as memset narrows it, so 346 compares as 346 - 256 = 90. A
// count of 0 gives true.
bool allBytes(const void* view, size_t count, int value)
{
    const auto* bytes = static_cast<const unsigned char*>(view);
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != static_cast<unsigned char>(value))
            return false;
    return true;
}

// The event is made and closed before "ready" is printed, because the parent then counts the
// references this process has left on the creation locks. No event stays open during the hold.
int hold()
{
    HANDLE event = PCreateEvent(nullptr, 0, 0, nullptr);
    if (event == nullptr)
        return 2;
    PCloseHandle(event);
    say("ready");
    holdUntilStdinCloses();
    return 0;
}

int folderMode()
{
    struct stat st;
    if (stat(zetRunFolder(), &st) != 0)
        return 2;
    // The mask keeps the set-id and sticky bits as well as the permissions, so a mode of 01700
    // also counts as wrong.
    return (st.st_mode & 07777) == 0700 ? 0 : 1;
}

int waitEvent(const char* name, DWORD milliseconds)
{
    HANDLE event = POpenEvent(0, 0, name);
    if (event == nullptr)
        return 2;
    // This tells the parent that the event is open and its reference counted, not that the wait
    // has begun.
    say("ready");
    const DWORD result = PWaitForSingleObject(event, milliseconds);
    PCloseHandle(event);
    // A time-out and a failed wait both end in status 1.
    return result == ZET_WAIT_OBJECT_0 ? 0 : 1;
}

int setEvent(const char* name)
{
    HANDLE event = POpenEvent(0, 0, name);
    if (event == nullptr)
        return 2;
    // The result is kept so that the handle can be closed before the status is chosen.
    const BOOL set = PSetEvent(event);
    PCloseHandle(event);
    return set ? 0 : 1;
}

int releaseSemaphore(const char* name, LONG count)
{
    HANDLE semaphore = POpenSemaphore(0, 0, name);
    if (semaphore == nullptr)
        return 2;
    // A release that would take the count past the maximum is refused and gives status 1, which
    // the semaphore test relies on.
    const BOOL released = PReleaseSemaphore(semaphore, count, nullptr);
    PCloseHandle(semaphore);
    return released ? 0 : 1;
}

// This creates the event where waitEvent and setEvent open one, so the name belongs to this
// process until its standard input closes or it is killed.
int holdEvent(const char* name)
{
    HANDLE event = PCreateEvent(nullptr, 0, 0, name);
    if (event == nullptr)
        return 2;
    say("ready");
    holdUntilStdinCloses();
    PCloseHandle(event);
    return 0;
}

int churn(int count)
{
    for (int i = 0; i < count; ++i) {
        // Odd rounds make manual-reset events and even rounds auto-reset ones, all unnamed.
        HANDLE event = PCreateEvent(nullptr, i % 2, 0, nullptr);
        if (event == nullptr)
            return 2;
        PCloseHandle(event);
    }
    return 0;
}

int shmCreate(const char* name, DWORD size, int value)
{
    HANDLE mapping = PCreateFileMapping(nullptr, nullptr, 4, 0, size, name);
    if (mapping == nullptr)
        return 2;
    // The last error is read before the mapping call below, which could replace it.
    const bool existed = GetLastError() == ZET_ERROR_ALREADY_EXISTS;
    void* view = PMapViewOfFile(mapping, 2, 0, 0, 0);
    if (view == nullptr)
        return 2;
    // Bytes already there are only compared. Filling an existing segment too would hide that it
    // held something else.
    if (existed && !allBytes(view, size, value))
        return 3;
    if (!existed)
        std::memset(view, value, size);
    // Printed after the fill, so a parent that has read "created" can rely on the bytes.
    say(existed ? "existed" : "created");
    holdUntilStdinCloses();
    PCloseHandle(mapping);
    return 0;
}

// The count must not exceed the size of the mapping, since the comparison reads that many bytes
// from the view.
int fmapCheck(const char* name, int value, size_t count)
{
    HANDLE mapping = POpenFileMapping(2, 0, name);
    if (mapping == nullptr)
        return 2;
    void* view = PMapViewOfFile(mapping, 2, 0, 0, 0);
    const int result = view == nullptr ? 2 : allBytes(view, count, value) ? 0 : 3;
    PCloseHandle(mapping);
    return result;
}

int lockFile(const char* path)
{
    const int fd = open(path, O_RDWR);
    if (fd < 0)
        return 2;
    // The zeroed start and length make the lock run from the first byte to the end of the file,
    // however long it grows.
    struct flock lock = {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_SETLK does not wait, so a conflicting lock held by another process gives status 2 at once.
    if (fcntl(fd, F_SETLK, &lock) != 0)
        return 2;
    say("ready");
    holdUntilStdinCloses();
    // Closing any descriptor of the file drops the process's record locks on it, so this must stay
    // after the hold.
    close(fd);
    return 0;
}

// Publishes a version of a shared block holding text, then holds it.
int pshCreate(const char* name, DWORD size, const char* text)
{
    // The terminator needs a byte too: "three" has 5 characters, so a size of 5 is refused and 6
    // is the least that fits.
    if (std::strlen(text) >= size)
        return 64;
    PSH_BLOCK* block = PSHmalloc(name, size, 0);
    if (block == nullptr)
        return 2;
    std::memcpy(PSHgetbuffer(block), text, std::strlen(text) + 1);
    say("ready");
    holdUntilStdinCloses();
    PSHfree(block);
    return 0;
}

// Prints the current version's text and its id.
int pshRead(const char* name)
{
    PSH_BLOCK* block = PSHattach(name, 0);
    if (block == nullptr)
        return 2;
    const auto* text = static_cast<const char*>(PSHgetbuffer(block));
    const DWORD size = PSHgetsize(block);
    // The search for the terminator stops at the block's size, so text without an end is reported
    // as bad content and never printed.
    const int result = text == nullptr || size == 0 || std::memchr(text, '\0', size) == nullptr ? 3 : 0;
    if (result == 0) {
        say(text);
        say(std::to_string(PSHgetid(block)).c_str());
    }
    // The text points into the block, so it has to be printed before this.
    PSHfree(block);
    return result;
}

RSC_OBJECT* openResource(RSC_MANAGER** manager, const char* managerName, const char* objectName)
{
    *manager = ResourceManagerCreate(nullptr, managerName, RESOURCE_SCOPE_SESSION, 0);
    // The manager is handed back even when the object cannot be opened, so callers have to close
    // it on that path as well.
    return *manager != nullptr ? ResourceObjectOpen(*manager, 0, objectName) : nullptr;
}

// Opens an existing resource object, prints its open count and holds it.
int rscOpen(const char* managerName, const char* objectName)
{
    RSC_MANAGER* manager = nullptr;
    RSC_OBJECT* object = openResource(&manager, managerName, objectName);
    if (object == nullptr) {
        ResourceManagerClose(manager);
        return 2;
    }
    // The count lives in the slot shared between processes, so the opens made by the parent are
    // included.
    say(std::to_string(object->slot->openCount).c_str());
    holdUntilStdinCloses();
    ResourceObjectClose(manager, object);
    ResourceManagerClose(manager);
    return 0;
}

// Holds a resource object shared or exclusive for some seconds.
int rscHold(const char* managerName, const char* objectName, const std::string& mode, int seconds)
{
    // The mode is checked before anything is opened, so a usage error leaves the counts in the
    // slot alone.
    if (mode != "shared" && mode != "exclusive")
        return 64;
    RSC_MANAGER* manager = nullptr;
    RSC_OBJECT* object = openResource(&manager, managerName, objectName);
    if (object == nullptr) {
        ResourceManagerClose(manager);
        return 2;
    }
    const BOOL held = mode == "shared" ? ResourceObjectAcquireShared(manager, object)
                                       : ResourceObjectAcquireExclusive(manager, object);
    if (held) {
        say("ready");
        // The hold ends by the clock and not by standard input, so the parent can wait for the
        // exit while its own request is still blocked.
        sleep(static_cast<unsigned>(seconds));
        ResourceObjectRelease(manager, object);
    }
    ResourceObjectClose(manager, object);
    ResourceManagerClose(manager);
    return held ? 0 : 1;
}

} // namespace

// Each command must come with its exact number of arguments; anything else, including no command
// at all, falls through to 64. Numbers go through atoi or atol, which turn text without leading
// digits into 0.
int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "hold" && argc == 2)
        return hold();
    if (command == "folder-mode" && argc == 2)
        return folderMode();
    if (command == "wait-event" && argc == 4)
        return waitEvent(argv[2], static_cast<DWORD>(std::atol(argv[3])));
    if (command == "hold-event" && argc == 3)
        return holdEvent(argv[2]);
    if (command == "set-event" && argc == 3)
        return setEvent(argv[2]);
    if (command == "release-semaphore" && argc == 4)
        return releaseSemaphore(argv[2], std::atoi(argv[3]));
    if (command == "churn" && argc == 3)
        return churn(std::atoi(argv[2]));
    if (command == "shm-create" && argc == 5)
        return shmCreate(argv[2], static_cast<DWORD>(std::atol(argv[3])), std::atoi(argv[4]));
    if (command == "fmap-check" && argc == 5)
        return fmapCheck(argv[2], std::atoi(argv[3]), static_cast<size_t>(std::atol(argv[4])));
    if (command == "lock-file" && argc == 3)
        return lockFile(argv[2]);
    if (command == "psh-create" && argc == 5)
        return pshCreate(argv[2], static_cast<DWORD>(std::atol(argv[3])), argv[4]);
    if (command == "psh-read" && argc == 3)
        return pshRead(argv[2]);
    if (command == "rsc-open" && argc == 4)
        return rscOpen(argv[2], argv[3]);
    if (command == "rsc-hold" && argc == 6)
        return rscHold(argv[2], argv[3], argv[4], std::atoi(argv[5]));
    return 64;
}
