// Path splitting and joining in UTF-8, temporary names and advisory file locks.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "zetalloc.h"
#include "zetplat.h"
#include "zetutil.h"

namespace {

constexpr size_t kTempNameSize = 4096;

// Copies the half-open range [begin, end) and terminates it. An empty range still gives an
// allocated empty text, so null means that allocation failed. The copy is released with Pfree.
char* copyRange(const char* begin, const char* end)
{
    const size_t length = static_cast<size_t>(end - begin);
    char* copy = static_cast<char*>(Pmalloc(length + 1));
    if (copy == nullptr)
        return nullptr;
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return copy;
}

// The pointers given to the caller by takePart are the same strings as in the holder, so they
// become invalid here too.
void freeHolder(SPLITPATH_UTF8* holder)
{
    if (holder == nullptr)
        return;
    Pfree(holder->drive);
    Pfree(holder->directory);
    Pfree(holder->name);
    Pfree(holder->extension);
    Pfree(holder);
}

// Stores a part in the holder and the caller's pointer; false on allocation failure.
bool takePart(char** out, char*& slot, const char* begin, const char* end)
{
    // A part the caller did not ask for counts as success and leaves its slot null.
    if (out == nullptr)
        return true;
    slot = copyRange(begin, end);
    *out = slot;
    return slot != nullptr;
}

size_t textLength(const char* text)
{
    return text != nullptr ? std::strlen(text) : 0;
}

} // namespace

