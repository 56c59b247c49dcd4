// The front ends of the walks and the subsystem's find functions: the instance's settings are
// read under the global lock when a walk starts, the walk itself runs without it.
#include "FssInternal.h"

#include "zetplat.h"

#include <cstring>

using namespace zetfss;

namespace {

// Each walk passes through two layers. The FSS functions check the instance, and at the start of a
// walk the status record too, then hand over to the SA functions, which choose depth, set and mode
// for the common VF walk. A packed walk takes its depth from the instance and records its end in
// lastError; a MIME walk has a fixed depth of 1 and leaves out multipart parts by default. A walk
// that was handed out has to be closed through the close function of its kind.
constexpr uint32_t kModePacked = 0;
constexpr uint32_t kModeMime = 1;
constexpr uint32_t kPackedSet = 3;
constexpr uint32_t kMimeSet = 4;
constexpr uint32_t kMimeDepth = 1;
constexpr uint32_t kContentType = 1;
constexpr uint32_t kContentTypeRoom = 4096;

// A walk status record is required only while the instance says so.
bool statusAcceptable(FSSClid* fss, const FSSWalkStatusRecord* status)
{
    return (currentFlags(fss) & FSS_FLAG_STATUS_REQUIRED) == 0 || statusGiven(status);
}

// Called after each step of a packed walk, whether or not it found a member, so lastError does not
// tell the two apart: the returned pointer does.
void storeEndOfWalk(FSSClid* fss)
{
    GlobalLock lock;
    fss->lastError = FSS_WALK_END;
}

// "multipart" parts only group other parts; unless asked for, the walk passes over them.
bool isMultipart(FSSClid* fss, FichComp* part)
{
    // Taken from the heap for each part and freed before returning. If it can't be had, or the
    // read below fails, the part counts as not multipart and is shown rather than silently
    // dropped.
    char* type = static_cast<char*>(Pmalloc(kContentTypeRoom));
    if (type == nullptr)
        return false;
    // Compares the first 9 characters without regard to case, so "Multipart/Mixed" matches as well
    // as "multipart/mixed".
    const bool multipart = FSSMIMERead(fss, part, kContentType, type, kContentTypeRoom) == 0
        && strnicmp(type, "multipart", 9) == 0;
    Pfree(type);
    return multipart;
}

FichComp* skipMultipart(FSSClid* fss, void* walk, FichComp* part, FSSWalkStatusRecord* status)
{
    if ((currentFlags(fss) & FSS_FLAG_MIME_MULTIPART) != 0)
        return part;
    // Several multipart parts can follow one another, as when one is nested in another, so this
    // goes on until a part of another type or the end of the walk. A null part passes straight
    // through.
    while (part != nullptr && isMultipart(fss, part))
        part = VF_FindNextPacked(fss, walk, status);
    return part;
}

} // namespace

extern "C" {

FichComp* SA_FindFirstPacked(FSSClid* fss, FichComp* container, void** walk, FSSWalkStatusRecord* status)
{
    uint32_t depth = 0;
    {
        GlobalLock lock;
        // Copied out so that the lock is free again before the walk starts; a depth set later only
        // counts for walks begun after it.
        depth = fss->packedDepth;
    }
    FichComp* first = VF_FindFirstPacked(fss, container, walk, status, depth, kPackedSet, kModePacked);
    storeEndOfWalk(fss);
    return first;
}

FichComp* SA_FindNextPacked(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    FichComp* next = VF_FindNextPacked(fss, walk, status);
    storeEndOfWalk(fss);
    // Only the end is written here; while members are found, the status stays as the VF walk left
    // it.
    if (next == nullptr)
        setState(status, FSS_WALK_END);
    return next;
}

void SA_FindClosePacked(FSSClid* fss, void* walk)
{
    VF_FindClosePacked(fss, walk);
}

FichComp* SA_FindFirstMIME(FSSClid* fss, FichComp* message, void** walk, FSSWalkStatusRecord* status)
{
    FichComp* part = VF_FindFirstPacked(fss, message, walk, status, kMimeDepth, kMimeSet, kModeMime);
    if (part == nullptr)
        return nullptr;
    part = skipMultipart(fss, *walk, part, status);
    if (part == nullptr) {
        // The walk did start but held nothing except multipart parts. The caller gets null, as for
        // a walk that never started, so the walk is closed here and its pointer cleared: nobody
        // else would close it.
        VF_FindClosePacked(fss, *walk);
        *walk = nullptr;
    }
    return part;
}

FichComp* SA_FindNextMIME(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    // The next part goes through the same filter as the first, so a null here means that no part
    // worth showing is left.
    FichComp* part = skipMultipart(fss, walk, VF_FindNextPacked(fss, walk, status), status);
    if (part == nullptr)
        setState(status, FSS_WALK_END);
    return part;
}

void SA_FindCloseMIME(FSSClid* fss, void* walk)
{
    VF_FindClosePacked(fss, walk);
}

FichComp* FSSFindFirstPacked(FSSClid* fss, FichComp* container, void** walk, FSSWalkStatusRecord* status)
{
    // Cleared before the checks, so a refused call does not leave the caller with the pointer of
    // an earlier walk.
    if (walk != nullptr)
        *walk = nullptr;
    if (!walkable(fss) || !statusAcceptable(fss, status))
        return nullptr;
    return SA_FindFirstPacked(fss, container, walk, status);
}

FichComp* FSSFindNextPacked(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    // The status record is checked only when a walk starts; the later steps test the instance
    // alone.
    return walkable(fss) ? SA_FindNextPacked(fss, walk, status) : nullptr;
}

void FSSFindClosePacked(FSSClid* fss, void* walk)
{
    if (walkable(fss))
        SA_FindClosePacked(fss, walk);
}

FichComp* FSSFindFirstMIME(FSSClid* fss, FichComp* message, void** walk, FSSWalkStatusRecord* status)
{
    if (walk != nullptr)
        *walk = nullptr;
    if (!walkable(fss) || !statusAcceptable(fss, status))
        return nullptr;
    return SA_FindFirstMIME(fss, message, walk, status);
}

FichComp* FSSFindNextMIME(FSSClid* fss, void* walk, FSSWalkStatusRecord* status)
{
    return walkable(fss) ? SA_FindNextMIME(fss, walk, status) : nullptr;
}

void FSSFindCloseMIME(FSSClid* fss, void* walk)
{
    if (walkable(fss))
        SA_FindCloseMIME(fss, walk);
}

} // extern "C"
