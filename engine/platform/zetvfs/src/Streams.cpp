// Reading, writing and positioning, each one call of the coordinator's access wrappers on the
// file's opened element; a walk's member is served the same way as a file this layer opened.
#include "VfsInternal.h"

#include "zetalloc.h"

#include <cstdint>
#include <limits>

using namespace zetvfs;

namespace {

constexpr uint32_t kCopyChunk = 64 * 1024;
constexpr int64_t kLargestAnswer = std::numeric_limits<int32_t>::max();

int32_t countAnswer(uint64_t done)
{
    return done > static_cast<uint64_t>(kLargestAnswer) ? -1 : static_cast<int32_t>(done);
}

void markChanged(FichComp* file)
{
    if (FileState* state = stateOf(file))
        state->changed = 1;
}

// A position or length as the stream calls answer it: -1 when unknown or beyond 2 GiB.
int32_t narrow(VFS_CLID* vfs, ZETRESULT result, uint64_t value)
{
    if (!note(vfs, result))
        return -1;
    if (value > static_cast<uint64_t>(kLargestAnswer)) {
        vfs->lastError = ZET_W_BUFFER_TOO_SMALL;
        return -1;
    }
    return static_cast<int32_t>(value);
}

// The absolute position a seek aims at, or -1 when it lies before the start.
int64_t seekTarget(VFS_CLID* vfs, ZETFWDAT_OBJECT* element, int32_t offset, int16_t origin)
{
    uint64_t base = 0;
    ZETRESULT r = ZET_OK;
    if (origin == 1)
        r = COORD_ACCESS_Tell(vfs->coordinator, element, &base);
    else if (origin == 2)
        r = COORD_ACCESS_Filelength(vfs->coordinator, element, &base);
    else if (origin != 0)
        r = ZET_E_INVALID_PARAMETER;
    if (!note(vfs, r))
        return -1;
    const int64_t target = static_cast<int64_t>(base) + offset;
    if (target < 0)
        vfs->lastError = ZET_E_INVALID_PARAMETER;
    return target;
}

} // namespace

extern "C" {

int32_t VFSRead(VFS_CLID* vfs, void* buffer, uint32_t size, uint32_t count, FichComp* file)
{
    ZETFWDAT_OBJECT* element = streamOf(vfs, file);
    if (element == nullptr || buffer == nullptr)
        return -1;
    uint64_t done = 0;
    if (!note(vfs, COORD_ACCESS_Read(vfs->coordinator, buffer, size, count, element, &done)))
        return -1;
    return countAnswer(done);
}

int32_t VFSWrite(VFS_CLID* vfs, const void* buffer, uint32_t size, uint32_t count, FichComp* file)
{
    ZETFWDAT_OBJECT* element = streamOf(vfs, file);
    if (element == nullptr || buffer == nullptr)
        return -1;
    uint64_t done = 0;
    if (!note(vfs, COORD_ACCESS_Write(vfs->coordinator, buffer, size, count, element, &done)))
        return -1;
    markChanged(file);
    return countAnswer(done);
}

// A position before the start is refused rather than wrapped into a huge one.
uint32_t VFSSeek(VFS_CLID* vfs, FichComp* file, int32_t offset, int16_t origin)
{
    ZETFWDAT_OBJECT* element = streamOf(vfs, file);
    if (element == nullptr)
        return 1;
    const int64_t target = seekTarget(vfs, element, offset, origin);
    if (target < 0)
        return 1;
    return note(vfs, COORD_ACCESS_Seek(vfs->coordinator, element, static_cast<uint64_t>(target), 0)) ? 0 : 1;
}

int32_t VFSTell(VFS_CLID* vfs, FichComp* file)
{
    ZETFWDAT_OBJECT* element = streamOf(vfs, file);
    if (element == nullptr)
        return -1;
    uint64_t position = 0;
    const ZETRESULT r = COORD_ACCESS_Tell(vfs->coordinator, element, &position);
    return narrow(vfs, r, position);
}

int32_t VFSFilelength(VFS_CLID* vfs, FichComp* file)
{
    ZETFWDAT_OBJECT* element = streamOf(vfs, file);
    if (element == nullptr)
        return -1;
    uint64_t length = 0;
    const ZETRESULT r = COORD_ACCESS_Filelength(vfs->coordinator, element, &length);
    return narrow(vfs, r, length);
}

uint32_t VFSChsize(VFS_CLID* vfs, FichComp* file, uint32_t size)
{
    ZETFWDAT_OBJECT* element = streamOf(vfs, file);
    if (element == nullptr || !note(vfs, COORD_ACCESS_Chsize(vfs->coordinator, element, size)))
        return 1;
    markChanged(file);
    return 0;
}

uint32_t VFSDelete(VFS_CLID* vfs, FichComp* file)
{
    ZETFWDAT_OBJECT* element = streamOf(vfs, file);
    return element != nullptr && note(vfs, COORD_ACCESS_Delete(vfs->coordinator, element)) ? 0 : 1;
}

// A short write ends the copy as a failure: the target would otherwise be silently cut.
uint32_t VFSCopy(VFS_CLID* vfs, FichComp* target, FichComp* source)
{
    ZETFWDAT_OBJECT* from = streamOf(vfs, source);
    ZETFWDAT_OBJECT* to = streamOf(vfs, target);
    if (from == nullptr || to == nullptr)
        return 1;
    uint64_t position = 0;
    uint64_t length = 0;
    if (!note(vfs, COORD_ACCESS_Tell(vfs->coordinator, from, &position))
        || !note(vfs, COORD_ACCESS_Filelength(vfs->coordinator, from, &length)))
        return 1;
    auto* chunk = static_cast<uint8_t*>(Pmalloc(kCopyChunk));
    if (chunk == nullptr) {
        vfs->lastError = ZET_E_NO_MEMORY;
        return 1;
    }
    // Exactly the rest is read: the file plug-in refuses a read that starts at the end.
    uint64_t left = position < length ? length - position : 0;
    bool ok = true;
    while (ok && left != 0) {
        const uint64_t want = left < kCopyChunk ? left : kCopyChunk;
        uint64_t got = 0;
        uint64_t put = 0;
        ok = note(vfs, COORD_ACCESS_Read(vfs->coordinator, chunk, 1, want, from, &got)) && got == want
            && note(vfs, COORD_ACCESS_Write(vfs->coordinator, chunk, 1, got, to, &put)) && put == got;
        if (ok)
            markChanged(target);
        left -= want;
    }
    if (!ok && zetSucceeded(vfs->lastError))
        vfs->lastError = ZET_W_SHORT_WRITE;
    Pfree(chunk);
    return ok ? 0 : 1;
}

} // extern "C"