extern "C" {

// Splits a path into parts that join back to the original text: "C:\dir\a.tar.gz" gives "C:",
// "\dir\", "a.tar" and ".gz". The holder owns the strings and must be kept until
// splitpathExUTF8_free. Null means that no part was asked for or that memory ran out.
SPLITPATH_UTF8* splitpathExUTF8(const char* path, char** drive, char** directory, char** name, char** extension)
{
    if (drive == nullptr && directory == nullptr && name == nullptr && extension == nullptr)
        return nullptr;
    if (path == nullptr)
        path = "";
    auto* holder = static_cast<SPLITPATH_UTF8*>(Pcalloc(1, sizeof(SPLITPATH_UTF8), 0));
    if (holder == nullptr)
        return nullptr;
    const char* rest = path;
    if (path[0] != '\0' && path[1] == ':')
        rest = path + 2;
    const char* fileName = rest;
    // Both kinds of slash separate; after the loop fileName stands behind the last one, or at rest
    // if there is none.
    for (const char* p = rest; *p != '\0'; ++p)
        if (*p == '/' || *p == '\\')
            fileName = p + 1;
    const char* end = fileName + std::strlen(fileName);
    // The search begins at the file name, so a dot in a folder name is not taken for an extension.
    const char* dot = std::strrchr(fileName, '.');
    if (dot == nullptr)
        dot = end;
    const bool ok = takePart(drive, holder->drive, path, rest) && takePart(directory, holder->directory, rest, fileName)
        && takePart(name, holder->name, fileName, dot) && takePart(extension, holder->extension, dot, end);
    if (!ok) {
        // Some parts may already have been handed out; they are reset before the holder is freed
        // so that the caller keeps no dangling pointers.
        for (char** out : {drive, directory, name, extension})
            if (out != nullptr)
                *out = nullptr;
        freeHolder(holder);
        return nullptr;
    }
    return holder;
}

SPLITPATH_UTF8* OSUtil_splitpathExUTF8(const char* path, char** drive, char** directory, char** name, char** extension)
{
    return splitpathExUTF8(path, drive, directory, name, extension);
}

void splitpathExUTF8_free(SPLITPATH_UTF8* holder)
{
    freeHolder(holder);
}

void OSUtil_splitpathExUTF8_free(SPLITPATH_UTF8* holder)
{
    freeHolder(holder);
}

// Joins the parts into a new string that the caller frees with Pfree. Returns 0 on success; on 1
// the caller's pointer is left as it was.
int makepathExUTF8(char** path, const char* drive, const char* directory, const char* name, const char* extension)
{
    if (path == nullptr)
        return 1;
    // Room for "c:", one separator, one dot and the terminator. For "c", "dir", "a" and "txt" that
    // is 2+3+1+1+1+3+1 = 12, just enough for "c:dir\a.txt".
    const size_t total = 2 + textLength(directory) + 1 + textLength(name) + 1 + textLength(extension) + 1;
    char* out = static_cast<char*>(Pmalloc(total));
    if (out == nullptr)
        return 1;
    size_t used = 0;
    // One letter of the drive is used, so "C" and "C:" give the same result.
    if (drive != nullptr && drive[0] != '\0') {
        out[used++] = drive[0];
        out[used++] = ':';
    }
    const size_t directoryLength = textLength(directory);
    if (directoryLength > 0) {
        std::memcpy(out + used, directory, directoryLength);
        used += directoryLength;
        if (directory[directoryLength - 1] != '/' && directory[directoryLength - 1] != '\\')
            out[used++] = '\\';
    }
    const size_t nameLength = textLength(name);
    if (nameLength > 0)
        std::memcpy(out + used, name, nameLength);
    used += nameLength;
    const size_t extensionLength = textLength(extension);
    if (extensionLength > 0) {
        if (extension[0] != '.')
            out[used++] = '.';
        std::memcpy(out + used, extension, extensionLength);
        used += extensionLength;
    }
    out[used] = '\0';
    *path = out;
    return 0;
}

int OSUtil_makepathExUTF8(
    char** path, const char* drive, const char* directory, const char* name, const char* extension)
{
    return makepathExUTF8(path, drive, directory, name, extension);
}

void OSUtil_splitpathUTF8(const char* path, char* drive, char* directory, char* name, char* extension)
{
    _splitpath(path, drive, directory, name, extension);
}

void OSUtil_makepathUTF8(char* path, const char* drive, const char* directory, const char* name, const char* extension)
{
    fnmerge(path, drive, directory, name, extension);
}

// Returns 0 on failure. The number does not shape the name, it is merely returned, with 0 replaced
// by 1 to keep success distinct. The buffer must hold the folder, a slash, the prefix, six
// characters and the terminator.
uint32_t OSUtil_GetTempFileNameUTF8(const char* folder, const char* prefix, uint32_t number, char* buffer)
{
    if (folder == nullptr || buffer == nullptr)
        return 0;
    if (prefix == nullptr)
        prefix = "";
    // The file is created here, so no one else can take the name in between.
    char name[kTempNameSize];
    const int length = std::snprintf(name, sizeof name, "%s/%sXXXXXX", folder, prefix);
    if (length < 0 || static_cast<size_t>(length) >= sizeof name)
        return 0;
    const int fd = mkstemp(name);
    if (fd < 0)
        return 0;
    // The empty file stays on disk to hold the name; removing it is left to the caller.
    close(fd);
    std::memcpy(buffer, name, static_cast<size_t>(length) + 1);
    return number != 0 ? number : 1;
}

// A null path or a file that cannot be opened gives 0 with the descriptor at -1, so the
// descriptor, not the result, tells whether there is a file to unlock.
int OSUtil_UnixFileLock(const char* path, int* descriptor)
{
    if (descriptor == nullptr)
        return -1;
    *descriptor = -1;
    if (path == nullptr)
        return 0;
    // A flock lock lasts as long as any copy of the open descriptor; O_CLOEXEC keeps a started
    // program from inheriting one and holding the lock on.
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    *descriptor = fd;
    int result;
    // LOCK_EX waits, and a signal can interrupt the wait. After any other error the descriptor is
    // still open and stored, so the unlock call is needed to close it.
    do {
        result = flock(fd, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Accepts the -1 that a lock call without a file leaves behind, so calls can be paired without a
// test. The descriptor is closed even if unlocking fails.
int OSUtil_UnixFileUnlock(int* descriptor)
{
    if (descriptor == nullptr || *descriptor == -1)
        return 0;
    const int result = flock(*descriptor, LOCK_UN);
    close(*descriptor);
    *descriptor = -1;
    return result;
}

} // extern "C"
